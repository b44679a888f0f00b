#pragma once

#include <expected>
#include <memory>
#include <string>

#include "velunor/audio/level/meter_input.hpp"
#include "velunor/audio/microphone/input.hpp"
#include "velunor/audio/microphone/input_failure.hpp"

namespace velunor::audio::level {

// Port (implemented by the shell): the level meter of the microphone
// settings, separate from any dictation's capture.
class LevelMeter {
 public:
  virtual ~LevelMeter() = default;
  virtual std::string debug_form() const = 0;
  // Starts measuring the input and feeding each buffer's RMS to `meter`.
  virtual std::expected<void, microphone::MicrophoneInputFailure> start(const microphone::MicrophoneInputId& input,
                                                                        std::shared_ptr<MeterInput> meter) = 0;
  virtual void stop() = 0;
};

}  // namespace velunor::audio::level
