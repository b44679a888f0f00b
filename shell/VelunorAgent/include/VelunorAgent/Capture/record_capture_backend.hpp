#pragma once

#include <expected>
#include <memory>

#include "VelunorAgent/Capture/audio_capture_backend.hpp"
#include "VelunorAgent/Capture/audio_capture_sink.hpp"
#include "VelunorAgent/Microphone/microphone_input_id.hpp"
#include "VelunorPlatform/Audio/record_stream.hpp"
#include "VelunorPlatform/Threads/serial_queue.hpp"

namespace VelunorAgent {

class RecordedCapture;

// The capture over the sound server's record streams: the chosen source at
// its own rate and channel count, 1 to 8 channels at a whole rate of 8000
// to 192000 Hz, as interleaved 32-bit floats; the stream's first ending is
// the capture's one failure, and nothing reaches the sink after it. At most
// one capture runs. Its operations and fields belong to the main thread,
// where streams are started and stopped in the order asked; close
// completions run on the serial control queue, in submission order.
class RecordCaptureBackend final : public AudioCaptureBackend {
 public:
  RecordCaptureBackend(VelunorPlatform::MainQueue& queue, VelunorPlatform::SoundRecorder& recorder);
  ~RecordCaptureBackend() override;

  // A capture still running is closed first. A source the platform knows
  // to be missing fails here; every later outcome reaches the sink.
  std::expected<void, AudioCaptureFailure> open(const MicrophoneInputID& input,
                                                std::shared_ptr<AudioCaptureSink> sink) override;
  // Without a completion, nothing reaches the sink once close returns.
  // With one, what the source recorded until the close still reaches the
  // sink; the completion then runs on the control queue, after the stream
  // stopped and the sink was detached. An open or another close ends a
  // capture still handing that on at once, and its completion runs.
  void close(CloseCompletion then = {}) override;

 private:
  VelunorPlatform::SoundRecorder* recorder_;
  VelunorPlatform::SerialQueue control_;
  std::shared_ptr<RecordedCapture> running_;
  std::unique_ptr<VelunorPlatform::RecordStream> stream_;
  // A closed capture's stream while it hands on what was recorded.
  std::unique_ptr<VelunorPlatform::RecordStream> draining_;
};

}  // namespace VelunorAgent
