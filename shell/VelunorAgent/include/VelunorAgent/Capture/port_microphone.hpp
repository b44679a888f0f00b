#pragma once

#include <expected>
#include <memory>

#include "VelunorAgent/Capture/audio_capture_sink.hpp"
#include "VelunorAgent/Capture/record_capture_backend.hpp"
#include "VelunorAgent/Microphone/microphone_input_id.hpp"

namespace VelunorAgent {

// The dictation's microphone as the core's port uses it: prepare ahead of
// use, open when a capture begins, close when it ends. Main thread.
class PortMicrophone {
 public:
  // Over the sound server's record streams.
  PortMicrophone(VelunorPlatform::MainQueue& queue, VelunorPlatform::SoundRecorder& recorder)
      : backend_(std::make_unique<RecordCaptureBackend>(queue, recorder)) {}
  explicit PortMicrophone(std::unique_ptr<AudioCaptureBackend> backend) : backend_(std::move(backend)) {}

  std::expected<void, AudioCaptureFailure> prepare(const MicrophoneInputID& input) { return backend_->prepare(input); }
  // Whether an input for that UID is prepared; not whether it is current.
  bool isPrepared(const MicrophoneInputID& input) const { return backend_->isPrepared(input); }
  std::expected<void, AudioCaptureFailure> open(const MicrophoneInputID& input,
                                                std::shared_ptr<AudioCaptureSink> sink) {
    return backend_->open(input, std::move(sink));
  }
  void close(CloseCompletion then = {}) { backend_->close(std::move(then)); }

 private:
  std::unique_ptr<AudioCaptureBackend> backend_;
};

}  // namespace VelunorAgent
