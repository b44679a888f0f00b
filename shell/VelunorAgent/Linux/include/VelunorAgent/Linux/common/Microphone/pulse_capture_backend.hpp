#pragma once

#include <memory>

#include "VelunorAgent/Capture/audio_capture_backend.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"

namespace VelunorAgent::Linux {

class PulseCapture;

// The capture over a sound server's record stream: the chosen source at its
// own rate and channel count, as 32-bit float samples in buffers of about
// 10 ms, handed to the sink on the server connection's thread. At most one
// capture runs; its operations belong to the main thread and return
// without waiting for the server. A source that goes away, or a server that
// stops, ends the capture as a disconnected input.
class PulseCaptureBackend final : public AudioCaptureBackend {
 public:
  static constexpr int bufferMilliseconds = 10;

  explicit PulseCaptureBackend(PulseServer& server);
  ~PulseCaptureBackend() override;

  // A capture still running is closed first.
  std::expected<void, AudioCaptureFailure> open(const MicrophoneInputID& input,
                                                std::shared_ptr<AudioCaptureSink> sink) override;
  // No buffer reaches the sink once close returns; the completion runs on
  // the main queue after that.
  void close(CloseCompletion then = {}) override;

 private:
  PulseServer* server_;
  std::shared_ptr<PulseCapture> running_;
};

}  // namespace VelunorAgent::Linux
