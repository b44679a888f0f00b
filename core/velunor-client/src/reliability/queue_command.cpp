#include "velunor/client/reliability/queue_command.hpp"

#include <algorithm>

namespace velunor::client::reliability::queue {

namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

std::ostream& optional_stamp(std::ostream& out, const std::optional<ReliabilityStamp>& stamp) {
  if (!stamp) return out << "None";
  return out << "Some(" << *stamp << ")";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ReliabilityStamp& stamp) {
  return out << "ReliabilityStamp { device: \"" << stamp.device << "\", generation: " << stamp.generation << " }";
}

std::ostream& operator<<(std::ostream& out, ReliabilityQueueClear why) {
  switch (why) {
    case ReliabilityQueueClear::Account:
      return out << "Account";
    case ReliabilityQueueClear::Reenrollment:
      return out << "Reenrollment";
    case ReliabilityQueueClear::SwitchOff:
      return out << "SwitchOff";
  }
  return out << "ReliabilityQueueClear(" << static_cast<int>(why) << ")";
}

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueCommand& command) {
  using C = ReliabilityQueueCommand;
  std::visit(
      [&out](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::Enqueue>) {
          out << "Enqueue { event: " << c.event << ", held: " << flag(c.held) << ", stamp: " << c.stamp
              << ", clears_marker: " << flag(c.clears_marker) << " }";
        } else if constexpr (std::is_same_v<T, C::Marker>) {
          out << "Marker { marker: ";
          if (c.marker) {
            out << "Some(" << *c.marker << ")";
          } else {
            out << "None";
          }
          out << ", stamp: ";
          optional_stamp(out, c.stamp) << " }";
        } else if constexpr (std::is_same_v<T, C::DropMarker>) {
          out << "DropMarker { event_id: \"" << c.event_id << "\", generation: " << c.generation
              << ", stale: " << flag(c.stale) << " }";
        } else if constexpr (std::is_same_v<T, C::RecoverMarker>) {
          out << "RecoverMarker { stamp: " << c.stamp << ", reply: .. }";
        } else if constexpr (std::is_same_v<T, C::Clear>) {
          out << "Clear { generation: " << c.generation << ", why: " << c.why << " }";
        } else if constexpr (std::is_same_v<T, C::ReleasePractice>) {
          out << "ReleasePractice { generation: " << c.generation << " }";
        } else if constexpr (std::is_same_v<T, C::Scope>) {
          out << "Scope { stamp: ";
          optional_stamp(out, c.stamp) << ", generation: " << c.generation << " }";
        } else if constexpr (std::is_same_v<T, C::Busy>) {
          out << "Busy(" << flag(c.busy) << ")";
        } else if constexpr (std::is_same_v<T, C::Connectivity>) {
          out << "Connectivity";
        } else {
          out << "SwitchedOn";
        }
      },
      command.value);
  return out;
}

ReliabilityQueueFacts ReliabilityQueueFacts::make(std::string version, std::int64_t build,
                                                  protocol::generated::ReliabilityChannel channel,
                                                  std::int64_t os_major) {
  return ReliabilityQueueFacts{std::move(version), std::clamp<std::int64_t>(build, 1, 2147483647),
                               std::clamp<std::int64_t>(os_major, 14, 99), channel};
}

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueFacts& facts) {
  return out << "ReliabilityQueueFacts { version: \"" << facts.version << "\", build: " << facts.build
             << ", os_major: " << facts.os_major << ", channel: " << facts.channel << " }";
}

}  // namespace velunor::client::reliability::queue
