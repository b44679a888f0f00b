#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <velunor/async/core_runtime.hpp>

#include "velunor/audio/capture/controller.hpp"
#include "velunor/audio/queue.hpp"

namespace velunor::audio::testing {

using capture::AudioCaptureEvent;
using capture::AudioCaptureFailure;
using microphone::MicrophoneAuthorization;

inline pcm::PcmBuffer buffer(std::uint32_t frames, std::uint32_t rate = 16000, std::uint32_t channels = 1,
                             float value = 0.25f) {
  auto format = pcm::PcmFormat::create(channels, false, rate);
  return *pcm::PcmBuffer::create(*format, frames, std::vector<float>(std::size_t{frames} * channels, value));
}

inline Duration ms(std::uint64_t millis) { return Duration::from_millis(millis); }

class FakePermission final : public microphone::MicrophonePermission {
 public:
  std::string debug_form() const override { return "FakePermission"; }
  MicrophoneAuthorization status() override {
    const std::lock_guard lock(mutex_);
    return status_;
  }
  void set(MicrophoneAuthorization status) {
    const std::lock_guard lock(mutex_);
    status_ = status;
  }

 private:
  std::mutex mutex_;
  MicrophoneAuthorization status_ = MicrophoneAuthorization::Authorized;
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
  Duration now_ = ms(1000);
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
  std::expected<void, AudioCaptureFailure> prepare(const microphone::MicrophoneInputId&) override {
    const std::lock_guard lock(mutex_);
    ++prepares_;
    prepared_ = true;
    return {};
  }
  bool is_prepared(const microphone::MicrophoneInputId&) override {
    const std::lock_guard lock(mutex_);
    return prepared_;
  }
  std::expected<void, AudioCaptureFailure> open(const microphone::MicrophoneInputId&,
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

  void refuse_open(AudioCaptureFailure failure) {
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
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return closes_.size() >= count; });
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
    ASSERT_TRUE(drain.has_value());
    std::thread device([&] { drain->signal(); });
    device.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<capture::CaptureSink> sink_;
  std::optional<capture::CaptureDrain> drain_;
  std::optional<AudioCaptureFailure> refuse_;
  std::vector<Close> closes_;
  int prepares_ = 0;
  bool prepared_ = false;
};

struct CaptureRig {
  std::shared_ptr<async::CoreRuntime> runtime = *async::CoreRuntime::with_workers(2, "audio-test");
  std::shared_ptr<FakePermission> permission = std::make_shared<FakePermission>();
  std::shared_ptr<FakeMicrophone> microphone = std::make_shared<FakeMicrophone>();
  std::shared_ptr<FakeCaptureClock> clock = std::make_shared<FakeCaptureClock>();
  std::shared_ptr<capture::CaptureController> controller =
      capture::CaptureController::create(runtime->handle(), capture::CaptureConfiguration{},
                                         {permission, microphone, clock});
  microphone::MicrophoneInputId input{"built-in"};

  ~CaptureRig() { runtime->shutdown(); }

  template <class T>
  T block_on(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(runtime->handle().executor(), std::move(task), boost::asio::use_future).get();
  }
  // Every event the capture reports, until its event queue closes.
  std::vector<AudioCaptureEvent> events(capture::CaptureEvents& events) {
    return block_on([](capture::CaptureEvents& e) -> boost::asio::awaitable<std::vector<AudioCaptureEvent>> {
      std::vector<AudioCaptureEvent> all;
      while (auto event = co_await e.next()) all.push_back(std::move(*event));
      co_return all;
    }(events));
  }
};

// Takes every waiting chunk out of the queue as the pump would and hands it over.
inline std::vector<framing::AudioChunk> drain_queue(UnsentAudioQueue& queue) {
  std::vector<framing::AudioChunk> sent;
  for (;;) {
    auto taken = queue.take();
    auto* chunk = std::get_if<framing::AudioChunk>(&taken);
    if (!chunk) break;
    queue.handed_over(chunk->sequence, chunk->bytes.size());
    sent.push_back(std::move(*chunk));
  }
  return sent;
}

}  // namespace velunor::audio::testing
