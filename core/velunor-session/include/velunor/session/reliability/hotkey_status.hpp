#pragma once

#include <optional>
#include <ostream>

#include "velunor/protocol/generated/reliability_hotkey_status.hpp"

namespace velunor::session::reliability {

// The hold key's registration as the shell reports it: its status, the key,
// what blocks it, and a one-off disruption of the key event tap with whether
// the registration came back.
struct HotkeyStatusRecord {
  protocol::generated::ReliabilityHotkeyStatus status = protocol::generated::ReliabilityHotkeyStatus::registered;
  std::optional<protocol::generated::ReliabilityHotkeyKey> key;
  std::optional<protocol::generated::ReliabilityHotkeyConflict> conflict;
  std::optional<protocol::generated::ReliabilityHotkeyFailure> failure;
  std::optional<protocol::generated::ReliabilityTapDisruption> disruption;
  std::optional<bool> recovered;

  friend bool operator==(const HotkeyStatusRecord&, const HotkeyStatusRecord&) = default;
};

std::ostream& operator<<(std::ostream& out, const HotkeyStatusRecord& record);

}  // namespace velunor::session::reliability
