#pragma once

#include <expected>
#include <memory>

#include "VelunorAgent/Capture/auhal_capture_backend.hpp"
#include "VelunorAgent/LevelMeter/port_level_sink.hpp"

namespace VelunorAgent {

// The live input level over a capture backend of its own, for a desktop
// whose microphones are streams of a sound server rather than capture
// sessions: each buffer reduced to one level, the capture's failure ending
// the metering. Main thread.
class BackendLevelMeter {
 public:
  explicit BackendLevelMeter(std::unique_ptr<AudioCaptureBackend> backend) : backend_(std::move(backend)) {}
  ~BackendLevelMeter() { close(); }

  // Replaces any earlier metering.
  std::expected<void, VelunorCore::MicrophoneInputFailure> open(const MicrophoneInputID& input,
                                                                std::shared_ptr<PortLevelSink> sink);
  // No level reaches the sink once close returns.
  void close() { backend_->close(); }

 private:
  std::unique_ptr<AudioCaptureBackend> backend_;
};

}  // namespace VelunorAgent
