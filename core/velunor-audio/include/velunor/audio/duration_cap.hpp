#pragma once

#include <cstdint>
#include <optional>

#include "velunor/audio/duration.hpp"

namespace velunor::audio {

// Decides when a capture's audio, measured from its first buffer's start,
// has reached the longest a dictation may last.
class AudioDurationCap {
 public:
  explicit AudioDurationCap(Duration limit) noexcept : limit_(limit) {}

  // Whether the buffer starting at `start` ends at or past the limit.
  bool reached(Duration start, std::uint32_t frames, std::uint32_t sample_rate);

  Duration limit() const noexcept { return limit_; }

 private:
  std::optional<Duration> started_;
  Duration limit_;
};

}  // namespace velunor::audio
