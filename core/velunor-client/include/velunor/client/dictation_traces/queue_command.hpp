#pragma once

#include <cstdint>
#include <ostream>
#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/client/reliability/queue_command.hpp"
#include "velunor/protocol/generated/dictation_traces.hpp"

namespace velunor::client::dictation_traces::queue {

// Both queues scope their work the same way.
using reliability::queue::ReliabilityQueueClear;
using reliability::queue::ReliabilityStamp;

// What the recorder and the session observer ask of the dictation-trace
// queue.
struct DictationTraceCommand {
  // Queues one trace for the stamp's device.
  struct Enqueue {
    protocol::generated::DictationTrace trace;
    ReliabilityStamp stamp;
  };
  // With a newer generation erases everything; SwitchOff also stops sending
  // until SwitchedOn.
  struct Clear {
    std::uint64_t generation = 0;
    ReliabilityQueueClear why = ReliabilityQueueClear::Account;
  };
  // Sending is allowed again after a SwitchOff.
  struct SwitchedOn {};
  // While true a dictation runs and nothing is sent.
  struct Busy {
    bool busy = false;
  };

  using Value = std::variant<Enqueue, Clear, SwitchedOn, Busy>;

  template <class Case>
    requires std::is_constructible_v<Value, Case&&>
  DictationTraceCommand(Case command) : value(std::move(command)) {}

  Value value;
};

// The case name and its fields.
std::ostream& operator<<(std::ostream& out, const DictationTraceCommand& command);

}  // namespace velunor::client::dictation_traces::queue
