#pragma once

#include <compare>
#include <string>

namespace velunor::audio::microphone {

// An input's identifier: the platform audio device's unique identifier,
// compared byte for byte.
struct MicrophoneInputId {
  std::string value;

  friend auto operator<=>(const MicrophoneInputId&, const MicrophoneInputId&) = default;
};

struct MicrophoneInput {
  MicrophoneInputId id;
  std::string name;  // display name, UTF-8
  bool is_built_in = false;

  friend bool operator==(const MicrophoneInput&, const MicrophoneInput&) = default;
};

}  // namespace velunor::audio::microphone
