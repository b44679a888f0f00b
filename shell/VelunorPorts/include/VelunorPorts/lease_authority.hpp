#pragma once

#include <memory>
#include <string>

#include "VelunorAgent/Execution/Checks/action_lease.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorPorts {

// The insertion chain's lease over the core's lease of one planned write:
// every question goes to the core, synchronously, from the main thread.
class LeaseAuthority final : public VelunorAgent::ActionLeaseAuthority {
 public:
  explicit LeaseAuthority(std::shared_ptr<VelunorCore::ActionLease> lease) : lease_(std::move(lease)) {}

  VelunorAgent::LeaseState state() override { return lease_->state(); }
  bool isLive() override { return lease_->isLive(); }
  bool claimed() override { return lease_->claimed(); }
  // The core learns only whether the field held text, not the text.
  VelunorCore::Aim aim(const VelunorAgent::CapturedTarget& target, const VelunorAgent::CapturedContext& context,
                       bool contextAllowed) override;
  void writes(const std::string& text) override { lease_->writes(text); }
  void end() override { lease_->end(); }
  bool claim(const std::string& actionId) override { return lease_->claim(actionId); }
  bool release(const std::string& refusedActionId) override { return lease_->release(refusedActionId); }

 private:
  std::shared_ptr<VelunorCore::ActionLease> lease_;
};

}  // namespace VelunorPorts
