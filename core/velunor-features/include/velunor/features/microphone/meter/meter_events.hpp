#pragma once

#include "velunor/audio/microphone/input_failure.hpp"

namespace velunor::features::microphone::meter {

// Where one metering run reports. Called from the run's meter task, on any
// thread of the runtime.
class MeterEvents {
 public:
  virtual ~MeterEvents() = default;
  // A level between 0 and 1 of the run while it is the live one.
  virtual void level(float value) = 0;
  // The shell's capture ended by itself; told once, and only while the run
  // was still current.
  virtual void ended(audio::microphone::MicrophoneInputFailure failure) = 0;
};

}  // namespace velunor::features::microphone::meter
