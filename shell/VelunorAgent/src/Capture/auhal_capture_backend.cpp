#include "VelunorAgent/Capture/auhal_capture_backend.hpp"

#include "VelunorAgent/Capture/capture_status.hpp"

namespace VelunorAgent {

AUHALCaptureBackend::AUHALCaptureBackend(VelunorPlatform::MainQueue& queue, VelunorPlatform::AudioHardware& hardware)
    : hardware_(&hardware), control_(queue, "velunor.microphone.capture.control") {}

AUHALCaptureBackend::~AUHALCaptureBackend() { close(); }

std::expected<void, AudioCaptureFailure> AUHALCaptureBackend::prepare(const MicrophoneInputID& input) {
  disposePrepared();
  auto made = AUHALInput::make(*hardware_, input);
  if (!made) return std::unexpected(made.error());
  prepared_ = std::move(*made);
  return {};
}

bool AUHALCaptureBackend::isPrepared(const MicrophoneInputID& input) const {
  return prepared_ && prepared_->input() == input;
}

std::expected<void, AudioCaptureFailure> AUHALCaptureBackend::open(const MicrophoneInputID& input,
                                                                   std::shared_ptr<AudioCaptureSink> sink) {
  std::shared_ptr<AUHALInput> taken;
  if (prepared_ && prepared_->input() == input && prepared_->isCurrent()) {
    taken = std::move(prepared_);
    // A second unit must not keep running with the old sink.
    closeRunning({});
  } else {
    close();
    auto made = AUHALInput::make(*hardware_, input);
    if (!made) return std::unexpected(made.error());
    taken = std::move(*made);
  }
  taken->attach(sink);
  running_ = taken;
  control_.async([taken = std::move(taken), sink = std::move(sink)] {
    const auto status = taken->start();
    if (!status) {
      sink->failed(
          inputFailure({MicrophoneInputFailure::captureFailed{VelunorPlatform::AudioStatus::unitUninitialized}}));
    } else if (auto failure = captureFailure(*status)) {
      sink->failed(*failure);
    } else {
      sink->running();
    }
  });
  return {};
}

void AUHALCaptureBackend::close(CloseCompletion then) {
  disposePrepared();
  closeRunning(std::move(then));
}

void AUHALCaptureBackend::disposePrepared() {
  if (!prepared_) return;
  control_.async([input = std::move(prepared_)] { input->dispose(); });
  prepared_ = nullptr;
}

void AUHALCaptureBackend::closeRunning(CloseCompletion then) {
  if (!running_) {
    if (then) control_.async(std::move(then));
    return;
  }
  auto input = std::move(running_);
  running_ = nullptr;
  input->unlisten(/*detachSink=*/!then);
  control_.async([input = std::move(input), then = std::move(then)]() mutable {
    input->stop();
    input->detachSink();
    if (then) then();
    input->dispose();
  });
}

}  // namespace VelunorAgent
