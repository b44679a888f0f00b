#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "velunor/audio/microphone/permission.hpp"

namespace velunor::audio::microphone {

// Why a microphone cannot be used (the cases keep this order).
struct MicrophoneInputFailure {
  struct NotAuthorized {
    MicrophoneAuthorization status;
    friend bool operator==(const NotAuthorized&, const NotAuthorized&) = default;
  };
  struct NoInputChosen {
    friend bool operator==(const NoInputChosen&, const NoInputChosen&) = default;
  };
  struct ChosenInputMissing {
    friend bool operator==(const ChosenInputMissing&, const ChosenInputMissing&) = default;
  };
  struct InputDisconnected {
    friend bool operator==(const InputDisconnected&, const InputDisconnected&) = default;
  };
  struct InputUnavailable {
    friend bool operator==(const InputUnavailable&, const InputUnavailable&) = default;
  };
  struct CaptureFailed {
    std::int64_t code;  // the platform's status
    friend bool operator==(const CaptureFailed&, const CaptureFailed&) = default;
  };

  std::variant<NotAuthorized, NoInputChosen, ChosenInputMissing, InputDisconnected, InputUnavailable, CaptureFailed>
      value;

  friend bool operator==(const MicrophoneInputFailure&, const MicrophoneInputFailure&) = default;
};

// The case name, with the authorisation or the code: "NotAuthorized(Denied)",
// "CaptureFailed(-50)", "NoInputChosen".
std::string debug_form(const MicrophoneInputFailure& failure);

}  // namespace velunor::audio::microphone
