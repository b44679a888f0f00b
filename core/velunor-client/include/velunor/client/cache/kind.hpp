#pragma once

#include <cstdint>
#include <ostream>

namespace velunor::client::cache {

// What an entry of the snapshot cache holds.
enum class SnapshotKind : std::uint8_t {
  Preferences,
  Usage,
  ProtocolRequirements,
  ApplicationPolicy,
};

std::ostream& operator<<(std::ostream& out, SnapshotKind kind);

}  // namespace velunor::client::cache
