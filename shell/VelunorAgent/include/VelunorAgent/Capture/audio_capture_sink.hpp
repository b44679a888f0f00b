#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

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

// The core's capture sink as the microphone port sees it: each buffer as
// little-endian bytes with its format.
class PortCaptureSink {
 public:
  virtual ~PortCaptureSink() = default;
  virtual void captured(std::vector<std::uint8_t> samples, std::int64_t frames, double sampleRate,
                        std::int64_t channels, bool nonInterleaved,
                        std::optional<std::chrono::nanoseconds> presented) = 0;
  virtual void running() = 0;
  virtual void failed(const AudioCaptureFailure& failure) = 0;
};

}  // namespace VelunorAgent
