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

void SinkPort::captured(const VelunorAgent::NativePCMBuffer& buffer,
                        std::optional<std::chrono::nanoseconds> presented) {
  std::size_t count = 0;
  for (const auto& view : buffer.buffers()) count += view.size();
  std::vector<float> samples;
  samples.reserve(count);
  for (const auto& view : buffer.buffers()) samples.insert(samples.end(), view.begin(), view.end());
  std::optional<double> presentedSeconds;
  if (presented) presentedSeconds = seconds(*presented);
  const auto& format = buffer.format();
  sink_->captured(samples, clampedCount(buffer.frames()), static_cast<double>(format.sampleRate),
                  clampedCount(format.channels), format.nonInterleaved, presentedSeconds);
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
