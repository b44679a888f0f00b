#include "VelunorAgent/LevelMeter/backend_level_meter.hpp"

#include <vector>

#include "VelunorAgent/LevelMeter/capture_samples.hpp"

namespace VelunorAgent {

namespace {

// What a failed capture means for the metering: its input's failure, or the
// failure of a capture whose format or buffers gave out.
VelunorCore::MicrophoneInputFailure meteringEnd(const AudioCaptureFailure& failure) {
  if (const auto* input = std::get_if<AudioCaptureFailure::input>(&failure.value)) return input->failure;
  return {VelunorCore::MicrophoneInputFailure::inputUnavailable{}};
}

// Reduces each buffer of one opening to its level, on the capture's thread.
class LevelReducer final : public AudioCaptureSink {
 public:
  explicit LevelReducer(std::shared_ptr<PortLevelSink> sink) : sink_(std::move(sink)) {}

  void captured(const NativePCMBuffer& buffer, std::optional<std::chrono::nanoseconds>) override {
    const auto& format = buffer.format();
    std::vector<VelunorPlatform::AudioBuffer> list;
    const auto channelsPerBuffer = static_cast<std::uint32_t>(format.nonInterleaved ? 1 : format.channels);
    for (const auto& view : buffer.buffers()) {
      list.push_back(
          {channelsPerBuffer, static_cast<std::uint32_t>(view.size_bytes()), const_cast<float*>(view.data())});
    }
    VelunorPlatform::AudioStreamDescription description;
    description.sampleRate = static_cast<double>(format.sampleRate);
    description.formatID = VelunorPlatform::AudioFormat::linearPCM;
    description.formatFlags = VelunorPlatform::AudioFormat::flagIsFloat | VelunorPlatform::AudioFormat::flagIsPacked;
    description.bytesPerFrame = description.bytesPerPacket = 4 * channelsPerBuffer;
    description.framesPerPacket = 1;
    description.channelsPerFrame = channelsPerBuffer;
    description.bitsPerChannel = 32;
    sink_->buffer(CaptureSamples::rms(list, description), buffer.frames(), description.sampleRate);
  }
  void running() override {}
  void failed(const AudioCaptureFailure& failure) override { sink_->end(meteringEnd(failure)); }

 private:
  std::shared_ptr<PortLevelSink> sink_;
};

}  // namespace

std::expected<void, VelunorCore::MicrophoneInputFailure> BackendLevelMeter::open(const MicrophoneInputID& input,
                                                                                 std::shared_ptr<PortLevelSink> sink) {
  auto opened = backend_->open(input, std::make_shared<LevelReducer>(std::move(sink)));
  if (!opened) return std::unexpected(meteringEnd(opened.error()));
  return {};
}

}  // namespace VelunorAgent
