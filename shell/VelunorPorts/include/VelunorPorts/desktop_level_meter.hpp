#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/LevelMeter/input_level_meter.hpp"
#include "VelunorAgent/LevelMeter/port_level_sink.hpp"
#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The core's level sink behind the shell's meter, called on the meter's
// sample queue and forwarded at once.
class LevelSinkPort final : public VelunorAgent::PortLevelSink {
 public:
  explicit LevelSinkPort(std::shared_ptr<VelunorCore::LevelSink> sink) : sink_(std::move(sink)) {}

  void buffer(float rms, std::int64_t frames, double sampleRate) override;
  void end(const VelunorCore::MicrophoneInputFailure& failure) override { sink_->end(failure); }

 private:
  std::shared_ptr<VelunorCore::LevelSink> sink_;
};

// The live input level for the microphone settings, over the shell's meter.
// A text that is no input UID is a chosen input that is missing, answered
// without touching a device; the meter itself runs on the main thread, the
// calling core thread waiting.
class DesktopLevelMeter final : public VelunorCore::LevelMeter {
 public:
  DesktopLevelMeter(VelunorPlatform::MainQueue& queue, std::unique_ptr<VelunorAgent::InputLevelMeter> meter)
      : queue_(&queue), meter_(std::move(meter)) {}
  // Released by the core on its own threads: the meter is closed on the main
  // thread, which it belongs to.
  ~DesktopLevelMeter() override;
  DesktopLevelMeter(const DesktopLevelMeter&) = delete;
  DesktopLevelMeter& operator=(const DesktopLevelMeter&) = delete;

  std::optional<VelunorCore::MicrophoneInputFailure> start(
      const std::string& input, const std::shared_ptr<VelunorCore::LevelSink>& meter) override;
  void stop() override;

 private:
  VelunorPlatform::MainQueue* queue_;
  std::unique_ptr<VelunorAgent::InputLevelMeter> meter_;
};

}  // namespace VelunorPorts
