#pragma once

// The names, microphones and answers the microphone list's tests share:
// three inputs, a list of them, the picks and the failures of a listing or
// a meter.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velunor/audio/level/meter_input.hpp"
#include "velunor/audio/microphone/inputs_listener.hpp"
#include "velunor/features/microphone/microphone_inputs_screen.hpp"

namespace velunor::features::microphone::inputs_test {

using audio::level::MeterInput;
using audio::microphone::MicrophoneAuthorization;
using audio::microphone::MicrophoneInput;
using audio::microphone::MicrophoneInputFailure;
using audio::microphone::MicrophoneInputId;
using audio::microphone::MicrophoneInputList;
using audio::microphone::MicrophoneSource;
using Effect = MicrophoneInputsEffect;
using Failure = MicrophoneInputFailure;
using In = MicrophoneInputsInput;
using Intent = MicrophoneInputsIntent;

inline const MicrophoneInput built_in{{"built-in"}, "Built-in Audio Analog Stereo", true};
inline const MicrophoneInput usb{{"usb"}, "USB Microphone", false};
inline const MicrophoneInput headset{{"headset"}, "Headset", false};

inline MicrophoneInputList list_of(std::vector<MicrophoneInput> inputs,
                                   std::optional<std::string> system_default = {}) {
  std::optional<MicrophoneInputId> id;
  if (system_default) id = MicrophoneInputId{*system_default};
  return MicrophoneInputList::create(std::move(inputs), std::move(id));
}

inline MicrophonePick system_default() { return {MicrophonePick::systemDefault{}}; }
inline MicrophonePick pick(std::string id) { return {MicrophonePick::input{std::move(id)}}; }

inline const Failure no_input{Failure::NoInputChosen{}};
inline const Failure chosen_missing{Failure::ChosenInputMissing{}};
inline const Failure disconnected{Failure::InputDisconnected{}};
inline const Failure denied{Failure::NotAuthorized{MicrophoneAuthorization::Denied}};
inline const Failure capture_failed{Failure::CaptureFailed{-50}};

}  // namespace velunor::features::microphone::inputs_test
