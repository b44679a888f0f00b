#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "VelunorAgent/Capture/audio_capture_backend.hpp"
#include "VelunorAgent/Capture/audio_capture_sink.hpp"
#include "VelunorAgent/Capture/auhal_input.hpp"
#include "VelunorAgent/Microphone/microphone_input_id.hpp"
#include "VelunorPlatform/Audio/audio_hardware.hpp"
#include "VelunorPlatform/Threads/serial_queue.hpp"

namespace VelunorAgent {

// The capture over HAL output units: at most one prepared and one running
// input. Its operations and fields belong to one thread, the main thread;
// starting, stopping and disposing units and close completions run on the
// serial control queue, in submission order.
class AUHALCaptureBackend final : public AudioCaptureBackend {
 public:
  AUHALCaptureBackend(VelunorPlatform::MainQueue& queue, VelunorPlatform::AudioHardware& hardware);
  ~AUHALCaptureBackend() override;

  // Makes the input ahead of use, in place of the one prepared before,
  // which is disposed. A running capture is never touched.
  std::expected<void, AudioCaptureFailure> prepare(const MicrophoneInputID& input) override;
  bool isPrepared(const MicrophoneInputID& input) const override;

  // Takes the prepared input when it is for this UID and still current,
  // else makes one. A capture still running is closed first.
  std::expected<void, AudioCaptureFailure> open(const MicrophoneInputID& input,
                                                std::shared_ptr<AudioCaptureSink> sink) override;
  // Without a completion, no buffer reaches the sink once close returns.
  // The completion runs on the control queue, after the unit stopped and
  // the sink was detached.
  void close(CloseCompletion then = {}) override;

 private:
  void disposePrepared();
  void closeRunning(CloseCompletion then);

  VelunorPlatform::AudioHardware* hardware_;
  VelunorPlatform::SerialQueue control_;
  std::shared_ptr<AUHALInput> prepared_;
  std::shared_ptr<AUHALInput> running_;
};

}  // namespace VelunorAgent
