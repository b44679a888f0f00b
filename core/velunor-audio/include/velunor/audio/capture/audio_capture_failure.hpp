#pragma once

#include <string>
#include <variant>

#include "velunor/audio/microphone/input_failure.hpp"

namespace velunor::audio::capture {

// Why a capture failed: the microphone, a buffer format that is not
// supported or changed mid-capture, or audio that could not be kept up with.
struct AudioCaptureFailure {
  struct Input {
    microphone::MicrophoneInputFailure failure;
    friend bool operator==(const Input&, const Input&) = default;
  };
  struct UnsupportedFormat {
    friend bool operator==(const UnsupportedFormat&, const UnsupportedFormat&) = default;
  };
  struct Overflow {
    friend bool operator==(const Overflow&, const Overflow&) = default;
  };

  std::variant<Input, UnsupportedFormat, Overflow> value;

  friend bool operator==(const AudioCaptureFailure&, const AudioCaptureFailure&) = default;
};

// "Input(NotAuthorized(Denied))", "UnsupportedFormat", "Overflow".
std::string debug_form(const AudioCaptureFailure& failure);

}  // namespace velunor::audio::capture
