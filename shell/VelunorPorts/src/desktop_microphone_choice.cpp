#include "VelunorPorts/desktop_microphone_choice.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorAgent::MicrophoneInputID;

std::optional<std::string> DesktopMicrophoneChoice::chosenInput() {
  return onMain(*queue_, [&]() -> std::optional<std::string> {
    const auto input = preferences_->microphoneInput();
    if (!input) return std::nullopt;
    return input->rawValue();
  });
}

bool DesktopMicrophoneChoice::switchBack() {
  return onMain(*queue_, [&] { return preferences_->microphoneFallback(); });
}

void DesktopMicrophoneChoice::choose(const std::optional<std::string>& input) {
  std::optional<MicrophoneInputID> id;
  if (input) id = MicrophoneInputID::checked(*input);
  onMain(*queue_, [&] { preferences_->setMicrophoneInput(id); });
}

}  // namespace VelunorPorts
