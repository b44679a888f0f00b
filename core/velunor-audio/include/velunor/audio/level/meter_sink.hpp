#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "velunor/audio/level/meter_event.hpp"
#include "velunor/audio/watch_sender.hpp"

namespace velunor::audio::level {

// The sending end of the level channel the screens read; its value starts as none.
using LevelSender = WatchSender<std::optional<MicrophoneMeterEvent>>;

// Publishes levels into the level channel until it ends or is closed.
class MeterSink {
 public:
  explicit MeterSink(std::shared_ptr<LevelSender> sender) noexcept : sender_(std::move(sender)) {}

  // Publishes Level(value), waking every receiver; nothing once ended or closed.
  void level(float value);
  // Publishes Ended(failure) once; nothing once ended or closed.
  void end(const microphone::MicrophoneInputFailure& failure);
  // Resets the channel to none without waking anyone; later calls publish nothing.
  void close();

 private:
  std::shared_ptr<LevelSender> sender_;
  std::mutex mutex_;
  bool closed_ = false;
  bool ended_ = false;
};

}  // namespace velunor::audio::level
