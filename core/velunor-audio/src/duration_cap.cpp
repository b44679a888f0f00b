#include "velunor/audio/duration_cap.hpp"

namespace velunor::audio {

bool AudioDurationCap::reached(Duration start, std::uint32_t frames, std::uint32_t sample_rate) {
  if (!started_) {
    started_ = start;
  }
  const Duration end = start.plus(Duration::of_frames(frames, sample_rate));
  if (end < *started_) {
    return false;
  }
  return end.saturating_minus(*started_) >= limit_;
}

}  // namespace velunor::audio
