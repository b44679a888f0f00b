#include "VelunorAgent/Linux/common/Microphone/pulse_recorder.hpp"

#include <chrono>

#include "common/Microphone/pulse_capture.hpp"

namespace VelunorAgent::Linux {

namespace {

// A started capture while its owner keeps it.
class PulseRecordStream final : public VelunorPlatform::RecordStream {
 public:
  explicit PulseRecordStream(std::shared_ptr<PulseCapture> capture) : capture_(std::move(capture)) {}
  ~PulseRecordStream() override { stop(); }

  void stop() override {
    if (!capture_) return;
    const auto capture = std::move(capture_);
    PulseClient::Lock lock(*capture->client());
    capture->stop();
  }
  // The capture is kept, so that a stop ends a drain still under way.
  void finish(Drained drained) override {
    if (!capture_) return drained();
    PulseClient::Lock lock(*capture_->client());
    capture_->finish(std::move(drained));
  }

 private:
  std::shared_ptr<PulseCapture> capture_;
};

}  // namespace

std::expected<std::unique_ptr<VelunorPlatform::RecordStream>, VelunorPlatform::RecordEnding> PulseRecorder::record(
    const std::string& source, std::shared_ptr<VelunorPlatform::RecordSink> sink) {
  auto capture =
      std::make_shared<PulseCapture>(server_->client(), source, std::move(sink), PulseServer::startLimitMilliseconds,
                                     bufferMilliseconds, drainLimitMilliseconds);
  {
    PulseClient::Lock lock(*capture->client());
    capture->start();
  }
  return std::make_unique<PulseRecordStream>(std::move(capture));
}

std::chrono::nanoseconds PulseRecorder::now() const { return std::chrono::steady_clock::now().time_since_epoch(); }

}  // namespace VelunorAgent::Linux
