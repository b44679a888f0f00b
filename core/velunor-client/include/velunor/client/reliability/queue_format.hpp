#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "velunor/client/reliability/in_flight_marker.hpp"
#include "velunor/protocol/generated/reliability_ids.hpp"

namespace velunor::client::reliability::format {

// Whether a text is a partition: exactly 64 digits "0" to "9" or "a" to "f".
bool is_partition(std::string_view text) noexcept;

// The partition and the marker read back from the in-flight file.
struct ReliabilityMarkerLine {
  std::string partition;
  in_flight::ReliabilityInFlightMarker marker;

  friend bool operator==(const ReliabilityMarkerLine&, const ReliabilityMarkerLine&) = default;
};

// The on-disk forms of the reliability queue and the pure helpers they need.
// Nothing here reads a clock or touches a file.
struct ReliabilityQueueFormat {
  // The partition of a device identifier: 64 lowercase hex digits of a
  // SHA-256 over a fixed label and the identifier, so that stored data is
  // tied to one device without holding its identifier.
  static std::string partition(std::string_view device);

  // The UTC instant, at second precision, of an epoch-milliseconds time; none
  // outside the years 0 to 9999.
  static std::optional<protocol::generated::ReliabilityInstant> instant(std::int64_t epoch_ms);
  // The epoch seconds of an instant, or none when it names no real moment
  // (31 April, hour 24, 29 February of a common year...).
  static std::optional<std::int64_t> date(const protocol::generated::ReliabilityInstant& instant) noexcept;

  // A fresh version-4 event identifier, or none when the system random source
  // fails.
  static std::optional<protocol::generated::ReliabilityUuid> new_event_id();

  // The line of the in-flight file: "p1;", the partition, ";", the marker.
  static std::string marker_line(const in_flight::ReliabilityInFlightMarker& marker, std::string_view partition);
  // The partition and marker of an in-flight file, or none when anything in
  // it is off.
  static std::optional<ReliabilityMarkerLine> marker(std::string_view bytes);
};

}  // namespace velunor::client::reliability::format
