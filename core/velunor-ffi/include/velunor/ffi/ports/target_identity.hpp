#pragma once

#include <memory>
#include <string_view>

#include "velunor/ffi/generated/target_ports.hpp"
#include "velunor/session/target/identity.hpp"

// How the element of a target's identity crosses the boundary both ways: a
// shell element always goes back as the very object the shell created, and
// an element of the core's own crosses as a handle the shell can only hold
// and return. Nothing else converts a target identity.
namespace velunor::ffi::ports {

using ElementHandle = std::shared_ptr<generated::ForeignTargetHandle>;

// The shell's element, as the session holds it: the shell's handle object
// (behind its proxy, or the core's own stand-in).
class ShellTarget final : public session::target::ForeignElement {
 public:
  explicit ShellTarget(ElementHandle handle) noexcept : handle_(std::move(handle)) {}
  const ElementHandle& handle() const noexcept { return handle_; }
  std::string_view kind() const noexcept override { return "ShellTarget"; }

 private:
  ElementHandle handle_;
};

// An element the core made itself, lent to the shell, which can only hold
// it and hand it back.
class CoreHandle final : public generated::ForeignTargetHandle {
 public:
  explicit CoreHandle(std::shared_ptr<const session::target::ForeignElement> element) noexcept
      : element_(std::move(element)) {}
  const std::shared_ptr<const session::target::ForeignElement>& element() const noexcept { return element_; }

 private:
  std::shared_ptr<const session::target::ForeignElement> element_;
};

struct TargetIdentity {
  // The handle the shell receives for the element: its own object when the
  // element is a ShellTarget, a new CoreHandle around any other. The test is
  // the element's dynamic type, never a comparison of values.
  static ElementHandle of(const session::target::ForeignTargetHandle& element);
  // The session's element for a handle that came from the shell: the core's
  // own element back out of a CoreHandle, any other handle in a new
  // ShellTarget.
  static session::target::ForeignTargetHandle element(ElementHandle handle);
};

}  // namespace velunor::ffi::ports
