#pragma once

#include <chrono>
#include <optional>

#include "VelunorAgent/Capture/native_pcm.hpp"
#include "VelunorCore/generated/audio_values.hpp"

namespace VelunorAgent {

using VelunorCore::AudioCaptureFailure;
using VelunorCore::MicrophoneInputFailure;

// What the capture backend hands its samples to. `captured` runs on the
// device's I/O thread; `running` and `failed` where the event was found.
class AudioCaptureSink {
 public:
  virtual ~AudioCaptureSink() = default;
  // `presented`: the buffer's time since the host clock's origin, when the
  // device gave one.
  virtual void captured(const NativePCMBuffer& buffer, std::optional<std::chrono::nanoseconds> presented) = 0;
  virtual void running() = 0;
  virtual void failed(const AudioCaptureFailure& failure) = 0;
};

}  // namespace VelunorAgent
