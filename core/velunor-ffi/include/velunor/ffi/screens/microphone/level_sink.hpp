#pragma once

#include <cstdint>
#include <memory>

#include "velunor/audio/level/meter_input.hpp"
#include "velunor/ffi/generated/microphone_ports.hpp"

namespace velunor::ffi::screens {

// The boundary's face of one metering run's input, handed to the shell's
// level meter with each start. The shell's audio thread calls it; once the
// run was stopped its calls change nothing.
class LevelSink final : public generated::LevelSink {
 public:
  explicit LevelSink(std::shared_ptr<audio::level::MeterInput> meter) noexcept : meter_(std::move(meter)) {}

  void buffer(float rms, std::uint32_t frames, double sample_rate) override {
    meter_->buffer(rms, frames, sample_rate);
  }
  void end(const audio::microphone::MicrophoneInputFailure& failure) override { meter_->end(failure); }

 private:
  std::shared_ptr<audio::level::MeterInput> meter_;
};

}  // namespace velunor::ffi::screens
