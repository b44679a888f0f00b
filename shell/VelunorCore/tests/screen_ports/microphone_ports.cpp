#include "screen_ports/microphone_ports.hpp"

#include <thread>

namespace VelunorCore::testing {

std::optional<MicrophoneInputFailure> FeedingLevelMeter::start(const std::string& input,
                                                               const std::shared_ptr<LevelSink>& meter) {
  {
    std::lock_guard lock(mutex_);
    sink_ = meter;
  }
  log_->add("meter.start " + input);
  return std::nullopt;
}

void FeedingLevelMeter::stop() {
  std::shared_ptr<LevelSink> gone;
  {
    std::lock_guard lock(mutex_);
    gone.swap(sink_);
  }
  log_->add("meter.stop");
}

bool FeedingLevelMeter::feed(const std::vector<Buffer>& buffers) {
  const auto current = sink();
  if (!current) return false;
  std::thread samples([&] {
    for (const auto& buffer : buffers) current->buffer(buffer.rms, buffer.frames, buffer.sampleRate);
  });
  samples.join();
  return true;
}

std::shared_ptr<LevelSink> FeedingLevelMeter::sink() const {
  std::lock_guard lock(mutex_);
  return sink_;
}

}  // namespace VelunorCore::testing
