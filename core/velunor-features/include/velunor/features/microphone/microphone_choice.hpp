#pragma once

#include <optional>
#include <string>

#include "velunor/audio/microphone/input.hpp"

namespace velunor::features::microphone {

// Port (implemented by the shell): the input the user chose for dictation
// and whether a dictation may fall back to another input while it is
// missing. Absent means the system default.
class MicrophoneChoice {
 public:
  virtual ~MicrophoneChoice() = default;
  virtual std::string debug_form() const = 0;
  virtual std::optional<audio::microphone::MicrophoneInputId> chosen() = 0;
  virtual bool switch_back() = 0;
  virtual void choose(std::optional<audio::microphone::MicrophoneInputId> input) = 0;
};

}  // namespace velunor::features::microphone
