#pragma once

#include <memory>

#include "VelunorAgent/Capture/audio_capture_sink.hpp"

namespace VelunorAgent {

// The backend's sink over the port's: a buffer becomes one `captured` call
// with its bytes; running and failures pass unchanged.
class PortSinkAdapter final : public AudioCaptureSink {
 public:
  explicit PortSinkAdapter(std::shared_ptr<PortCaptureSink> sink) : sink_(std::move(sink)) {}
  void captured(const NativePCMBuffer& buffer, std::optional<std::chrono::nanoseconds> presented) override;
  void running() override { sink_->running(); }
  void failed(const AudioCaptureFailure& failure) override { sink_->failed(failure); }

 private:
  std::shared_ptr<PortCaptureSink> sink_;
};

}  // namespace VelunorAgent
