#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <stdexcept>

#include "VelunorAgent/System/application_installing.hpp"

namespace VelunorAgent::testing {

// An installation a test places: where the program runs from, and what a
// move answers, or none for a move that breaks off with an exception. It
// counts the reads of its location and the moves asked for. By default it
// is what the Linux program's package installation is: installed, and a
// move answers failed.
class ScriptedInstallation final : public ApplicationInstalling {
 public:
  InstallLocation location() const override {
    ++reads;
    return where;
  }
  boost::asio::awaitable<MoveOutcome> moveAndRelaunch() override {
    ++moves;
    if (!answer) throw std::runtime_error("the move broke off");
    co_return *answer;
  }

  InstallLocation where = InstallLocation::installed;
  std::optional<MoveOutcome> answer = MoveOutcome::failed;
  // Read from any thread.
  mutable std::atomic<int> reads{0};
  std::atomic<int> moves{0};
};

}  // namespace VelunorAgent::testing
