#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "VelunorAgent/TargetCapture/accessibility_target_capture.hpp"
#include "VelunorCore/generated/client_handles_objects.hpp"

namespace VelunorApp {

// The core's application policy for the dictation ports, which are built
// before the core exists: empty until the core's policy is put in, and then
// asked on whichever thread the target capture or the insertion runs. Made
// with std::make_shared, as the check handed out holds it.
class LateApplicationPolicy final : public std::enable_shared_from_this<LateApplicationPolicy> {
 public:
  // Puts the core's policy in; done once, after the core exists.
  void hold(std::shared_ptr<const VelunorCore::CoreApplicationPolicyProtocol> policy);

  // Whether the system may act in the application: false while no policy is
  // held, so nothing is written before the core exists or without a core.
  // The core is asked outside the lock.
  bool check(std::string_view bundleId, const std::set<VelunorCore::ApplicationPolicyOperation>& operations) const;

  // The check as the dictation ports take it.
  VelunorAgent::ApplicationPolicyCheck checker() const;

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const VelunorCore::CoreApplicationPolicyProtocol> held_;
};

}  // namespace VelunorApp
