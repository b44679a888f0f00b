#include "VelunorPorts/mac_microphone_choice.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorAgent::MicrophoneInputID;

std::optional<std::string> MacMicrophoneChoice::chosenInput() {
  return onMain(*queue_, [&]() -> std::optional<std::string> {
    const auto input = preferences_->microphoneInput();
    if (!input) return std::nullopt;
    return input->rawValue();
  });
}

bool MacMicrophoneChoice::switchBack() {
  return onMain(*queue_, [&] { return preferences_->microphoneFallback(); });
}

void MacMicrophoneChoice::choose(const std::optional<std::string>& input) {
  std::optional<MicrophoneInputID> id;
  if (input) id = MicrophoneInputID::checked(*input);
  onMain(*queue_, [&] { preferences_->setMicrophoneInput(id); });
}

}  // namespace VelunorPorts
