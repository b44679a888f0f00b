#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "velunor/async/duration.hpp"
#include "velunor/protocol/generated/diagnostic_manifest.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

// When each step of one dictation happened, from key-down to its end, on the
// session clock.
namespace velunor::session {

enum class LatencyMark : std::uint8_t {
  keyDown,
  captureStart,
  firstBuffer,
  accepted,
  firstPartial,
  firstText,
  keyUp,
  captureFinishRequested,
  captureFinished,
  audioEnded,
  final,
  actionReceived,
  previewEnded,
  mutationWritten,
  resultSent,
  terminal,
};

inline constexpr std::size_t latency_mark_count = 16;

// Whole milliseconds of a span, rounded down and capped at the largest
// signed 64-bit value.
std::int64_t whole_millis(async::Duration span) noexcept;

class DictationLatency {
 public:
  // The instant of the mark, when set.
  std::optional<async::Duration> at(LatencyMark mark) const noexcept;
  // Sets the mark only when it is unset: the first write wins.
  void mark(LatencyMark mark, async::Duration instant) noexcept;

  // From the first mark to the second; none when either is unset or the
  // second is earlier.
  std::optional<async::Duration> between(LatencyMark first, LatencyMark second) const noexcept;

  // The four whole-millisecond durations a problem report carries.
  std::expected<protocol::generated::DiagnosticManifestTimings, protocol::runtime::DecodeError> manifest_timings()
      const;

  friend bool operator==(const DictationLatency&, const DictationLatency&) = default;

 private:
  std::array<std::optional<async::Duration>, latency_mark_count> marks_{};
};

}  // namespace velunor::session
