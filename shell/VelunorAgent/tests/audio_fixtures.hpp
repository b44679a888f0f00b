#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Capture/audio_capture_sink.hpp"
#include "VelunorAgent/LevelMeter/port_level_sink.hpp"
#include "VelunorAgent/Microphone/microphone_input_id.hpp"
#include "VelunorPlatform/Simulated/audio_system.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"

namespace VelunorAgent::testing {

inline MicrophoneInputID inputID(std::string_view text) { return *MicrophoneInputID::checked(text); }

inline MicrophoneInputFailure disconnectedFailure() { return {MicrophoneInputFailure::inputDisconnected{}}; }
inline MicrophoneInputFailure unavailableFailure() { return {MicrophoneInputFailure::inputUnavailable{}}; }
inline AudioCaptureFailure asInput(MicrophoneInputFailure failure) {
  return AudioCaptureFailure{AudioCaptureFailure::input{std::move(failure)}};
}
inline AudioCaptureFailure badFormat() { return AudioCaptureFailure{AudioCaptureFailure::unsupportedFormat{}}; }

// Waits on what other threads record: every wait is for an event the test
// caused, never for time.
class Recorder {
 protected:
  template <typename Predicate>
  void waitFor(Predicate done) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, done);
  }
  template <typename Change>
  void change(Change apply) {
    {
      std::lock_guard lock(mutex_);
      apply();
    }
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
};

// The core's capture sink, recording every call in order. A mark is the
// test's own entry in the same order.
class RecordingCaptureSink final : public AudioCaptureSink, public Recorder {
 public:
  struct Captured {
    // Every view's samples in turn.
    std::vector<float> samples;
    std::int64_t frames;
    double sampleRate;
    std::int64_t channels;
    bool nonInterleaved;
    std::optional<std::chrono::nanoseconds> presented;
  };

  void captured(const NativePCMBuffer& buffer, std::optional<std::chrono::nanoseconds> presented) override {
    std::vector<float> samples;
    for (const auto& view : buffer.buffers()) samples.insert(samples.end(), view.begin(), view.end());
    const auto& format = buffer.format();
    change([&] {
      captures_.push_back({std::move(samples), buffer.frames(), static_cast<double>(format.sampleRate), format.channels,
                           format.nonInterleaved, presented});
      order_.push_back("captured");
    });
  }
  void running() override {
    change([&] {
      ++running_;
      order_.push_back("running");
    });
  }
  void failed(const AudioCaptureFailure& failure) override {
    change([&] {
      failures_.push_back(failure);
      order_.push_back("failed");
    });
  }
  void mark(std::string entry) {
    change([&] { order_.push_back(std::move(entry)); });
  }

  // Until the start was reported, either way.
  void waitForStart() {
    waitFor([&] { return running_ > 0 || !failures_.empty(); });
  }
  void waitForFailures(std::size_t count) {
    waitFor([&] { return failures_.size() >= count; });
  }

  std::vector<Captured> captures() const {
    std::lock_guard lock(mutex_);
    return captures_;
  }
  std::vector<AudioCaptureFailure> failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }
  std::vector<std::string> order() const {
    std::lock_guard lock(mutex_);
    return order_;
  }
  int runningCount() const {
    std::lock_guard lock(mutex_);
    return running_;
  }

 private:
  std::vector<Captured> captures_;
  std::vector<AudioCaptureFailure> failures_;
  std::vector<std::string> order_;
  int running_ = 0;
};

class RecordingLevelSink final : public PortLevelSink, public Recorder {
 public:
  struct Level {
    float rms;
    std::int64_t frames;
    double sampleRate;
  };
  void buffer(float rms, std::int64_t frames, double sampleRate) override {
    change([&] { levels_.push_back({rms, frames, sampleRate}); });
  }
  void end(const MicrophoneInputFailure& failure) override {
    change([&] { ends_.push_back(failure); });
  }
  void waitForLevels(std::size_t count) {
    waitFor([&] { return levels_.size() >= count; });
  }
  void waitForEnds(std::size_t count) {
    waitFor([&] { return ends_.size() >= count; });
  }
  std::vector<Level> levels() const {
    std::lock_guard lock(mutex_);
    return levels_;
  }
  std::vector<MicrophoneInputFailure> ends() const {
    std::lock_guard lock(mutex_);
    return ends_;
  }

 private:
  std::vector<Level> levels_;
  std::vector<MicrophoneInputFailure> ends_;
};

}  // namespace VelunorAgent::testing
