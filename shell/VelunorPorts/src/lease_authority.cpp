#include "VelunorPorts/lease_authority.hpp"

#include "VelunorPorts/convert.hpp"
#include "VelunorPorts/desktop_target_handle.hpp"

namespace VelunorPorts {

VelunorCore::Aim LeaseAuthority::aim(const VelunorAgent::CapturedTarget& target,
                                     const VelunorAgent::CapturedContext& context, bool contextAllowed) {
  const auto field = VelunorCore::fieldState(Convert::context(context), contextAllowed);
  return lease_->aim(DesktopTargetHandle::cross(target), field);
}

}  // namespace VelunorPorts
