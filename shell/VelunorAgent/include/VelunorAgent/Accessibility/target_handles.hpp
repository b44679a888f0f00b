#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "VelunorPlatform/Accessibility/accessibility_element.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent {

// What a target identity carries opaquely: a shared, immutable object that
// may cross threads. Code that needs the live handles casts it to one of the
// views below; a failed cast is that code's own failure.
class OpaqueTargetHandles {
 public:
  virtual ~OpaqueTargetHandles() = default;
};

// The view of a captured target's element.
class ElementHandle : public virtual OpaqueTargetHandles {
 public:
  virtual const VelunorPlatform::AccessibilityElement& element() const noexcept = 0;
};

// The view of a captured target's application element.
class ApplicationHandle : public virtual OpaqueTargetHandles {
 public:
  virtual const VelunorPlatform::AccessibilityElement& application() const noexcept = 0;
};

// The live platform handles of one captured target, held for the object's
// whole life and released with its last holder.
class TargetHandles final : public ElementHandle, public ApplicationHandle {
 public:
  using Process = std::shared_ptr<VelunorPlatform::RunningApplication>;

  TargetHandles(VelunorPlatform::AccessibilityElement application, VelunorPlatform::AccessibilityElement element,
                Process process, std::optional<VelunorPlatform::AccessibilityElement> window, bool windowFallback)
      : application_(std::move(application)),
        element_(std::move(element)),
        process_(std::move(process)),
        window_(std::move(window)),
        windowFallback_(windowFallback) {}

  const VelunorPlatform::AccessibilityElement& application() const noexcept override { return application_; }
  const VelunorPlatform::AccessibilityElement& element() const noexcept override { return element_; }
  const Process& process() const noexcept { return process_; }
  const std::optional<VelunorPlatform::AccessibilityElement>& window() const noexcept { return window_; }
  // The element is the focused window because no focused element could be
  // read.
  bool windowFallback() const noexcept { return windowFallback_; }

 private:
  VelunorPlatform::AccessibilityElement application_;
  VelunorPlatform::AccessibilityElement element_;
  Process process_;
  std::optional<VelunorPlatform::AccessibilityElement> window_;
  bool windowFallback_;
};

}  // namespace VelunorAgent
