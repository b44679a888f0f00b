// The core's microphone ports over the shell's capture, meter, input list,
// permission and preferences on the simulated audio system: texts that are
// no input UID touch no device, audio reaches the core on the device's own
// threads with its counts and times in the core's ranges, the drain comes
// after the last buffer, and the permission prompt answers from a task.

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <latch>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelunorAgent/Capture/record_capture_backend.hpp"
#include "VelunorAgent/LevelMeter/backend_level_meter.hpp"
#include "VelunorPlatform/Simulated/audio_system.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPorts/capture_values.hpp"
#include "VelunorPorts/desktop_capture_clock.hpp"
#include "VelunorPorts/desktop_level_meter.hpp"
#include "VelunorPorts/desktop_microphone.hpp"
#include "VelunorPorts/desktop_microphone_choice.hpp"
#include "VelunorPorts/desktop_microphone_inputs.hpp"
#include "VelunorPorts/desktop_microphone_permission.hpp"
#include "core_thread.hpp"
#include "target_desktop.hpp"

namespace VelunorPorts::capture_adapters_test {

namespace Platform = VelunorPlatform;
using namespace VelunorCore;
using Platform::Simulated::AudioDevice;
using Platform::Simulated::AudioSystem;
using Platform::Simulated::ManualHostClock;
using VelunorPorts::testing::fromCoreThread;

AudioCaptureFailure asInput(MicrophoneInputFailure failure) {
  return AudioCaptureFailure{AudioCaptureFailure::input{std::move(failure)}};
}
const MicrophoneInputFailure missing{MicrophoneInputFailure::chosenInputMissing{}};

// Every call the core's capture objects were told, in one order, with the
// threads that told them. A drain notes its signal here too, so that the
// order shows what came after it.
class Told {
 public:
  // Told under the lock: the waiter may let go of this as soon as it sees
  // the entry.
  void note(std::string entry, std::thread::id thread = std::this_thread::get_id()) const {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    threads_.push_back(thread);
    changed_.notify_all();
  }
  // Waits for an entry the test caused.
  void waitFor(const std::string& entry) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return std::ranges::find(entries_, entry) != entries_.end(); });
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<std::string> entries_;
  mutable std::vector<std::thread::id> threads_;
};

class RecordingSink final : public CaptureSink, public Told {
 public:
  struct Captured {
    std::vector<float> samples;
    std::uint32_t frames;
    double rate;
    std::uint32_t channels;
    bool planar;
    std::optional<double> presented;
    friend bool operator==(const Captured&, const Captured&) = default;
  };

  RecordingSink() : CaptureSink(NoHandle{}) {}
  void captured(const std::vector<float>& samples, std::uint32_t frames, double rate, std::uint32_t channels,
                bool planar, const std::optional<double>& presented) const override {
    {
      std::lock_guard lock(mutex_);
      captures_.push_back({samples, frames, rate, channels, planar, presented});
    }
    note("captured");
  }
  void failed(const AudioCaptureFailure& failure) const override {
    {
      std::lock_guard lock(mutex_);
      failures_.push_back(failure);
    }
    note("failed");
  }
  void running() const override { note("running"); }

  std::vector<Captured> captures() const {
    std::lock_guard lock(mutex_);
    return captures_;
  }
  std::vector<AudioCaptureFailure> failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<Captured> captures_;
  mutable std::vector<AudioCaptureFailure> failures_;
};

class NotingDrain final : public CaptureDrain {
 public:
  explicit NotingDrain(const Told& told) : CaptureDrain(NoHandle{}), told_(&told) {}
  void signal() const override { told_->note("drained"); }

 private:
  const Told* told_;
};

