#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/generated/dictation_traces.hpp"
#include "velunor/protocol/json/value.hpp"

namespace velunor::client::dictation_traces {

// One queued trace with its canonical bytes, which the file stores verbatim.
struct DictationTraceEntry {
  protocol::generated::DictationTrace trace;
  std::string bytes;
  // Wall-clock epoch milliseconds when it was queued.
  std::int64_t queued_at = 0;
  // Uploads of this trace that the server failed internally, 0 to 3.
  std::uint64_t failures = 0;

  friend bool operator==(const DictationTraceEntry&, const DictationTraceEntry&) = default;
};

std::ostream& operator<<(std::ostream& out, const DictationTraceEntry& entry);

// What a trace queue file holds.
struct DictationTraceQueueContents {
  std::string partition;
  std::vector<DictationTraceEntry> entries;
  // Entries dropped while reading because they were damaged.
  std::uint64_t skipped = 0;
};

// The file of the dictation-trace queue: a canonical JSON object naming its
// format, version and device partition, then the entries, oldest first.
struct DictationTraceQueueFormat {
  // The largest file read (2 MiB and 64 KiB).
  static constexpr std::size_t kFileLimit = 2162688;
  // The largest stored trace.
  static constexpr std::size_t kTraceLimit = 16384;
  static constexpr std::uint64_t kMaximumFailures = 3;

  static std::string encode(std::string_view partition, std::span<const DictationTraceEntry> entries);
  // The contents of a file, or none when the file as a whole is damaged; a
  // damaged entry is only skipped.
  static std::optional<DictationTraceQueueContents> decode(std::string_view bytes);
  // One stored entry, or none when it is damaged.
  static std::optional<DictationTraceEntry> entry(const protocol::json::JsonValue& value);
};

}  // namespace velunor::client::dictation_traces
