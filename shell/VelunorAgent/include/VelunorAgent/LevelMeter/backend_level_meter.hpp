#pragma once

#include <expected>
#include <memory>

#include "VelunorAgent/Capture/audio_capture_backend.hpp"
#include "VelunorAgent/LevelMeter/input_level_meter.hpp"
#include "VelunorAgent/LevelMeter/port_level_sink.hpp"

namespace VelunorAgent {

// The live input level over a capture backend of its own: each buffer
// reduced to one level, the capture's failure ending the metering. Main
// thread.
class BackendLevelMeter final : public InputLevelMeter {
 public:
  explicit BackendLevelMeter(std::unique_ptr<AudioCaptureBackend> backend) : backend_(std::move(backend)) {}
  ~BackendLevelMeter() override { close(); }

  // Replaces any earlier metering.
  std::expected<void, VelunorCore::MicrophoneInputFailure> open(const MicrophoneInputID& input,
                                                                std::shared_ptr<PortLevelSink> sink) override;
  void close() override { backend_->close(); }

 private:
  std::unique_ptr<AudioCaptureBackend> backend_;
};

}  // namespace VelunorAgent
