#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Execution/Checks/action_gate.hpp"
#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/Record/execution_trace.hpp"
#include "VelunorAgent/Execution/Record/insertion_diagnostic.hpp"
#include "VelunorAgent/Execution/Record/reaim_report.hpp"
#include "VelunorCore/generated/execution_observation.hpp"

namespace VelunorAgent {

class ClipboardFallbackExecutor;

// Watches each action while the executor chain runs it and hands on one
// execution observation per action. What it hears is attributed to an
// action only while that action is the only one open; actions that ran
// side by side close without the facts either could have caused. Main
// thread.
class ExecutionObserver : public std::enable_shared_from_this<ExecutionObserver> {
 public:
  struct Slot {
    std::string actionId;
    VelunorCore::ReliabilityOperation operation = VelunorCore::ReliabilityOperation::insert;
    // The facts of the target finally written to.
    FocusedTarget facts;
    std::optional<InsertionDiagnostic> diagnostic;
    std::optional<ClipboardOutcome> outcome;
    // The latest gate check's refusal.
    std::optional<ActionGateRefusal> refusal;
    bool overlapped = false;
    bool detailRevoked = false;
    std::optional<ExecutionTrace::Log> log;
  };

  static std::shared_ptr<ExecutionObserver> make(std::function<bool()> detailEnabled, bool tracing,
                                                 std::shared_ptr<FallbackClock> clock);

  std::function<void(const VelunorCore::ExecutionObservation&)> onObservation;

  std::shared_ptr<Slot> opened(const VelunorCore::InsertionRequest& action, const ClearedTarget& target);
  void collect(const ActionGateRefusal& refusal);
  void passed();
  void retargeted();
  void reaimed(const ReaimReport& report);
  void collect(const InsertionDiagnostic::Step& step, FallbackClock::Instant at);
  void collect(const InsertionDiagnostic& diagnostic);
  void collect(const ClipboardOutcome& outcome);
  void closed(const std::shared_ptr<Slot>& slot, const VelunorCore::ActionExecution& execution);
  // An action whose lease had ended before it ran.
  void expired(const VelunorCore::InsertionRequest& action, const ClearedTarget& target);
  // Withdraws the detail of every open action for good.
  void clearDiagnostics();
  // Links the fallback executor's diagnostics and outcomes to this
  // observer; each side holds the other weakly.
  void attach(const std::shared_ptr<ClipboardFallbackExecutor>& to);

  const std::vector<std::shared_ptr<Slot>>& open() const noexcept { return open_; }

 private:
  ExecutionObserver(std::function<bool()> detailEnabled, bool tracing, std::shared_ptr<FallbackClock> clock)
      : detailEnabled_(std::move(detailEnabled)), tracing_(tracing), clock_(std::move(clock)) {}

  bool detailOn() const { return detailEnabled_ && detailEnabled_(); }
  // The one open slot, none with none or several open.
  Slot* only() const { return open_.size() == 1 ? open_.front().get() : nullptr; }
  // The one open slot; with several open, every one is marked overlapped.
  Slot* attributed();
  void append(Slot& slot, ExecutionTrace::Event event);

  std::vector<std::shared_ptr<Slot>> open_;
  std::function<bool()> detailEnabled_;
  bool tracing_;
  std::shared_ptr<FallbackClock> clock_;
  std::function<void()> clearDetail_;
};

}  // namespace VelunorAgent
