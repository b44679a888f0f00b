#include "VelunorApp/late_application_policy.hpp"

#include <string>
#include <vector>

namespace VelunorApp {

void LateApplicationPolicy::hold(std::shared_ptr<const VelunorCore::CoreApplicationPolicyProtocol> policy) {
  const std::scoped_lock guard(lock_);
  held_ = std::move(policy);
}

bool LateApplicationPolicy::check(std::string_view bundleId,
                                  const std::set<VelunorCore::ApplicationPolicyOperation>& operations) const {
  std::shared_ptr<const VelunorCore::CoreApplicationPolicyProtocol> held;
  {
    const std::scoped_lock guard(lock_);
    held = held_;
  }
  if (!held) return false;
  return held->allows(std::string(bundleId),
                      std::vector<VelunorCore::ApplicationPolicyOperation>(operations.begin(), operations.end()));
}

VelunorAgent::ApplicationPolicyCheck LateApplicationPolicy::checker() const {
  return [self = shared_from_this()](std::string_view bundleId,
                                     const std::set<VelunorCore::ApplicationPolicyOperation>& operations) {
    return self->check(bundleId, operations);
  };
}

}  // namespace VelunorApp
