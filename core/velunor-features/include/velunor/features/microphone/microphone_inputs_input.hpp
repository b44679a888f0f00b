#pragma once

#include <cstdint>
#include <expected>
#include <variant>

#include "velunor/audio/microphone/input.hpp"
#include "velunor/audio/microphone/input_failure.hpp"
#include "velunor/audio/microphone/inputs.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::microphone {

using generated::MicrophoneInputsHost;
using generated::MicrophoneInputsIntent;
using generated::MicrophoneInputsState;
using generated::MicrophonePick;

// Everything that can happen to the microphone list. Answers of jobs carry
// the generation they were asked with, so that a late one is recognised.
struct MicrophoneInputsInput {
  struct Intent {
    MicrophoneInputsIntent intent;
  };
  // The system's input list changed.
  struct InputsChanged {};
  struct Listed {
    audio::microphone::MicrophoneInputList list;
    MicrophonePick chosen;
    std::uint64_t generation = 0;
    bool fallback = false;
  };
  struct MeterStarted {
    std::expected<void, audio::microphone::MicrophoneInputFailure> result;
    std::uint64_t generation = 0;
  };
  // The running meter stopped by itself.
  struct MeterEnded {
    audio::microphone::MicrophoneInputFailure failure;
    std::uint64_t generation = 0;
  };

  std::variant<Intent, InputsChanged, Listed, MeterStarted, MeterEnded> value;
};

// What the reducer asks the screen to do, in the order it lists them.
struct MicrophoneInputsEffect {
  struct StartObserving {
    friend bool operator==(const StartObserving&, const StartObserving&) = default;
  };
  struct StopObserving {
    friend bool operator==(const StopObserving&, const StopObserving&) = default;
  };
  // Store the user's choice.
  struct Choose {
    MicrophonePick pick;
    friend bool operator==(const Choose&, const Choose&) = default;
  };
  // Read the inputs, the stored choice and the fallback preference.
  struct List {
    std::uint64_t generation = 0;
    friend bool operator==(const List&, const List&) = default;
  };
  struct StartMeter {
    audio::microphone::MicrophoneInputId input;
    std::uint64_t generation = 0;
    friend bool operator==(const StartMeter&, const StartMeter&) = default;
  };
  struct StopMeter {
    friend bool operator==(const StopMeter&, const StopMeter&) = default;
  };
  // Done at once on the screen's task, not queued.
  struct Gate {
    bool on = false;
    std::uint64_t generation = 0;
    friend bool operator==(const Gate&, const Gate&) = default;
  };
  // Tell the dictation session the choice or the fallback preference changed.
  struct ChoiceChanged {
    friend bool operator==(const ChoiceChanged&, const ChoiceChanged&) = default;
  };
  // Open the system's microphone settings.
  struct OpenSettings {
    friend bool operator==(const OpenSettings&, const OpenSettings&) = default;
  };

  velunor::protocol::OneOf<StartObserving, StopObserving, Choose, List, StartMeter, StopMeter, Gate, ChoiceChanged,
                           OpenSettings>
      value;

  friend bool operator==(const MicrophoneInputsEffect&, const MicrophoneInputsEffect&) = default;
};

}  // namespace velunor::features::microphone
