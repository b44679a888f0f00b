#include "VelunorAgent/Microphone/microphone_inputs.hpp"

#include <utility>
#include <vector>

namespace VelunorAgent {

SystemMicrophoneInputs::SystemMicrophoneInputs(VelunorPlatform::SoundSources& sources)
    : sources_(&sources), observation_(std::make_shared<InputObservation>()) {}

MicrophoneInputList SystemMicrophoneInputs::available() { return discover(*sources_); }

void SystemMicrophoneInputs::start(std::function<void()> handler) {
  if (observation_->watch) return;
  observation_->watch = sources_->watch(std::move(handler));
}

void SystemMicrophoneInputs::stop() {
  if (const auto watch = std::exchange(observation_->watch, std::nullopt)) sources_->unwatch(*watch);
}

MicrophoneInputList SystemMicrophoneInputs::discover(VelunorPlatform::SoundSources& sources) {
  std::vector<MicrophoneInput> inputs;
  for (auto& source : sources.sources()) {
    auto id = MicrophoneInputID::checked(source.name);
    if (!id) continue;
    inputs.push_back({std::move(*id), std::move(source.description), source.builtIn});
  }
  std::optional<MicrophoneInputID> systemDefault;
  if (const auto name = sources.defaultSource()) systemDefault = MicrophoneInputID::checked(*name);
  return MicrophoneInputList(std::move(inputs), std::move(systemDefault));
}

}  // namespace VelunorAgent
