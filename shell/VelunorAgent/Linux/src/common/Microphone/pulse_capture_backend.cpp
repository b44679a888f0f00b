#include "VelunorAgent/Linux/common/Microphone/pulse_capture_backend.hpp"

#include "common/Microphone/pulse_capture.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorAgent::Linux {

PulseCaptureBackend::PulseCaptureBackend(PulseServer& server) : server_(&server) {}

PulseCaptureBackend::~PulseCaptureBackend() { close(); }

std::expected<void, AudioCaptureFailure> PulseCaptureBackend::open(const MicrophoneInputID& input,
                                                                   std::shared_ptr<AudioCaptureSink> sink) {
  close();
  auto capture = std::make_shared<PulseCapture>(server_->client(), input, std::move(sink),
                                                PulseServer::startLimitMilliseconds, bufferMilliseconds);
  {
    PulseClient::Lock lock(*capture->client());
    capture->start();
  }
  running_ = std::move(capture);
  return {};
}

void PulseCaptureBackend::close(CloseCompletion then) {
  if (running_) {
    auto capture = std::move(running_);
    running_ = nullptr;
    PulseClient::Lock lock(*capture->client());
    capture->stop();
  }
  if (then) server_->queue().post(std::move(then));
}

}  // namespace VelunorAgent::Linux
