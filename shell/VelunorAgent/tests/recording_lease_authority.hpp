#pragma once

#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Execution/Checks/action_lease.hpp"

namespace VelunorAgent::testing {

// The core's lease as a test scripts it, recording what it was asked.
class RecordingLeaseAuthority final : public ActionLeaseAuthority {
 public:
  LeaseState state() override { return record("state"), LeaseState{LeaseState::released{"x"}}; }
  bool isLive() override { return record("isLive"), true; }
  bool claimed() override { return record("claimed"), true; }
  VelunorCore::Aim aim(const CapturedTarget& target, const CapturedContext&, bool complete) override {
    record("aim " + target.id + (complete ? " complete" : " partial"));
    return aimAnswer;
  }
  void writes(const std::string& text) override { record("writes " + text); }
  void end() override { record("end"); }
  bool claim(const std::string& id) override { return record("claim " + id), false; }
  bool release(const std::string& id) override { return record("release " + id), false; }

  std::vector<std::string> asked;
  VelunorCore::Aim aimAnswer{VelunorCore::Aim::plain{"text"}};

 private:
  void record(std::string what) { asked.push_back(std::move(what)); }
};

}  // namespace VelunorAgent::testing
