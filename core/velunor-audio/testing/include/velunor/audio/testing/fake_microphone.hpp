#pragma once

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "velunor/async/safety_limit.hpp"
#include "velunor/audio/capture/controller.hpp"
#include "velunor/audio/capture/port.hpp"
#include "velunor/audio/microphone/permission.hpp"
#include "velunor/audio/pcm/format.hpp"

// The shell's microphone permission, capture clock and microphone, held in
// memory for tests and the demonstration programs: the microphone feeds its sink from a thread of its own,
// as an audio callback would.
namespace velunor::audio::testing {

// `count` tenths of a second of a quiet tone at 16 kHz, mono, for a fake
// microphone to push.
inline std::vector<std::pair<pcm::PcmBuffer, std::optional<Duration>>> quiet_tone_tenths(int count) {
  std::vector<std::pair<pcm::PcmBuffer, std::optional<Duration>>> buffers;
  const auto format = pcm::PcmFormat::create(1, false, 16000).value();
  for (int i = 0; i < count; ++i) {
    std::vector<float> samples(1600);
    for (std::size_t s = 0; s < samples.size(); ++s) samples[s] = 0.1F * std::sin(static_cast<float>(s) / 8.0F);
    buffers.emplace_back(pcm::PcmBuffer::create(format, 1600, std::move(samples)).value(), std::nullopt);
  }
  return buffers;
}

class FakePermission final : public microphone::MicrophonePermission {
 public:
  std::string debug_form() const override { return "FakePermission"; }
  microphone::MicrophoneAuthorization status() override {
    const std::lock_guard lock(mutex_);
    return status_;
  }
  void set(microphone::MicrophoneAuthorization status) {
    const std::lock_guard lock(mutex_);
    status_ = status;
  }

 private:
  std::mutex mutex_;
  microphone::MicrophoneAuthorization status_ = microphone::MicrophoneAuthorization::Authorized;
};

class FakeCaptureClock final : public capture::CaptureClock {
 public:
  std::string debug_form() const override { return "FakeCaptureClock"; }
  Duration now() override {
    const std::lock_guard lock(mutex_);
    return now_;
  }
  void set(Duration now) {
    const std::lock_guard lock(mutex_);
    now_ = now;
  }

 private:
  std::mutex mutex_;
  Duration now_ = Duration::from_millis(1000);
};

// The shell's microphone: it keeps the sink it was opened with and feeds it
// from a thread of its own, as an audio callback would; it never calls the
// controller back.
class FakeMicrophone final : public capture::MicCapture {
 public:
  struct Close {
    bool with_drain;
  };

  std::string debug_form() const override { return "FakeMicrophone"; }
  std::expected<void, capture::AudioCaptureFailure> prepare(const microphone::MicrophoneInputId&) override {
    const std::lock_guard lock(mutex_);
    ++prepares_;
    prepared_ = true;
    return {};
  }
  bool is_prepared(const microphone::MicrophoneInputId&) override {
    const std::lock_guard lock(mutex_);
    return prepared_;
  }
  std::expected<void, capture::AudioCaptureFailure> open(const microphone::MicrophoneInputId&,
                                                         std::shared_ptr<capture::CaptureSink> sink) override {
    const std::lock_guard lock(mutex_);
    if (refuse_) return std::unexpected(*refuse_);
    sink_ = std::move(sink);
    return {};
  }
  void close(std::optional<capture::CaptureDrain> drain) override {
    const std::lock_guard lock(mutex_);
    closes_.push_back({drain.has_value()});
    if (drain) drain_ = std::move(drain);
    changed_.notify_all();
  }

  void refuse_open(capture::AudioCaptureFailure failure) {
    const std::lock_guard lock(mutex_);
    refuse_ = failure;
  }
  std::shared_ptr<capture::CaptureSink> sink() {
    const std::lock_guard lock(mutex_);
    return sink_;
  }
  int prepares() {
    const std::lock_guard lock(mutex_);
    return prepares_;
  }
  std::vector<Close> closes() {
    const std::lock_guard lock(mutex_);
    return closes_;
  }
  // Waits until `count` closes were asked for (the release of a capture that
  // ended by itself comes from the blocking pool); the bound only keeps a
  // broken build from hanging.
  bool await_closes(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, ::velunor::async::test_safety_limit, [&] { return closes_.size() >= count; });
  }

  // Runs `feed` with the current sink on the device's own thread.
  template <class Feed>
  void on_device_thread(Feed feed) {
    auto sink = this->sink();
    std::thread device([&] { feed(*sink); });
    device.join();
  }
  void push(std::vector<std::pair<pcm::PcmBuffer, std::optional<Duration>>> buffers) {
    on_device_thread([&](capture::CaptureSink& sink) {
      for (const auto& [b, at] : buffers) sink.captured(b, at);
    });
  }
  // Signals the drain handed over with the last close, from the device thread.
  void drained() {
    std::optional<capture::CaptureDrain> drain;
    {
      const std::lock_guard lock(mutex_);
      drain = std::move(drain_);
      drain_.reset();
    }
    // A caller that signals a drain never handed over has a broken script.
    if (!drain) throw std::logic_error("no drain was handed over");
    std::thread device([&] { drain->signal(); });
    device.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<capture::CaptureSink> sink_;
  std::optional<capture::CaptureDrain> drain_;
  std::optional<capture::AudioCaptureFailure> refuse_;
  std::vector<Close> closes_;
  int prepares_ = 0;
  bool prepared_ = false;
};

}  // namespace velunor::audio::testing
