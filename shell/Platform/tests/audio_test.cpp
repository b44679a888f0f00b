#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "VelunorPlatform/Simulated/audio_system.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Threads/serial_queue.hpp"

namespace VelunorPlatform {
namespace {

using Simulated::AudioDevice;
using Simulated::AudioSystem;
using Simulated::ManualHostClock;

TEST(SerialQueue, RunsItsWorkOneAtATimeInSubmissionOrder) {
  MainQueue queue(4);
  SerialQueue serial(queue, "test.serial");
  EXPECT_EQ(serial.label(), "test.serial");
  std::vector<int> order;
  std::atomic<int> inside = 0;
  std::atomic<bool> overlapped = false;
  std::promise<void> done;
  constexpr int tasks = 200;
  for (int task = 0; task < tasks; ++task) {
    serial.async([&, task] {
      if (inside.fetch_add(1) != 0) overlapped = true;
      order.push_back(task);
      inside.fetch_sub(1);
      if (task == tasks - 1) done.set_value();
    });
  }
  done.get_future().wait();
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(tasks));
  for (int task = 0; task < tasks; ++task) EXPECT_EQ(order[task], task);
}

// A record stream's sink, keeping what each call told, in order; the test
// waits for what the stream's threads tell.
class Stretches final : public RecordSink {
 public:
  struct Told {
    std::vector<std::string> order;
    std::optional<RecordFormat> format;
    std::vector<float> samples;
    std::vector<std::int64_t> frames;
    std::vector<std::optional<std::chrono::nanoseconds>> times;
    std::optional<RecordEnding> ending;
  };

  void started(const RecordFormat& format) override {
    tell("started", [&](Told& told) { told.format = format; });
  }
  void frames(const RecordedFrames& frames) override {
    tell("frames", [&](Told& told) {
      told.samples.insert(told.samples.end(), frames.samples.begin(), frames.samples.end());
      told.frames.push_back(frames.frames);
      told.times.push_back(frames.presented);
    });
  }
  void ended(const RecordEnding& ending) override {
    tell("ended", [&](Told& told) { told.ending = ending; });
  }

  void waitFor(std::size_t calls) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return told_.order.size() >= calls; });
  }
  Told told() const {
    std::lock_guard lock(mutex_);
    return told_;
  }

 private:
  void tell(std::string call, const std::function<void(Told&)>& record) {
    {
      std::lock_guard lock(mutex_);
      record(told_);
      told_.order.push_back(std::move(call));
    }
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Told told_;
};

// The audio system with one device; the test's thread is the main thread.
class Audio : public ::testing::Test {
 protected:
  Audio() : device_(audio_.addDevice({"usb-uid", "USB", Simulated::AudioTransport::usb, 44100, 2})) { queue_.poll(); }

  MainQueue queue_;
  ManualHostClock clock_;
  AudioSystem audio_{queue_, clock_};
  AudioDevice& device_;
};

TEST_F(Audio, AnUnpluggedDeviceIsNoSourceItsStreamEndsAndTheWatchersAreTold) {
  auto& sources = audio_.sources();
  EXPECT_EQ(sources.sources(), (std::vector<SoundSource>{{"usb-uid", "USB", false}}));
  const auto stretches = std::make_shared<Stretches>();
  auto stream = sources.record("usb-uid", stretches);
  ASSERT_TRUE(stream.has_value());
  stretches->waitFor(1);
  // The device's own announcement is told before the watchers come, or
  // they would hear it too.
  audio_.drainNotifications();
  queue_.poll();
  int onMain = 0;
  const auto watch = sources.watch([&] { onMain += queue_.isMain() ? 1 : 100; });
  const auto unwatched = sources.watch([&] { onMain += 1000; });
  sources.unwatch(unwatched);

  device_.unplug();
  audio_.drainNotifications();
  EXPECT_EQ(stretches->told().order, (std::vector<std::string>{"started", "ended"}));
  EXPECT_EQ(stretches->told().ending, RecordEnding{RecordEnd::sourceGone});
  EXPECT_EQ(onMain, 0) << "the watchers are told on the main queue";
  queue_.poll();
  EXPECT_EQ(onMain, 1);

  EXPECT_TRUE(sources.sources().empty());
  EXPECT_EQ(sources.record("usb-uid", std::make_shared<Stretches>()),
            std::unexpected(RecordEnding{RecordEnd::sourceGone}));
  device_.runCycles(1);
  EXPECT_EQ(stretches->told().order.size(), 2u) << "nothing after the ending";
  sources.unwatch(watch);
}

