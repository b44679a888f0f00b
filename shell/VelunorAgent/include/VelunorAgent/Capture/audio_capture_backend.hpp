#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "VelunorAgent/Capture/audio_capture_sink.hpp"
#include "VelunorAgent/Microphone/microphone_input_id.hpp"

namespace VelunorAgent {

// A close's completion; an empty one is no completion.
using CloseCompletion = std::move_only_function<void()>;

// Where a capture's samples come from: open a device for a sink, close it.
class AudioCaptureBackend {
 public:
  virtual ~AudioCaptureBackend() = default;
  // Start failures arrive through the sink; open returns before the start.
  virtual std::expected<void, AudioCaptureFailure> open(const MicrophoneInputID& input,
                                                        std::shared_ptr<AudioCaptureSink> sink) = 0;
  virtual void close(CloseCompletion then = {}) = 0;
  // Makes the input ready ahead of use where the desktop has such a step;
  // where a capture starts at once there is nothing to make.
  virtual std::expected<void, AudioCaptureFailure> prepare(const MicrophoneInputID&) { return {}; }
  virtual bool isPrepared(const MicrophoneInputID&) const { return false; }
};

}  // namespace VelunorAgent
