#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "velunor/protocol/generated/reliability_ids.hpp"
#include "velunor/protocol/generated/reliability_vocab.hpp"

namespace velunor::client::reliability::in_flight {

// What an unfinished dictation attempt leaves on disk while it runs: when it
// is still there at the next launch, the attempt never finished and is
// reported as recovered. Holds identifiers and codes only, never user text.
struct ReliabilityInFlightMarker {
  protocol::generated::ReliabilityUuid event_id;
  protocol::generated::ReliabilitySurface surface;
  protocol::generated::ReliabilityStage stage_reached;
  std::optional<protocol::generated::ReliabilityUuid> session_id;
  protocol::generated::ReliabilityInstant started_at;
  protocol::generated::ReliabilityVersion client_version;
  std::int64_t client_build = 1;
  protocol::generated::ReliabilityChannel channel;
  std::int64_t os_major = 14;

  // Ten fields joined by ";": "r1", event id, surface, stage, session id or
  // "-", start, version, build, channel, OS major version.
  std::string encoded() const;
  // The marker of an encoded text, or none when any field is off.
  static std::optional<ReliabilityInFlightMarker> from_encoded(std::string_view text);

  std::string debug() const;
  friend bool operator==(const ReliabilityInFlightMarker&, const ReliabilityInFlightMarker&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ReliabilityInFlightMarker& marker) {
    return out << marker.debug();
  }
};

// The integer of a decimal text inside [min, max] written the one canonical
// way (no plus sign, no leading zeros, no negative zero), or none.
std::optional<std::int64_t> canonical_integer(std::string_view text, std::int64_t min, std::int64_t max) noexcept;

// The identifier of a lowercase version-4 UUID text, or none.
std::optional<protocol::generated::ReliabilityUuid> uuid(std::string_view text);

}  // namespace velunor::client::reliability::in_flight
