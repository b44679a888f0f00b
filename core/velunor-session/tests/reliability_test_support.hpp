#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velunor/client/dictation_traces/queue.hpp"
#include "velunor/client/reliability/queue.hpp"
#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/session/reliability/attempt_end.hpp"
#include "velunor/session/reliability/client_facts.hpp"
#include "velunor/session/reliability/joiner.hpp"
#include "velunor/session/reliability/observation.hpp"

// Shared pieces of the reliability tests: identifiers, ends, observations
// and submitters that keep what they were handed.
namespace velunor::session::reliability::testing {

namespace generated = protocol::generated;
using protocol::runtime::NativeText;

// A valid version-4 UUID with the number in its last group.
inline std::string uuid_text(std::uint64_t n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012llx", static_cast<unsigned long long>(n));
  return text;
}

inline generated::ReliabilityUuid uuid(std::uint64_t n) {
  return generated::ReliabilityUuid::make(NativeText::from_text(uuid_text(n))).value();
}

inline generated::ActionId action(std::uint64_t n) {
  return generated::ActionId::make(NativeText::from_text(uuid_text(0xa000 + n))).value();
}

inline generated::SessionId session(std::uint64_t n) {
  return generated::SessionId::make(NativeText::from_text(uuid_text(0x5000 + n))).value();
}

// Hands out 1, 2, 3, ... as event identifiers.
class CountingIds {
 public:
  ReliabilityEventIdSource source() {
    return [next = next_]() -> std::optional<generated::ReliabilityUuid> { return uuid(++*next); };
  }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> next_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

inline ReliabilityClientFacts facts() { return ReliabilityClientFacts::of("1.2.3", "42", "production", 15).value(); }

inline DictationAttemptEnd end_of(
    std::uint64_t attempt, std::optional<std::uint64_t> action_number,
    DictationTerminal terminal = {generated::SessionOutcome(generated::SessionOutcome::Applied)},
    bool practice = false) {
  std::optional<generated::ActionId> action_id;
  if (action_number) action_id = action(*action_number);
  return DictationAttemptEnd::make(DictationAttemptId{attempt}, std::nullopt, action_id,
                                   generated::ReliabilityOperation::insert, std::move(terminal), practice);
}

inline generated::ActionResult applied(std::uint64_t action_number) {
  return generated::ActionResult(generated::ActionApplied::make(action(action_number), std::nullopt).value());
}

inline ExecutionObservation observation_of(std::uint64_t action_number, bool joined = true) {
  ExecutionObservation observation;
  observation.action_id = action(action_number).text();
  observation.execution = applied(action_number);
  observation.joined = joined;
  observation.route = generated::ReliabilityRoute::direct;
  observation.ledger = generated::ReliabilityLedger::finished;
  return observation;
}

// An execution trace of one "client.execution" step.
inline ExecutionTraceRecord execution_trace(std::int64_t start_offset_ms = 0, std::int64_t duration_ms = 0) {
  return ExecutionTraceRecord{{ExecutionTraceStep{.parent = std::nullopt,
                                                  .name = "client.execution",
                                                  .attributes = {},
                                                  .start_offset_ms = start_offset_ms,
                                                  .duration_ms = duration_ms,
                                                  .status = generated::DictationTraceStatus::ok}},
                              false};
}

// Keeps every command it is handed, in order, from any thread.
template <class Port, class Command>
class Recording final : public Port {
 public:
  void submit(Command command) override {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
  }
  std::vector<Command> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(commands_, {});
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return commands_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Command> commands_;
};

using RecordingQueue = Recording<client::reliability::queue::ReliabilityQueueSubmitting,
                                 client::reliability::queue::ReliabilityQueueCommand>;
using RecordingTraces = Recording<client::dictation_traces::queue::DictationTraceSubmitting,
                                  client::dictation_traces::queue::DictationTraceCommand>;

}  // namespace velunor::session::reliability::testing
