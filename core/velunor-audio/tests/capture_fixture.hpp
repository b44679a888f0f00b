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
#include "velunor/audio/capture/queue.hpp"
#include "velunor/audio/testing/fake_microphone.hpp"

namespace velunor::audio::testing {

using capture::AudioCaptureEvent;
using capture::AudioCaptureFailure;
using capture::UnsentAudioQueue;
using microphone::MicrophoneAuthorization;

inline pcm::PcmBuffer buffer(std::uint32_t frames, std::uint32_t rate = 16000, std::uint32_t channels = 1,
                             float value = 0.25f) {
  auto format = pcm::PcmFormat::create(channels, false, rate);
  return *pcm::PcmBuffer::create(*format, frames, std::vector<float>(std::size_t{frames} * channels, value));
}

inline Duration ms(std::uint64_t millis) { return Duration::from_millis(millis); }

struct CaptureRig {
  std::shared_ptr<async::CoreRuntime> runtime = *async::CoreRuntime::with_workers(2, "audio-test");
  std::shared_ptr<FakePermission> permission = std::make_shared<FakePermission>();
  std::shared_ptr<FakeMicrophone> microphone = std::make_shared<FakeMicrophone>();
  std::shared_ptr<FakeCaptureClock> clock = std::make_shared<FakeCaptureClock>();
  std::shared_ptr<capture::CaptureController> controller = capture::CaptureController::create(
      runtime->handle(), capture::CaptureConfiguration{}, {permission, microphone, clock});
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
