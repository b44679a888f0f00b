#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velunor::audio::microphone {

// An input's identifier: the platform audio device's unique identifier,
// compared byte for byte.
struct MicrophoneInputId {
  static constexpr std::size_t kMaxBytes = 512;

  // The identifier a text from the shell names, if it is usable as one: 1 to
  // 512 bytes and no character of category Cc or Cf. Anything else names no
  // input.
  static std::optional<MicrophoneInputId> checked(std::string_view text);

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
