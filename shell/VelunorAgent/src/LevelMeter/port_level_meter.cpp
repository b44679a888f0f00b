#include "VelunorAgent/LevelMeter/port_level_meter.hpp"

#include "VelunorAgent/LevelMeter/capture_samples.hpp"

namespace VelunorAgent {

namespace {

// Reduces each buffer of one opening to its level, on the samples queue.
class SampleReducer {
 public:
  explicit SampleReducer(std::shared_ptr<PortLevelSink> sink) : sink_(std::move(sink)) {}

  void reduce(const VelunorPlatform::SampleBuffer& buffer) const {
    const auto format = buffer.streamDescription();
    if (!format) return;
    const auto list = buffer.audioBufferList();
    if (!list) return;
    sink_->buffer(CaptureSamples::rms(*list, *format), buffer.sampleCount(), format->sampleRate);
  }

 private:
  std::shared_ptr<PortLevelSink> sink_;
};

}  // namespace

PortLevelMeter::PortLevelMeter(VelunorPlatform::MainQueue& queue, VelunorPlatform::CaptureDevices& devices)
    : session_(queue, devices, "velunor.microphone.level-meter") {}

std::expected<void, VelunorCore::MicrophoneInputFailure> PortLevelMeter::open(const MicrophoneInputID& input,
                                                                              std::shared_ptr<PortLevelSink> sink) {
  auto reducer = std::make_shared<SampleReducer>(sink);
  if (auto configured = session_.configure(input); !configured) return configured;
  return session_.run([reducer](const VelunorPlatform::SampleBuffer& buffer) { reducer->reduce(buffer); },
                      [sink](const VelunorCore::MicrophoneInputFailure& failure) { sink->end(failure); });
}

}  // namespace VelunorAgent
