#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorPorts::testing {

// The core's lease of one write, as the test scripts it. Main thread, or
// one thread at a time.
class ScriptedLease final : public VelunorCore::ActionLease {
 public:
  ScriptedLease() : ActionLease(NoHandle{}) {}

  VelunorCore::Aim aim(const VelunorCore::CapturedTarget& target, const VelunorCore::FieldState& field) const override {
    aimedAt.push_back(target);
    fields.push_back(field);
    return {VelunorCore::Aim::planned{}};
  }
  std::optional<VelunorCore::CapturedTarget> aimed() const override { return std::nullopt; }
  bool claim(const std::string& actionId) const override {
    if (!std::holds_alternative<VelunorCore::LeaseState::live>(state_.value)) return false;
    state_ = {VelunorCore::LeaseState::claimed{actionId}};
    return true;
  }
  bool claimed() const override { return std::holds_alternative<VelunorCore::LeaseState::claimed>(state_.value); }
  bool clipboard() const override { return clipboardAllowed; }
  void end() const override { state_ = {VelunorCore::LeaseState::ended{std::nullopt}}; }
  bool isLive() const override { return !std::holds_alternative<VelunorCore::LeaseState::ended>(state_.value); }
  std::uint32_t keyPresses() const override { return presses; }
  bool offersRetarget() const override { return offers; }
  bool release(const std::string& actionId) const override {
    state_ = {VelunorCore::LeaseState::released{actionId}};
    return true;
  }
  std::optional<VelunorCore::ContextGrantView> retarget(const VelunorCore::CapturedTarget& target) const override {
    retargetAsked.push_back(target);
    return grant;
  }
  VelunorCore::LeaseState state() const override { return state_; }
  void writes(const std::string&) const override {}

  bool clipboardAllowed = true;
  std::uint32_t presses = 1;
  bool offers = false;
  std::optional<VelunorCore::ContextGrantView> grant;
  mutable std::vector<VelunorCore::CapturedTarget> aimedAt;
  mutable std::vector<VelunorCore::FieldState> fields;
  mutable std::vector<VelunorCore::CapturedTarget> retargetAsked;

 private:
  mutable VelunorCore::LeaseState state_{VelunorCore::LeaseState::live{}};
};

}  // namespace VelunorPorts::testing
