#pragma once

#include <expected>
#include <memory>

#include "VelunorAgent/LevelMeter/capture_session.hpp"
#include "VelunorAgent/LevelMeter/input_level_meter.hpp"
#include "VelunorAgent/LevelMeter/port_level_sink.hpp"

namespace VelunorAgent {

// The live input level behind the microphone pickers: a capture session of
// its own on the chosen device, each buffer reduced to one level. Main
// thread.
class PortLevelMeter final : public InputLevelMeter {
 public:
  PortLevelMeter(VelunorPlatform::MainQueue& queue, VelunorPlatform::CaptureDevices& devices);

  // Replaces any earlier metering.
  std::expected<void, VelunorCore::MicrophoneInputFailure> open(const MicrophoneInputID& input,
                                                                std::shared_ptr<PortLevelSink> sink) override;
  void close() override { session_.close(); }

 private:
  CaptureSession session_;
};

}  // namespace VelunorAgent
