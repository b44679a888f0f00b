#include "velunor/ffi/screens/microphone/microphone_bridges.hpp"

#include <utility>

#include "velunor/ffi/screens/microphone/level_sink.hpp"

namespace velunor::ffi::screens {

std::expected<void, audio::microphone::MicrophoneInputFailure> MeterBridge::start(
    const audio::microphone::MicrophoneInputId& input, std::shared_ptr<audio::level::MeterInput> meter) {
  const std::shared_ptr<generated::LevelSink> sink = std::make_shared<LevelSink>(std::move(meter));
  if (auto failure = shell_->start(input.value, sink)) return std::unexpected(std::move(*failure));
  return {};
}

std::optional<audio::microphone::MicrophoneInputId> ChoiceBridge::chosen() {
  const auto answer = shell_->chosen_input();
  if (!answer) return std::nullopt;
  return audio::microphone::MicrophoneInputId::checked(*answer);
}

void ChoiceBridge::choose(std::optional<audio::microphone::MicrophoneInputId> input) {
  std::optional<std::string> id;
  if (input) id = std::move(input->value);
  shell_->choose(id);
}

}  // namespace velunor::ffi::screens
