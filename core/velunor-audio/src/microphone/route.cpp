#include "velunor/audio/microphone/route.hpp"

#include <algorithm>

namespace velunor::audio::microphone {

std::expected<MicrophoneResolution, MicrophoneInputFailure> MicrophoneRoute::resolve(
    const std::optional<MicrophoneInputId>& chosen, const MicrophoneInputList& list, bool allow_fallback) {
  const auto& inputs = list.inputs();
  const MicrophoneInput* system_default = list.system_default() ? list.input(*list.system_default()) : nullptr;
  if (chosen) {
    if (const MicrophoneInput* input = list.input(*chosen)) {
      return MicrophoneResolution{*input, MicrophoneSource::Chosen};
    }
    if (!allow_fallback) {
      return std::unexpected(MicrophoneInputFailure{MicrophoneInputFailure::ChosenInputMissing{}});
    }
  }
  if (inputs.empty()) {
    return std::unexpected(MicrophoneInputFailure{MicrophoneInputFailure::NoInputChosen{}});
  }
  if (!chosen) {
    return MicrophoneResolution{system_default ? *system_default : inputs.front(), MicrophoneSource::SystemDefault};
  }
  const auto built_in =
      std::find_if(inputs.begin(), inputs.end(), [](const MicrophoneInput& input) { return input.is_built_in; });
  const MicrophoneInput& fallback =
      built_in != inputs.end() ? *built_in : (system_default ? *system_default : inputs.front());
  return MicrophoneResolution{fallback, MicrophoneSource::Fallback};
}

}  // namespace velunor::audio::microphone
