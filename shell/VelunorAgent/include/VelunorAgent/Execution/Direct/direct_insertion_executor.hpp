#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>

#include "VelunorAgent/Execution/Checks/action_gate.hpp"
#include "VelunorAgent/Execution/Direct/direct_insertion.hpp"
#include "VelunorAgent/Execution/Record/insertion_diagnostic.hpp"

namespace VelunorAgent {

// The innermost executor: the gate, the write as the field's selected text,
// and the readback polled until the core's settle schedule gives a verdict.
class DirectInsertionExecutor final : public DictationActionExecutor {
 public:
  struct Settled {
    VelunorCore::ActionExecution execution;
    std::optional<VelunorCore::InsertionTrace> trace;
  };

  DirectInsertionExecutor(ActionGate actions, std::shared_ptr<DirectInsertion> insertion,
                          std::shared_ptr<FallbackClock> clock)
      : actions_(std::move(actions)), insertion_(std::move(insertion)), clock_(std::move(clock)) {}

  boost::asio::awaitable<VelunorCore::ActionExecution> execute(VelunorCore::InsertionRequest action,
                                                               ClearedTarget target,
                                                               VelunorCore::RevalidationSnapshot snapshot,
                                                               VelunorCore::TargetSignals signals,
                                                               std::shared_ptr<ActionLease> lease) override;
  // The attempt with its trace; the recorder, when there is one, is told
  // each phase and supplies the readback detail.
  boost::asio::awaitable<Settled> performSettled(VelunorCore::InsertionRequest action, ClearedTarget target,
                                                 VelunorCore::RevalidationSnapshot snapshot,
                                                 VelunorCore::TargetSignals signals, std::shared_ptr<ActionLease> lease,
                                                 std::shared_ptr<InsertionDiagnosticRecorder> diagnostic);

  const ActionGate& actions() const noexcept { return actions_; }

 private:
  ActionGate actions_;
  std::shared_ptr<DirectInsertion> insertion_;
  std::shared_ptr<FallbackClock> clock_;
};

}  // namespace VelunorAgent