class RecordingLevels final : public LevelSink, public Told {
 public:
  struct Level {
    float rms;
    std::uint32_t frames;
    double rate;
  };
  RecordingLevels() : LevelSink(NoHandle{}) {}
  void buffer(float rms, std::uint32_t frames, double rate) const override {
    {
      std::lock_guard lock(mutex_);
      levels_.push_back({rms, frames, rate});
    }
    note("level");
  }
  void end(const MicrophoneInputFailure& failure) const override {
    {
      std::lock_guard lock(mutex_);
      ends_.push_back(failure);
    }
    note("end");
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
  mutable std::mutex mutex_;
  mutable std::vector<Level> levels_;
  mutable std::vector<MicrophoneInputFailure> ends_;
};

// The texts that are no input UID, and what makes each one so.
struct Refused {
  const char* why;
  std::string text;
};
const std::vector<Refused> refusedTexts{
    {"empty", ""},
    {"513 bytes of UTF-8", std::string(513, 'a')},
    {"a control character", "desk\x07uid"},
    {"a format character", "desk\xE2\x80\x8Duid"},
};

// A stereo desk microphone and a mono headset on the simulated audio
// system, its host clock at 5 s. The test's thread is the main thread; a
// core call is made from a thread of its own where the hop matters.
class Capture : public ::testing::Test {
 protected:
  Capture()
      : desk_(audio_.addDevice({"desk-uid", "Desk", Platform::Simulated::AudioTransport::usb, 48000, 2})),
        headset_(audio_.addDevice({"headset-uid", "Headset", Platform::Simulated::AudioTransport::builtIn, 16000, 1})) {
    queue_.poll();
  }
  ~Capture() override { settle(); }

  // Two closes with drains: the second is signalled once the first let its
  // stream go, so that no capture work outlives the test.
  void settle() {
    for (int round = 0; round < 2; ++round) {
      Told told;
      microphone_.close(std::make_shared<NotingDrain>(told));
      told.waitFor("drained");
    }
  }

