#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/client/reliability/in_flight_marker.hpp"
#include "velunor/protocol/generated/reliability_ids.hpp"
#include "velunor/protocol/generated/reliability_queue_health.hpp"
#include "velunor/protocol/generated/reliability_submission.hpp"
#include "velunor/protocol/json/value.hpp"

namespace velunor::client::reliability::format {

// The six health counters of the queue, in their stored order.
enum class ReliabilityQueueCounter : std::uint8_t {
  OverflowDropped,
  ExpiredDropped,
  UploadRejected,
  CorruptDiscarded,
  StorageUnavailable,
  DeliveryAbandoned,
};

// "overflowDropped", "expiredDropped", ...
std::string_view wire_name(ReliabilityQueueCounter counter) noexcept;
std::ostream& operator<<(std::ostream& out, ReliabilityQueueCounter counter);

// The queue saturates every counter here.
inline constexpr std::uint64_t kReliabilityCounterLimit = 100000;

struct ReliabilityQueueCounters {
  std::uint64_t overflow_dropped = 0;
  std::uint64_t expired_dropped = 0;
  std::uint64_t upload_rejected = 0;
  std::uint64_t corrupt_discarded = 0;
  std::uint64_t storage_unavailable = 0;
  std::uint64_t delivery_abandoned = 0;

  // Six values in counter order, each from 0 to 100000, or none.
  static std::optional<ReliabilityQueueCounters> from_values(std::span<const std::int64_t> values) noexcept;
  bool is_zero() const noexcept;
  std::uint64_t value(ReliabilityQueueCounter counter) const noexcept;

  friend bool operator==(const ReliabilityQueueCounters&, const ReliabilityQueueCounters&) = default;
};

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueCounters& counters);

// One queued event with its canonical bytes, computed once: they are what
// the file stores and what the size limits measure.
struct ReliabilityQueueEntry {
  bool held = false;
  std::uint64_t failures = 0;
  protocol::generated::ReliabilityEvent event;
  std::string encoded;
  // Epoch seconds of the event's "recordedAt", none when it names no real
  // moment.
  std::optional<std::int64_t> recorded_at_seconds;

  static ReliabilityQueueEntry make(bool held, std::uint64_t failures, protocol::generated::ReliabilityEvent event);

  friend bool operator==(const ReliabilityQueueEntry&, const ReliabilityQueueEntry&) = default;
};

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueEntry& entry);

// What a queue file holds.
struct ReliabilityQueueContents {
  std::string partition;
  ReliabilityQueueCounters counters;
  std::optional<protocol::generated::ReliabilityQueueHealthEvent> report;
  std::vector<ReliabilityQueueEntry> entries;
  // Entries dropped while reading because they were damaged or refused.
  std::uint64_t skipped = 0;
};

// A queue file that cannot be used at all, with the number of entries it
// held (0 when they could not be counted).
struct ReliabilityQueueCorrupt {
  std::uint64_t discarded = 0;

  friend bool operator==(const ReliabilityQueueCorrupt&, const ReliabilityQueueCorrupt&) = default;
};

// The partition and counters of a checked file head.
struct ReliabilityQueueHead {
  std::string partition;
  ReliabilityQueueCounters counters;
};

// Why an event may not be stored or kept.
enum class ReliabilityQueueRefusal : std::uint8_t {
  TooLarge,
  NotReproducible,
  Expired,
  Inconsistent,
};

std::ostream& operator<<(std::ostream& out, ReliabilityQueueRefusal refusal);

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
  // The largest queue file read.
  static constexpr std::size_t kFileLimit = 0x120000;
  // The largest stored event; an attempt carrying a third-generation
  // diagnostic may take the larger one.
  static constexpr std::size_t kEventLimit = 2048;
  static constexpr std::size_t kDiagnosticEventLimit = 4096;
  // The limit of one event: the larger one for an attempt carrying a
  // third-generation diagnostic.
  static std::size_t event_limit(const protocol::generated::ReliabilityEvent& event);
  // How old an event may be when it is admitted.
  static constexpr std::int64_t kMaximumAgeMs = 604800000;

  // The file's members before "entries".
  static protocol::json::JsonValue head(std::string_view partition, const ReliabilityQueueCounters& counters,
                                        const std::optional<protocol::generated::ReliabilityQueueHealthEvent>& report);
  // The file bytes: the canonical JSON of the whole queue, with each entry's
  // stored bytes copied rather than written again.
  static std::string encode_parts(std::string_view partition, const ReliabilityQueueCounters& counters,
                                  const std::optional<protocol::generated::ReliabilityQueueHealthEvent>& report,
                                  std::span<const ReliabilityQueueEntry> entries);
  // The contents of a file; a damaged entry is skipped, anything else
  // damaged makes the whole file corrupt.
  static std::expected<ReliabilityQueueContents, ReliabilityQueueCorrupt> decode(std::string_view bytes);
  // The check of the file as a whole and of its head members.
  static std::optional<ReliabilityQueueHead> header(const protocol::json::JsonValue& root, std::string_view bytes);
  // Why an event may not be stored, or none when it may. The age check
  // compares "recordedAt" with now_ms; a future instant passes.
  static std::optional<ReliabilityQueueRefusal> refusal(const protocol::generated::ReliabilityEvent& event,
                                                        bool check_age, std::int64_t now_ms, std::size_t limit);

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
