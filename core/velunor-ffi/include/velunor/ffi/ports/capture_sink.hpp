#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "velunor/audio/capture/audio_capture_failure.hpp"
#include "velunor/audio/capture/port.hpp"

namespace velunor::ffi::ports {

// The boundary's face of one capture run's sink, handed to the shell with
// each open. `captured` runs on the shell's real-time audio thread: it hands
// the buffer's samples to the pipeline as they came, waiting for nothing but
// the pipeline sink's own lock. A buffer that cannot be read as the format
// it claims is reported to the pipeline as unsupportedFormat, never to the
// shell. Calls after the run ended are the pipeline sink's to drop.
class CaptureSink {
 public:
  explicit CaptureSink(std::shared_ptr<audio::capture::CaptureSink> sink) noexcept : sink_(std::move(sink)) {}

  // `samples`: interleaved frames, or each channel's frames in turn.
  // `presented`: seconds on the capture clock; one that is no time counts as
  // unknown.
  void captured(std::vector<float> samples, std::uint32_t frames, double sample_rate, std::uint32_t channels,
                bool non_interleaved, const std::optional<double>& presented);
  void running();
  void failed(const audio::capture::AudioCaptureFailure& failure);

 private:
  std::shared_ptr<audio::capture::CaptureSink> sink_;
};

// Handed to the shell with a close: the shell signals it once its capture
// has drained.
class CaptureDrain {
 public:
  explicit CaptureDrain(audio::capture::CaptureDrain drain) noexcept : drain_(std::move(drain)) {}
  void signal() { drain_.signal(); }

 private:
  audio::capture::CaptureDrain drain_;
};

}  // namespace velunor::ffi::ports
