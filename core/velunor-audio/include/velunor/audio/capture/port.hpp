#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "velunor/audio/capture/audio_capture_failure.hpp"
#include "velunor/audio/duration.hpp"
#include "velunor/audio/microphone/input.hpp"

namespace velunor::audio::capture {

class CaptureSink;

// Handed to the shell with a request to close the microphone: the shell
// signals it once the capture has drained.
class CaptureDrain {
 public:
  explicit CaptureDrain(std::shared_ptr<CaptureSink> sink) noexcept : sink_(std::move(sink)) {}
  void signal() const;
  const std::shared_ptr<CaptureSink>& sink() const noexcept { return sink_; }

 private:
  std::shared_ptr<CaptureSink> sink_;
};

// Port (implemented by the shell): the microphone. Its calls come while the
// controller's lock is held, so they must never call back into the
// controller synchronously; calling the sink is allowed.
class MicCapture {
 public:
  virtual ~MicCapture() = default;
  virtual std::string debug_form() const = 0;
  virtual std::expected<void, AudioCaptureFailure> prepare(const microphone::MicrophoneInputId& input) = 0;
  virtual bool is_prepared(const microphone::MicrophoneInputId& input) = 0;
  // Starts delivering the input's buffers to the sink.
  virtual std::expected<void, AudioCaptureFailure> open(const microphone::MicrophoneInputId& input,
                                                        std::shared_ptr<CaptureSink> sink) = 0;
  // Stops the microphone; with a drain, signals it once the capture drained.
  virtual void close(std::optional<CaptureDrain> drain) = 0;
};

// Port (implemented by the shell): the capture time base, shared with the
// first-frame times the shell gives with its buffers.
class CaptureClock {
 public:
  virtual ~CaptureClock() = default;
  virtual std::string debug_form() const = 0;
  virtual Duration now() = 0;
};

}  // namespace velunor::audio::capture
