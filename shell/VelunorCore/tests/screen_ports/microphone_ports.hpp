#pragma once

// The shell's microphone picker ports of the test tree that answer more
// than the screen ports' fixed ones: a level meter that feeds its run's
// sink from a thread of its own, and a permission port that keeps each
// access request's reply for the test to answer.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "ports/target_ports.hpp"
#include "screen_ports/settings_ports.hpp"

namespace VelunorCore::testing {

// Starts every run ("meter.start <input>", "meter.stop" in the log) and
// keeps the run's sink until it stops.
class FeedingLevelMeter final : public LevelMeter {
 public:
  struct Buffer {
    float rms;
    std::uint32_t frames;
    double sampleRate;
  };

  explicit FeedingLevelMeter(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  std::optional<MicrophoneInputFailure> start(const std::string& input,
                                              const std::shared_ptr<LevelSink>& meter) override;
  void stop() override;

  // Hands the buffers to the current run's sink from a thread of the
  // meter's own, as a capture's sample queue does, and returns once they
  // were handed; false when no run is current.
  bool feed(const std::vector<Buffer>& buffers);
  // The current run's sink, or nullptr.
  std::shared_ptr<LevelSink> sink() const;

 private:
  std::shared_ptr<CallLog> log_;
  mutable std::mutex mutex_;
  std::shared_ptr<LevelSink> sink_;
};

// Answers its status, and keeps every request's reply ("permission.request"
// in the log, once kept).
class AskedPermission final : public MicrophonePermission {
 public:
  explicit AskedPermission(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  MicrophoneAuthorization status() override { return answer.load(); }
  void request(const std::shared_ptr<MicrophoneRequestReply>& reply) override {
    replies.keep(reply);
    log_->add("permission.request");
  }

  std::atomic<MicrophoneAuthorization> answer{MicrophoneAuthorization::notDetermined};
  Kept<MicrophoneRequestReply> replies;

 private:
  std::shared_ptr<CallLog> log_;
};

}  // namespace VelunorCore::testing
