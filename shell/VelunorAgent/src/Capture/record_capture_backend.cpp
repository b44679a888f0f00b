#include "VelunorAgent/Capture/record_capture_backend.hpp"

#include <mutex>

#include "VelunorAgent/Capture/capture_failure.hpp"
#include "VelunorAgent/Capture/native_pcm.hpp"

namespace VelunorAgent {

// One opening's stream as the capture's sink sees it. The lock is held for
// each call into the sink, so a sink detached under it hears nothing more,
// not even from a call in progress; a failure detaches it, so the sink
// hears one ending at most, and nothing after it.
class RecordedCapture final : public VelunorPlatform::RecordSink {
 public:
  explicit RecordedCapture(std::shared_ptr<AudioCaptureSink> sink) : sink_(std::move(sink)) {}

  void started(const VelunorPlatform::RecordFormat& format) override {
    std::lock_guard hold(lock_);
    if (!sink_) return;
    const auto taken =
        format.channels >= 0 && format.channels <= 8
            ? captureFormat(static_cast<double>(format.rate), static_cast<std::uint32_t>(format.channels))
            : std::nullopt;
    if (!taken) return failLocked(unsupportedFormat());
    format_ = *taken;
    sink_->running();
  }

  void frames(const VelunorPlatform::RecordedFrames& frames) override {
    std::lock_guard hold(lock_);
    if (!sink_ || !format_) return;
    const std::span<const float> views[1]{frames.samples};
    const auto buffer = NativePCMBuffer::make(*format_, frames.frames, views);
    if (!buffer) return failLocked(unsupportedFormat());
    sink_->captured(*buffer, frames.presented);
  }

  void ended(const VelunorPlatform::RecordEnding& ending) override {
    std::lock_guard hold(lock_);
    if (sink_) failLocked(captureFailure(ending));
  }

  void detach() {
    std::shared_ptr<AudioCaptureSink> detached;
    std::lock_guard hold(lock_);
    detached = std::move(sink_);
  }

 private:
  void failLocked(const AudioCaptureFailure& failure) {
    const auto sink = std::move(sink_);
    sink->failed(failure);
  }

  std::mutex lock_;
  std::shared_ptr<AudioCaptureSink> sink_;
  std::optional<NativePCMFormat> format_;
};

RecordCaptureBackend::RecordCaptureBackend(VelunorPlatform::MainQueue& queue, VelunorPlatform::SoundRecorder& recorder)
    : recorder_(&recorder), control_(queue, "velunor.microphone.capture.control") {}

RecordCaptureBackend::~RecordCaptureBackend() { close(); }

std::expected<void, AudioCaptureFailure> RecordCaptureBackend::open(const MicrophoneInputID& input,
                                                                    std::shared_ptr<AudioCaptureSink> sink) {
  close();
  auto capture = std::make_shared<RecordedCapture>(std::move(sink));
  auto stream = recorder_->record(input.rawValue(), capture);
  if (!stream) return std::unexpected(captureFailure(stream.error()));
  running_ = std::move(capture);
  stream_ = std::move(*stream);
  return {};
}

void RecordCaptureBackend::close(CloseCompletion then) {
  // A finished capture still draining is ended now, so that the next
  // opening's stream starts after it stopped; its completion still runs.
  if (draining_) {
    draining_->stop();
    draining_ = nullptr;
  }
  if (!running_) {
    if (then) control_.async(std::move(then));
    return;
  }
  const auto capture = std::move(running_);
  running_ = nullptr;
  if (!then) {
    // Stopped here; the stop waits for a call into the sink in progress
    // and no more follow.
    stream_->stop();
    stream_ = nullptr;
    capture->detach();
    return;
  }
  // A close that waits for the capture's end hands on what the source
  // recorded until now before it completes.
  draining_ = std::move(stream_);
  draining_->finish([capture, then = std::move(then), control = &control_]() mutable {
    capture->detach();
    control->async(std::move(then));
  });
}

}  // namespace VelunorAgent
