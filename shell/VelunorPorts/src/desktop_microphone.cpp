#include "VelunorPorts/desktop_microphone.hpp"

#include <vector>

#include "VelunorPorts/capture_values.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorAgent::MicrophoneInputID;
using VelunorCore::AudioCaptureFailure;
using VelunorCore::MicrophoneInputFailure;

namespace {

AudioCaptureFailure chosenInputMissing() {
  return AudioCaptureFailure{
      AudioCaptureFailure::input{MicrophoneInputFailure{MicrophoneInputFailure::chosenInputMissing{}}}};
}

std::optional<AudioCaptureFailure> failureOf(const std::expected<void, AudioCaptureFailure>& outcome) {
  if (outcome) return std::nullopt;
  return outcome.error();
}

}  // namespace

void SinkPort::captured(std::vector<std::uint8_t> samples, std::int64_t frames, double sampleRate,
                        std::int64_t channels, bool nonInterleaved, std::optional<std::chrono::nanoseconds> presented) {
  std::optional<double> presentedSeconds;
  if (presented) presentedSeconds = seconds(*presented);
  sink_->captured(samples, clampedCount(frames), sampleRate, clampedCount(channels), nonInterleaved, presentedSeconds);
}

DesktopMicrophone::~DesktopMicrophone() {
  if (queue_->isMain()) return;
  queue_->post([microphone = std::move(microphone_)] {});
}

std::optional<AudioCaptureFailure> DesktopMicrophone::prepare(const std::string& input) {
  const auto id = MicrophoneInputID::checked(input);
  if (!id) return chosenInputMissing();
  return onMain(*queue_, [&] { return failureOf(microphone_->prepare(*id)); });
}

bool DesktopMicrophone::isPrepared(const std::string& input) {
  const auto id = MicrophoneInputID::checked(input);
  if (!id) return false;
  return onMain(*queue_, [&] { return microphone_->isPrepared(*id); });
}

std::optional<AudioCaptureFailure> DesktopMicrophone::openInput(const std::string& input,
                                                                const std::shared_ptr<VelunorCore::CaptureSink>& sink) {
  const auto id = MicrophoneInputID::checked(input);
  if (!id) return chosenInputMissing();
  return onMain(*queue_, [&] { return failureOf(microphone_->open(*id, std::make_shared<SinkPort>(sink))); });
}

void DesktopMicrophone::close(const std::optional<std::shared_ptr<VelunorCore::CaptureDrain>>& drained) {
  onMain(*queue_, [&] {
    if (!drained || !*drained) {
      microphone_->close();
      return;
    }
    microphone_->close([drain = *drained] { drain->signal(); });
  });
}

}  // namespace VelunorPorts