TEST_F(Audio, InRealTimeTheDeviceCyclesUntilTurnedOff) {
  const auto stretches = std::make_shared<Stretches>();
  auto stream = audio_.sources().record("usb-uid", stretches);
  ASSERT_TRUE(stream.has_value());
  stretches->waitFor(1);
  device_.runInRealTime(true, 441);
  stretches->waitFor(4);
  device_.runInRealTime(false);
  (*stream)->stop();
  const auto frames = stretches->told().frames;
  EXPECT_GE(frames.size(), 3u);
  EXPECT_EQ(stretches->told().samples.size(), frames.size() * 441 * 2);
}

TEST_F(Audio, AStartedStreamReadsTheDevicesSamplesOnEachCycle) {
  device_.play({0.25f, -0.25f, 0.5f});
  const auto stretches = std::make_shared<Stretches>();
  auto stream = audio_.sources().record("usb-uid", stretches);
  ASSERT_TRUE(stream.has_value());
  stretches->waitFor(1);
  EXPECT_EQ(stretches->told().format, (RecordFormat{44100, 2}));
  EXPECT_EQ(device_.startedStreams(), 1u);
  device_.runCycles(1, 2);
  clock_.advance(std::chrono::milliseconds(1));
  device_.runCycles(1, 1);
  EXPECT_EQ(device_.cyclesRun(), 2u);
  EXPECT_EQ(stretches->told().samples, (std::vector<float>{0.25f, -0.25f, 0.5f, 0.25f, -0.25f, 0.5f}));
  EXPECT_EQ(stretches->told().frames, (std::vector<std::int64_t>{2, 1}));
  const auto now = std::chrono::nanoseconds(clock_.hostNanoseconds());
  EXPECT_EQ(stretches->told().times,
            (std::vector<std::optional<std::chrono::nanoseconds>>{now - std::chrono::milliseconds(1), now}));
  EXPECT_EQ(audio_.sources().now(), now);
  (*stream)->stop();
  device_.runCycles(1);
  EXPECT_EQ(stretches->told().frames.size(), 2u);
  EXPECT_EQ(device_.startedStreams(), 0u);
  EXPECT_EQ(audio_.events(), (std::vector<std::string>{"stream started usb-uid", "stream stopped usb-uid"}));
  stream->reset();
  // The server's thread holds the stream while it tells the start, a moment
  // after the sink heard it.
  audio_.drainNotifications();
  EXPECT_EQ(audio_.liveStreams(), 0u);
}

// What the server refuses at the start ends the stream before it started;
// a stream stopped at once is started and stopped in that order, its sink
// told nothing after the stop (at most the start, when the server took it
// first).
TEST_F(Audio, AStartTheServerRefusesEndsTheStreamUnstarted) {
  using Refusal = void (*)(AudioDevice&);
  const std::vector<std::pair<Refusal, RecordEnding>> refusals{
      {[](AudioDevice& device) {
         device.failNextStart({RecordEnd::failed, -3});
       },
       {RecordEnd::failed, -3}},
      {[](AudioDevice& device) { device.setBusyElsewhere(true); }, {RecordEnd::unavailable}},
      {[](AudioDevice& device) { device.setNominalRate(44100.5); }, {RecordEnd::unsupportedFormat}},
  };
  for (const auto& [refuse, ending] : refusals) {
    SCOPED_TRACE(static_cast<int>(ending.reason));
    Simulated::AudioSystem audio(queue_, clock_);
    refuse(audio.addDevice({"usb-uid", "USB", Simulated::AudioTransport::usb, 44100, 2}));
    const auto stretches = std::make_shared<Stretches>();
    auto stream = audio.sources().record("usb-uid", stretches);
    ASSERT_TRUE(stream.has_value());
    stretches->waitFor(1);
    EXPECT_EQ(stretches->told().order, std::vector<std::string>{"ended"});
    EXPECT_EQ(stretches->told().ending, ending);
    stream->reset();
    // The server's thread lets go of the stream once it told the ending.
    audio.drainNotifications();
    EXPECT_TRUE(audio.events().empty());
    EXPECT_EQ(audio.liveStreams(), 0u);
  }
  const auto stretches = std::make_shared<Stretches>();
  auto stream = audio_.sources().record("usb-uid", stretches);
  ASSERT_TRUE(stream.has_value());
  stream->reset();
  const auto told = stretches->told().order;
  audio_.drainNotifications();
  EXPECT_LE(told.size(), 1u);
  EXPECT_EQ(stretches->told().order, told);
  EXPECT_EQ(audio_.events(), (std::vector<std::string>{"stream started usb-uid", "stream stopped usb-uid"}));
  EXPECT_EQ(audio_.liveStreams(), 0u);
}

}  // namespace
}  // namespace VelunorPlatform
