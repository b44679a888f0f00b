#pragma once

#include <memory>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Execution/Paste/system_text_copy.hpp"
#include "VelunorAgent/Microphone/microphone_permission.hpp"
#include "VelunorCore/generated/screen_ports_objects.hpp"
#include "VelunorCore/generated/session_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The microphone and accessibility permissions as they stand, read on the
// calling thread without asking anyone.
class DesktopPermissionStatus final : public VelunorCore::PermissionStatus {
 public:
  DesktopPermissionStatus(std::shared_ptr<VelunorAgent::MicrophonePermission> microphone,
                          std::shared_ptr<VelunorAgent::AccessibilityPermission> accessibility)
      : microphone_(std::move(microphone)), accessibility_(std::move(accessibility)) {}

  VelunorCore::MicrophoneAuthorization microphoneAuthorization() override { return microphone_->status(); }
  VelunorCore::AccessibilityTrust accessibilityTrust() override;

 private:
  std::shared_ptr<VelunorAgent::MicrophonePermission> microphone_;
  std::shared_ptr<VelunorAgent::AccessibilityPermission> accessibility_;
};

// Copies a text the core asks for onto the general pasteboard, on the main
// thread; answers whether it was written.
class DesktopTextCopying final : public VelunorCore::TextCopying {
 public:
  DesktopTextCopying(VelunorPlatform::Pasteboard& general, VelunorPlatform::MainQueue& queue)
      : copy_(general), queue_(&queue) {}

  bool copy(const std::string& text) override;

 private:
  VelunorAgent::SystemTextCopy copy_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