  Platform::MainQueue queue_;
  ManualHostClock clock_{5'000'000'000};
  AudioSystem audio_{queue_, clock_};
  AudioDevice& desk_;
  AudioDevice& headset_;
  DesktopMicrophone microphone_{queue_, audio_.sources()};
};

TEST_F(Capture, ATextThatIsNoInputUIDIsAMissingChoiceAndTouchesNoDevice) {
  for (const auto& row : refusedTexts) {
    SCOPED_TRACE(row.why);
    const auto sink = std::make_shared<RecordingSink>();
    EXPECT_EQ(microphone_.prepare(row.text), asInput(missing));
    EXPECT_FALSE(microphone_.isPrepared(row.text));
    EXPECT_EQ(microphone_.openInput(row.text, sink), asInput(missing));
    EXPECT_TRUE(sink->entries().empty());
  }
  EXPECT_EQ(audio_.liveStreams(), 0u);
  EXPECT_TRUE(audio_.events().empty());

  // The longest UID passes the check and reaches the sound server, which
  // knows no such source.
  const std::string longest(512, 'a');
  const auto sink = std::make_shared<RecordingSink>();
  EXPECT_EQ(microphone_.openInput(longest, sink), asInput({MicrophoneInputFailure::inputDisconnected{}}));
  EXPECT_TRUE(sink->entries().empty());
}

TEST_F(Capture, BuffersReachTheCoreOnTheDevicesThreadAndTheDrainComesAfterTheLastOne) {
  const std::vector<float> played{0.5f, -0.25f, 1.0f, -1.0f};
  desk_.play(played);
  const auto sink = std::make_shared<RecordingSink>();
  std::thread::id core;
  const auto opened = fromCoreThread(queue_, [&] {
    core = std::this_thread::get_id();
    // A stream starts at once: there is nothing to make ready ahead.
    EXPECT_EQ(microphone_.prepare("desk-uid"), std::nullopt);
    EXPECT_FALSE(microphone_.isPrepared("desk-uid"));
    return microphone_.openInput("desk-uid", sink);
  });
  ASSERT_EQ(opened, std::nullopt);
  EXPECT_EQ(audio_.liveStreams(), 1u);
  sink->waitFor("running");

  desk_.runCycles(2, 2);
  const RecordingSink::Captured expected{played, 2, 48000, 2, false, 5.0};
  EXPECT_EQ(sink->captures(), (std::vector<RecordingSink::Captured>{expected, expected}));
  const auto threads = sink->threads();
  ASSERT_EQ(threads.size(), 3u);
  for (std::size_t i = 1; i < threads.size(); ++i) {
    EXPECT_NE(threads[i], std::this_thread::get_id()) << "a buffer went through the main thread";
    EXPECT_NE(threads[i], core);
  }
  EXPECT_EQ(threads[1], threads[2]) << "both buffers come from the device's thread";

  fromCoreThread(queue_, [&] { microphone_.close(std::make_shared<NotingDrain>(*sink)); });
  sink->waitFor("drained");
  desk_.runCycles(2, 2);
  EXPECT_EQ(sink->entries(), (std::vector<std::string>{"running", "captured", "captured", "drained"}));
  EXPECT_TRUE(sink->failures().empty());
}

TEST_F(Capture, CloseWithoutADrainStopsTheDeviceAndTellsNobody) {
  const auto sink = std::make_shared<RecordingSink>();
  ASSERT_EQ(microphone_.openInput("headset-uid", sink), std::nullopt);
  sink->waitFor("running");
  microphone_.close(std::nullopt);
  audio_.waitForEvents(2);
  EXPECT_EQ(audio_.events(), (std::vector<std::string>{"stream started headset-uid", "stream stopped headset-uid"}));
  headset_.runCycles(2);
  EXPECT_EQ(sink->entries(), (std::vector<std::string>{"running"}));
}

TEST_F(Capture, ReleasedOnACoreThreadTheCaptureIsClosedOnTheMainThread) {
  auto released = std::make_unique<DesktopMicrophone>(queue_, audio_.sources());
  const auto sink = std::make_shared<RecordingSink>();
  ASSERT_EQ(released->openInput("headset-uid", sink), std::nullopt);
  sink->waitFor("running");
  std::jthread core{[&] { released.reset(); }};
  core.join();
  EXPECT_EQ(audio_.events(), (std::vector<std::string>{"stream started headset-uid"}));
  queue_.poll();
  audio_.waitForEvents(2);
  EXPECT_EQ(audio_.events(), (std::vector<std::string>{"stream started headset-uid", "stream stopped headset-uid"}));
  audio_.waitForLiveStreams(0);
}

TEST(SinkPorts, SamplesGoOverInViewOrderCountsClampIntoUnsigned32BitsAndTimesBecomeSeconds) {
  constexpr auto most = std::numeric_limits<std::uint32_t>::max();
  // Two planar channels of two frames: the left view, then the right.
  const std::vector<float> left{1, 2};
  const std::vector<float> right{3, 4};
  const std::span<const float> views[] = {left, right};
  const auto planar = VelunorAgent::NativePCMBuffer::make({44100, 2, true}, 2, views);
  ASSERT_TRUE(planar);
  const struct {
    std::int64_t frames;
    std::optional<std::chrono::nanoseconds> presented;
    std::uint32_t sentFrames;
    std::optional<double> sentSeconds;
  } cases[] = {
      {480, std::chrono::nanoseconds(5'000'000'000), 480, 5.0},
      {5'000'000'000, std::nullopt, most, std::nullopt},
      {std::int64_t{most} + 1, std::chrono::nanoseconds(1), most, 1e-9},
      {-1, std::chrono::nanoseconds(1'234'567'890'500'000'000), 0, 1'234'567'890.5},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.frames);
    const auto sink = std::make_shared<RecordingSink>();
    SinkPort port(sink);
    port.captured(*planar, row.presented);
    const RecordingSink::Captured expected{{1, 2, 3, 4}, 2, 44100, 2, true, row.sentSeconds};
    EXPECT_EQ(sink->captures(), (std::vector<RecordingSink::Captured>{expected}));

    const auto levels = std::make_shared<RecordingLevels>();
    LevelSinkPort(levels).buffer(0.5f, row.frames, 16000);
    ASSERT_EQ(levels->levels().size(), 1u);
    EXPECT_EQ(levels->levels()[0].frames, row.sentFrames);
    EXPECT_EQ(levels->levels()[0].rate, 16000);
    EXPECT_FLOAT_EQ(levels->levels()[0].rms, 0.5f);
  }

  // The ends pass with the same case and payload.
  const auto sink = std::make_shared<RecordingSink>();
  SinkPort port(sink);
  port.running();
  port.failed(AudioCaptureFailure{AudioCaptureFailure::overflow{}});
  port.failed(asInput({MicrophoneInputFailure::captureFailed{-10863}}));
  EXPECT_EQ(sink->entries(), (std::vector<std::string>{"running", "failed", "failed"}));
  EXPECT_EQ(sink->failures(),
            (std::vector<AudioCaptureFailure>{AudioCaptureFailure{AudioCaptureFailure::overflow{}},
                                              asInput({MicrophoneInputFailure::captureFailed{-10863}})}));
  const auto levels = std::make_shared<RecordingLevels>();
  LevelSinkPort(levels).end({MicrophoneInputFailure::notAuthorized{MicrophoneAuthorization::restricted}});
  EXPECT_EQ(levels->ends(), (std::vector<MicrophoneInputFailure>{
                                {MicrophoneInputFailure::notAuthorized{MicrophoneAuthorization::restricted}}}));
}

TEST_F(Capture, TheClockIsReadOnTheCallingThreadEvenWhileMainIsBusy) {
  DesktopCaptureClock capture(audio_.sources());
  clock_.advance(std::chrono::nanoseconds(1));
  // The main thread serves nothing while the reader runs: a hop would
  // never return.
  double read = 0;
  std::jthread reader{[&] { read = capture.now(); }};
  reader.join();
  EXPECT_EQ(read, 5.000000001);
  clock_.advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(capture.now(), 6.500000001);
}

TEST_F(Capture, TheMeterStartsOnlyForAnInputUIDAndForwardsEachLevel) {
  DesktopLevelMeter meter(queue_, std::make_unique<VelunorAgent::BackendLevelMeter>(
                                      std::make_unique<VelunorAgent::RecordCaptureBackend>(queue_, audio_.sources())));
  for (const auto& row : refusedTexts) {
    EXPECT_EQ(meter.start(row.text, std::make_shared<RecordingLevels>()), missing) << row.why;
  }
  EXPECT_TRUE(audio_.events().empty());

  desk_.play({0, 1, 0, -1});
  const auto levels = std::make_shared<RecordingLevels>();
  EXPECT_EQ(fromCoreThread(queue_, [&] { return meter.start("desk-uid", levels); }), std::nullopt);
  audio_.waitForEvents(1);
  desk_.runCycles(2, 480);
  levels->waitFor("level");
  fromCoreThread(queue_, [&] { meter.stop(); });
  audio_.waitForEvents(2);
  EXPECT_EQ(audio_.events(), (std::vector<std::string>{"stream started desk-uid", "stream stopped desk-uid"}));
  const auto told = levels->levels();
  ASSERT_FALSE(told.empty());
  for (const auto& level : told) {
    EXPECT_FLOAT_EQ(level.rms, 1);
    EXPECT_EQ(level.frames, 480u);
    EXPECT_EQ(level.rate, 48000);
  }
  EXPECT_NE(levels->threads().front(), std::this_thread::get_id());
  EXPECT_TRUE(levels->ends().empty());
}

class CountingListener final : public InputsListener {
 public:
  CountingListener() : InputsListener(NoHandle{}) {}
  void changed() const override { ++changes; }
  mutable int changes = 0;  // main thread only
};

TEST_F(Capture, TheInputsAreListedOnTheMainThreadAndChangesReachTheListener) {
  DesktopMicrophoneInputs inputs(queue_, audio_.sources());
  audio_.setDefaultInput("desk-uid");
  // The device list may only be read on the main thread: from a core
  // thread the read must hop there.
  const auto listed = fromCoreThread(queue_, [&] { return inputs.available(); });
  EXPECT_EQ(listed, (MicrophoneInputList{{{"headset-uid", "Headset", true}, {"desk-uid", "Desk", false}}, "desk-uid"}));
  audio_.setDefaultInput(std::nullopt);
  EXPECT_EQ(inputs.available().systemDefault, std::nullopt);
  // The default input's own notices are delivered from another thread:
  // they must have gone before the listener comes, or it counts them too.
  audio_.drainNotifications();
  queue_.poll();

  const auto listener = std::make_shared<CountingListener>();
  fromCoreThread(queue_, [&] { inputs.start(listener); });
  audio_.addDevice({"usb-uid", "USB", Platform::Simulated::AudioTransport::usb, 48000, 1});
  audio_.drainNotifications();
  queue_.poll();
  EXPECT_EQ(listener->changes, 1);

  fromCoreThread(queue_, [&] { inputs.stop(); });
  audio_.addDevice({"other-uid", "Other", Platform::Simulated::AudioTransport::usb, 48000, 1});
  audio_.drainNotifications();
  queue_.poll();
  EXPECT_EQ(listener->changes, 1);
  EXPECT_EQ(audio_.sourceWatchers(), 0u);
}

class AnsweredReply final : public MicrophoneRequestReply {
 public:
  AnsweredReply() : MicrophoneRequestReply(NoHandle{}) {}
  void finish(const MicrophoneAuthorization& status) const override {
    answers.note(std::string(BoundaryEnumCases<MicrophoneAuthorization>::names[static_cast<std::size_t>(status) - 1]));
  }
  bool isCancelled() const override { return false; }
  Told answers;
};

TEST_F(Capture, ThePermissionIsReadInPlaceAndARequestAnswersFromItsTask) {
  boost::asio::thread_pool pool(1);
  DesktopMicrophonePermission permission(std::make_shared<VelunorAgent::SystemMicrophonePermission>(audio_.sources()),
                                         pool.get_executor());
  using Platform::RecordingAccess;
  audio_.setAccess(RecordingAccess::noServer);
  EXPECT_EQ(permission.status(), MicrophoneAuthorization::restricted);
  audio_.setAccess(RecordingAccess::refused);
  EXPECT_EQ(permission.status(), MicrophoneAuthorization::denied);

  // The pool is busy: the request can only return at once if it leaves the
  // prompt to its task.
  audio_.setAccess(RecordingAccess::pending);
  audio_.settleAccessAs(RecordingAccess::allowed);
  std::latch release{1};
  boost::asio::post(pool, [&] { release.wait(); });
  const auto reply = std::make_shared<AnsweredReply>();
  permission.request(reply);
  EXPECT_TRUE(reply->answers.entries().empty());
  EXPECT_EQ(audio_.settledAccesses(), 0u);
  release.count_down();
  reply->answers.waitFor("authorized");
  EXPECT_EQ(reply->answers.entries(), (std::vector<std::string>{"authorized"}));
  EXPECT_NE(reply->answers.threads().front(), std::this_thread::get_id());
  EXPECT_EQ(audio_.settledAccesses(), 1u);

  // A prompt that could not be shown still answers, with the status as it
  // stands.
  DesktopMicrophonePermission failing(
      std::make_shared<VelunorAgent::SystemMicrophonePermission>([] { return RecordingAccess::pending; },
                                                                 []() -> boost::asio::awaitable<void> {
                                                                   throw std::runtime_error("no prompt");
                                                                   co_return;
                                                                 }),
      pool.get_executor());
  const auto unanswered = std::make_shared<AnsweredReply>();
  failing.request(unanswered);
  unanswered->answers.waitFor("notDetermined");
  EXPECT_EQ(unanswered->answers.entries(), (std::vector<std::string>{"notDetermined"}));
  pool.join();
}

TEST(MicrophoneChoices, AChoiceThatIsNoInputUIDClearsTheStoredOne) {
  Platform::MainQueue queue;
  queue.poll();
  const auto preferences = std::make_shared<VelunorAgent::testing::MemoryLocalPreferences>();
  DesktopMicrophoneChoice choice(preferences, queue);
  EXPECT_EQ(choice.chosenInput(), std::nullopt);
  std::vector<std::optional<std::string>> cleared{std::nullopt};
  for (const auto& row : refusedTexts) cleared.emplace_back(row.text);
  for (const auto& text : cleared) {
    choice.choose("desk-uid");
    ASSERT_EQ(choice.chosenInput(), "desk-uid");
    choice.choose(text);
    EXPECT_EQ(preferences->input, std::nullopt) << text.value_or("no text");
    EXPECT_EQ(choice.chosenInput(), std::nullopt);
  }

  fromCoreThread(queue, [&] { choice.choose("headset-uid"); });
  EXPECT_EQ(preferences->input, VelunorAgent::MicrophoneInputID::checked("headset-uid"));
  for (const bool fallback : {true, false}) {
    preferences->fallback = fallback;
    EXPECT_EQ(fromCoreThread(queue, [&] { return choice.switchBack(); }), fallback);
  }
}

}  // namespace VelunorPorts::capture_adapters_test
