#include "velunor/ffi/ports/target_identity.hpp"

#include <utility>

namespace velunor::ffi::ports {

ElementHandle TargetIdentity::of(const session::target::ForeignTargetHandle& element) {
  const auto& object = element.object();
  if (const auto* shell = dynamic_cast<const ShellTarget*>(object.get())) return shell->handle();
  return std::make_shared<CoreHandle>(object);
}

session::target::ForeignTargetHandle TargetIdentity::element(ElementHandle handle) {
  if (const auto core = std::dynamic_pointer_cast<CoreHandle>(handle)) {
    return session::target::ForeignTargetHandle(core->element());
  }
  return session::target::ForeignTargetHandle(std::make_shared<const ShellTarget>(std::move(handle)));
}

}  // namespace velunor::ffi::ports
