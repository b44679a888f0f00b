#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "velunor/client/reliability/in_flight_marker.hpp"
#include "velunor/protocol/generated/reliability_submission.hpp"
#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::client::reliability::queue {

// The scope a command was made in: the enrolled device its data belongs to
// and the recorder's scope generation at the time.
struct ReliabilityStamp {
  std::string device;
  std::uint64_t generation = 0;

  friend bool operator==(const ReliabilityStamp&, const ReliabilityStamp&) = default;
};

std::ostream& operator<<(std::ostream& out, const ReliabilityStamp& stamp);

// Why stored work is cleared.
enum class ReliabilityQueueClear : std::uint8_t {
  Account,
  Reenrollment,
  SwitchOff,
};

std::ostream& operator<<(std::ostream& out, ReliabilityQueueClear why);

// Receives the marker of an attempt that was cut short, or none; called
// exactly once when the command is applied, never when it is dropped.
using MarkerReply = std::move_only_function<void(std::optional<in_flight::ReliabilityInFlightMarker>)>;

// What the recorder asks of the reliability queue.
struct ReliabilityQueueCommand {
  // Admits one event; a held one is kept but not sent until released.
  struct Enqueue {
    protocol::generated::ReliabilityEvent event;
    bool held = false;
    ReliabilityStamp stamp;
    bool clears_marker = false;
  };
  // Records the marker of the attempt in progress; removes it when either
  // field is absent.
  struct Marker {
    std::optional<in_flight::ReliabilityInFlightMarker> marker;
    std::optional<ReliabilityStamp> stamp;
  };
  struct DropMarker {
    std::string event_id;
    std::uint64_t generation = 0;
    bool stale = false;
  };
  struct RecoverMarker {
    ReliabilityStamp stamp;
    MarkerReply reply;
  };
  struct Clear {
    std::uint64_t generation = 0;
    ReliabilityQueueClear why = ReliabilityQueueClear::Account;
  };
  struct ReleasePractice {
    std::uint64_t generation = 0;
  };
  struct Scope {
    std::optional<ReliabilityStamp> stamp;
    std::uint64_t generation = 0;
  };
  struct Busy {
    bool busy = false;
  };
  struct Connectivity {};
  struct SwitchedOn {};

  using Value = velunor::protocol::OneOf<Enqueue, Marker, DropMarker, RecoverMarker, Clear, ReleasePractice, Scope,
                                         Busy, Connectivity, SwitchedOn>;

  template <class Case>
    requires std::is_constructible_v<Value, Case&&>
  ReliabilityQueueCommand(Case command) : value(std::move(command)) {}

  Value value;

  // Whether a command submitted after this one, while both wait, replaces
  // it: a newer marker supersedes one not yet delivered.
  static bool supersedes(const ReliabilityQueueCommand& newest_pending, const ReliabilityQueueCommand& incoming) {
    return std::holds_alternative<Marker>(newest_pending.value) && std::holds_alternative<Marker>(incoming.value);
  }
};

// The case name and its fields; events print as their type does.
std::ostream& operator<<(std::ostream& out, const ReliabilityQueueCommand& command);

// The client facts written into the queue's health report.
struct ReliabilityQueueFacts {
  std::string version;
  std::int64_t build = 1;
  std::int64_t os_major = 14;
  protocol::generated::ReliabilityChannel channel = protocol::generated::ReliabilityChannel::unknown;

  // Clamps the build to 1..2147483647 and the OS major version to 14..99.
  static ReliabilityQueueFacts make(std::string version, std::int64_t build,
                                    protocol::generated::ReliabilityChannel channel, std::int64_t os_major);

  friend bool operator==(const ReliabilityQueueFacts&, const ReliabilityQueueFacts&) = default;
};

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueFacts& facts);

}  // namespace velunor::client::reliability::queue
