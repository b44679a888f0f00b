#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "velunor/audio/microphone/input.hpp"
#include "velunor/audio/microphone/input_failure.hpp"
#include "velunor/audio/microphone/inputs.hpp"

namespace velunor::audio::microphone {

enum class MicrophoneSource : std::uint8_t {
  SystemDefault,  // no input chosen: the system default or the first input
  Chosen,         // the chosen input is present
  Fallback,       // the chosen input is missing and falling back is allowed
};

struct MicrophoneResolution {
  MicrophoneInput input;
  MicrophoneSource source;

  friend bool operator==(const MicrophoneResolution&, const MicrophoneResolution&) = default;
};

// Which input a dictation uses, or why none can be used.
struct MicrophoneRoute {
  // Fails with NoInputChosen when there is no input at all, and with
  // ChosenInputMissing when the chosen one is gone and falling back is not allowed.
  static std::expected<MicrophoneResolution, MicrophoneInputFailure> resolve(
      const std::optional<MicrophoneInputId>& chosen, const MicrophoneInputList& list, bool allow_fallback);
};

}  // namespace velunor::audio::microphone
