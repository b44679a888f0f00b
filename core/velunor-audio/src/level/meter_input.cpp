#include "velunor/audio/level/meter_input.hpp"

#include <optional>

namespace velunor::audio::level {

void MeterInput::buffer(float rms, std::uint32_t frames, double sample_rate) {
  std::optional<float> due;
  {
    const std::lock_guard lock(mutex_);
    due = ballistics_.meter(rms, frames, sample_rate);
  }
  // Published after the level lock is released: the two are never held together.
  if (due) {
    sink_.level(*due);
  }
}

}  // namespace velunor::audio::level
