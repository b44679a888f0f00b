#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "velunor/audio/microphone/route.hpp"
#include "velunor/features/microphone/microphone_inputs_input.hpp"

namespace velunor::features::microphone {

using audio::microphone::MicrophoneResolution;

// Where the screen stands.
struct MicrophonePhase {
  // Not entered.
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  // Entered, waiting for a list that gives a route or for a route to start.
  struct Listing {
    friend bool operator==(const Listing&, const Listing&) = default;
  };
  struct Metering {
    MicrophoneResolution route;
    friend bool operator==(const Metering&, const Metering&) = default;
  };
  // No input could be resolved: NoInputChosen or ChosenInputMissing.
  struct Unavailable {
    audio::microphone::MicrophoneInputFailure failure;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };
  // The meter failed to start on, or stopped on, that input.
  struct Failed {
    audio::microphone::MicrophoneInput input;
    audio::microphone::MicrophoneInputFailure failure;
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  std::variant<Idle, Listing, Metering, Unavailable, Failed> value;

  friend bool operator==(const MicrophonePhase&, const MicrophonePhase&) = default;
};

// The microphone list's reducer: plain data, owned by its screen's task.
class MicrophoneInputsModel {
 public:
  explicit MicrophoneInputsModel(MicrophoneInputsHost host) noexcept : host_(host) {}

  // Updates the model and lists what the screen must do, in order.
  std::vector<MicrophoneInputsEffect> reduce(MicrophoneInputsInput input);
  MicrophoneInputsState state() const;

  const MicrophonePhase& phase() const noexcept { return phase_; }
  std::uint64_t list_generation() const noexcept { return list_generation_; }
  std::uint64_t meter_generation() const noexcept { return meter_generation_; }

 private:
  struct Pending {
    MicrophoneResolution route;
    std::uint64_t generation = 0;
  };

  bool entered() const noexcept { return !std::holds_alternative<MicrophonePhase::Idle>(phase_.value); }
  // Ends the current or pending run: a newer meter generation, and the meter
  // stopped with its gate closed.
  void close(std::vector<MicrophoneInputsEffect>& effects);
  // A new listing generation, which also forgets the input that vanished.
  std::uint64_t request_list();
  void intent(const MicrophoneInputsIntent& intent, std::vector<MicrophoneInputsEffect>& effects);
  void routed(MicrophoneInputsInput::Listed listed, std::vector<MicrophoneInputsEffect>& effects);

  audio::microphone::MicrophoneInputList list_;
  MicrophonePick chosen_{MicrophonePick::systemDefault{}};
  std::optional<Pending> pending_;
  // An input that disconnected while metered: the next routing leaves it out.
  std::optional<audio::microphone::MicrophoneInputId> vanished_;
  MicrophonePhase phase_{MicrophonePhase::Idle{}};
  std::uint64_t list_generation_ = 0;
  std::uint64_t meter_generation_ = 0;
  MicrophoneInputsHost host_;
};

}  // namespace velunor::features::microphone
