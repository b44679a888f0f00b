#include "VelunorAgent/LevelMeter/backend_level_meter.hpp"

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
    sink_->buffer(CaptureSamples::rms(buffer), buffer.frames(), static_cast<double>(buffer.format().sampleRate));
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
