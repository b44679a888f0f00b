// The microphone list's level meter: the controller over a shell meter that
// feeds its sinks from the test's thread, the level gate, and the whole host
// on the real runtime and blocking pool.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "microphone_inputs_cases.hpp"
#include "screen_fixture.hpp"
#include "velunor/audio/level/meter_input.hpp"
#include "velunor/audio/microphone/inputs_listener.hpp"
#include "velunor/features/microphone/meter/meter_controller.hpp"
#include "velunor/features/microphone/meter/meter_speech.hpp"
#include "velunor/features/microphone/microphone_inputs_screen.hpp"

namespace velunor::features::microphone::inputs_test {

class Shell {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(line));
    seen_.notify_all();
  }
  std::vector<std::string> log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // The log once `count` lines equal `line`.
  std::vector<std::string> wait_for(const std::string& line, std::size_t count = 1) const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return static_cast<std::size_t>(std::count(log_.begin(), log_.end(), line)) >= count; });
    return log_;
  }
  std::vector<float> levels() const {
    std::lock_guard lock(mutex_);
    return levels_;
  }
  // The levels once one of them is above 0.
  std::vector<float> wait_for_level() const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return std::any_of(levels_.begin(), levels_.end(), [](float l) { return l > 0.0F; }); });
    return levels_;
  }
  std::size_t stale_levels() const {
    std::lock_guard lock(mutex_);
    return stale_;
  }

  void level(float value) {
    std::lock_guard lock(mutex_);
    if (value == 0.0F) {
      gate_closed_ = true;
    } else if (gate_closed_) {
      ++stale_;
    } else {
      ++fresh_;
    }
    levels_.push_back(value);
    seen_.notify_all();
  }
  std::expected<void, Failure> meter_start(const MicrophoneInputId& input, std::shared_ptr<MeterInput> sink) {
    std::lock_guard lock(mutex_);
    log_.push_back("meter start " + input.value);
    gate_closed_ = false;
    fresh_ = 0;
    sinks_.push_back(std::move(sink));
    seen_.notify_all();
    return meter_answer;
  }
  std::shared_ptr<MeterInput> sink(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return sinks_.at(index);
  }
  std::vector<std::shared_ptr<MeterInput>> sinks() const {
    std::lock_guard lock(mutex_);
    return sinks_;
  }
  void set_list(MicrophoneInputList list) {
    std::shared_ptr<audio::microphone::InputsListener> listener;
    {
      std::lock_guard lock(mutex_);
      list_ = std::move(list);
      listener = listener_;
    }
    // From a thread of the shell's own, as the system reports changes.
    if (listener) std::thread([listener] { listener->changed(); }).join();
  }
  MicrophoneInputList list() {
    std::lock_guard lock(mutex_);
    return list_;
  }
  // The next listing waits until the latch is released.
  void hold_listing(std::shared_ptr<std::latch> hold) {
    std::lock_guard lock(mutex_);
    hold_ = std::move(hold);
  }
  std::shared_ptr<std::latch> take_hold() {
    std::lock_guard lock(mutex_);
    return std::exchange(hold_, nullptr);
  }
  // Returns once a level above 0 came after the latest start of the meter.
  void wait_for_fresh_level() const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return fresh_ > 0; });
  }
  void set_listener(std::shared_ptr<audio::microphone::InputsListener> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
  }

  // Answers, set before use.
  std::expected<void, Failure> meter_answer;
  MicrophoneAuthorization permission = MicrophoneAuthorization::Authorized;
  std::optional<MicrophoneInputId> chosen;
  bool fallback = false;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable seen_;
  std::vector<std::string> log_;
  std::vector<float> levels_;
  std::vector<std::shared_ptr<MeterInput>> sinks_;
  MicrophoneInputList list_ = list_of({built_in});
  std::shared_ptr<audio::microphone::InputsListener> listener_;
  std::shared_ptr<std::latch> hold_;
  bool gate_closed_ = true;
  std::size_t stale_ = 0;
  std::size_t fresh_ = 0;
};

class ShellInputs final : public audio::microphone::MicrophoneInputs {
 public:
  explicit ShellInputs(Shell& shell) : shell_(shell) {}
  std::string debug_form() const override { return "ShellInputs"; }
  MicrophoneInputList available() override {
    shell_.add("available");
    if (auto hold = shell_.take_hold()) hold->wait();
    return shell_.list();
  }
  void start(std::shared_ptr<audio::microphone::InputsListener> listener) override {
    shell_.add("inputs start");
    shell_.set_listener(std::move(listener));
  }
  void stop() override { shell_.add("inputs stop"); }

 private:
  Shell& shell_;
};

class ShellMeter final : public audio::level::LevelMeter {
 public:
  explicit ShellMeter(Shell& shell) : shell_(shell) {}
  std::string debug_form() const override { return "ShellMeter"; }
  std::expected<void, Failure> start(const MicrophoneInputId& input, std::shared_ptr<MeterInput> meter) override {
    return shell_.meter_start(input, std::move(meter));
  }
  void stop() override { shell_.add("meter stop"); }

 private:
  Shell& shell_;
};

class ShellPorts final : public audio::microphone::MicrophonePermission,
                         public MicrophoneChoice,
                         public LevelObserver,
                         public ports::Navigator {
 public:
  explicit ShellPorts(Shell& shell) : shell_(shell) {}
  std::string debug_form() const override { return "ShellPorts"; }
  MicrophoneAuthorization status() override {
    shell_.add("permission");
    return shell_.permission;
  }
  std::optional<MicrophoneInputId> chosen() override { return shell_.chosen; }
  bool switch_back() override { return shell_.fallback; }
  void choose(std::optional<MicrophoneInputId> input) override {
    shell_.add("choose " + (input ? input->value : std::string("default")));
  }
  void level(float value) override { shell_.level(value); }
  void open(ports::ShellDestination destination) override {
    shell_.add(destination == ports::ShellDestination::microphoneSettings ? "open microphone settings" : "open");
  }

 private:
  Shell& shell_;
};

// One buffer that is due at once: 0.034 s of loud audio.
void feed_buffer(MeterInput& sink) { sink.buffer(0.5F, 1632, 48'000.0); }

// ---- The level meter controller --------------------------------------------

// Records each run's levels and ends.
class RecordingEvents final : public meter::MeterEvents {
 public:
  void level(float value) override {
    std::lock_guard lock(mutex_);
    levels_.push_back(value);
    seen_.notify_all();
  }
  void ended(Failure failure) override {
    std::lock_guard lock(mutex_);
    ends_.push_back(std::move(failure));
    seen_.notify_all();
  }
  std::size_t wait_for_levels(std::size_t count) const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return levels_.size() >= count; });
    return levels_.size();
  }
  std::vector<Failure> wait_for_end() const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return !ends_.empty(); });
    return ends_;
  }
  std::size_t levels() const {
    std::lock_guard lock(mutex_);
    return levels_.size();
  }
  std::vector<Failure> ends() const {
    std::lock_guard lock(mutex_);
    return ends_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable seen_;
  std::vector<float> levels_;
  std::vector<Failure> ends_;
};

class MeterControllerTest : public features::testing::ScreenTest {
 protected:
  std::shared_ptr<meter::MeterController> controller() {
    return std::make_shared<meter::MeterController>(runtime_->handle(), std::make_shared<ShellMeter>(shell_), ports_);
  }
  Shell shell_;
  std::shared_ptr<ShellPorts> ports_ = std::make_shared<ShellPorts>(shell_);
};

TEST_F(MeterControllerTest, AStartWhileARunIsCurrentStopsItFirstAndSilencesIt) {
  auto meter = controller();
  auto first = std::make_shared<RecordingEvents>();
  auto second = std::make_shared<RecordingEvents>();
  ASSERT_TRUE(meter->start(usb.id, first));
  feed_buffer(*shell_.sink(0));
  first->wait_for_levels(1);

  ASSERT_TRUE(meter->start(built_in.id, second));
  EXPECT_EQ(shell_.log(), (std::vector<std::string>{"permission", "meter start usb", "meter stop", "permission",
                                                    "meter start built-in"}));
  feed_buffer(*shell_.sink(0));  // the old run's sink, still held by the shell
  feed_buffer(*shell_.sink(1));
  second->wait_for_levels(1);
  EXPECT_EQ(first->levels(), 1u) << "nothing of the replaced run";
  meter->stop();
}

TEST_F(MeterControllerTest, PermissionNotGrantedRefusesWithItsAnswerAndTheShellMeterIsNotAsked) {
  for (const auto status :
       {MicrophoneAuthorization::Denied, MicrophoneAuthorization::Restricted, MicrophoneAuthorization::NotDetermined}) {
    Shell shell;
    auto ports = std::make_shared<ShellPorts>(shell);
    meter::MeterController meter(runtime_->handle(), std::make_shared<ShellMeter>(shell), ports);
    ASSERT_TRUE(meter.start(usb.id, std::make_shared<RecordingEvents>()));
    shell.permission = status;
    const auto refused = meter.start(built_in.id, std::make_shared<RecordingEvents>());
    EXPECT_EQ(refused, std::unexpected(Failure{Failure::NotAuthorized{status}}));
    EXPECT_EQ(shell.log(), (std::vector<std::string>{"permission", "meter start usb", "meter stop", "permission"}))
        << "the run before stays stopped";
  }
}

TEST_F(MeterControllerTest, TheShellsRefusalIsReturnedAsItsOwnAndItsSinkFeedsNothing) {
  auto meter = controller();
  shell_.meter_answer = std::unexpected(Failure{Failure::CaptureFailed{7}});
  auto events = std::make_shared<RecordingEvents>();
  EXPECT_EQ(meter->start(usb.id, events), std::unexpected(Failure{Failure::CaptureFailed{7}}));
  feed_buffer(*shell_.sink(0));
  shell_.sink(0)->end(capture_failed);
  meter->stop();
  EXPECT_EQ(shell_.log(), (std::vector<std::string>{"permission", "meter start usb"})) << "no run to stop";
  EXPECT_EQ(events->levels(), 0u);
  EXPECT_TRUE(events->ends().empty());
}

TEST_F(MeterControllerTest, ACaptureEndingByItselfIsReportedOnceAndOnlyForTheCurrentRun) {
  auto meter = controller();
  auto first = std::make_shared<RecordingEvents>();
  ASSERT_TRUE(meter->start(usb.id, first));
  shell_.sink(0)->end(capture_failed);
  EXPECT_EQ(first->wait_for_end(), std::vector<Failure>{capture_failed});
  EXPECT_EQ(shell_.wait_for("meter stop"), (std::vector<std::string>{"permission", "meter start usb", "meter stop"}))
      << "the ended run was retired";

  // A run stopped before its end reports nothing; the next run's end is its own.
  auto stopped = std::make_shared<RecordingEvents>();
  auto last = std::make_shared<RecordingEvents>();
  ASSERT_TRUE(meter->start(usb.id, stopped));
  meter->stop();
  shell_.sink(1)->end(disconnected);
  ASSERT_TRUE(meter->start(built_in.id, last));
  shell_.sink(2)->end(disconnected);
  EXPECT_EQ(last->wait_for_end(), std::vector<Failure>{disconnected});
  shell_.sink(0)->end(disconnected);  // a second end of the first run
  meter->stop();
  EXPECT_EQ(first->ends(), std::vector<Failure>{capture_failed});
  EXPECT_TRUE(stopped->ends().empty());
}

TEST(LevelGateTest, OnlyTheOpenGenerationPassesAndClosingAnOpenGateSendsOneSilence) {
  class Levels final : public LevelObserver {
   public:
    std::string debug_form() const override { return "Levels"; }
    void level(float value) override { told.push_back(value); }
    std::vector<float> told;
  };
  auto levels = std::make_shared<Levels>();
  LevelGate gate(levels);
  gate.level(0.5F, 0);  // closed at start
  gate.set(true, 2);
  gate.level(0.6F, 1);  // another run
  gate.level(0.7F, 2);
  gate.set(true, 3);
  gate.level(0.8F, 2);  // the gate moved on
  gate.set(false, 0);
  gate.set(false, 0);  // already closed: no second silence
  gate.level(0.9F, 3);
  EXPECT_EQ(levels->told, (std::vector<float>{0.7F, 0.0F}));
}

// ---- The host ---------------------------------------------------------------

class MicrophoneHostTest : public features::testing::ScreenTest {
 protected:
  MicrophoneInputsScreenHost spawn_host(MicrophoneInputsHost kind = MicrophoneInputsHost::settings) {
    auto hook = std::make_shared<const ChoiceChangedHook>([this] { shell_.add("choice changed"); });
    return MicrophoneInputsScreenHost::spawn(
        runtime_->handle(),
        {std::make_shared<ShellInputs>(shell_), std::make_shared<ShellMeter>(shell_), ports_, ports_, ports_}, kind,
        kind == MicrophoneInputsHost::settings ? hook : nullptr, ports_, context_.subscribe());
  }
  // The state once `done` holds for it, told by the host's own revisions.
  MicrophoneInputsState wait_for(const MicrophoneInputsScreenHost& host,
                                 const std::function<bool(const MicrophoneInputsState&)>& done) {
    auto observer = std::make_shared<features::testing::RecordingObserver>();
    host.observe(observer);
    for (;;) {
      const auto revision = host.revision();
      auto state = host.state();
      if (done(state)) return state;
      EXPECT_TRUE(observer->wait_for(revision + 1));
    }
  }
  static bool is_metering(const MicrophoneInputsState& state) { return state.metering; }
  static bool is_idle(const MicrophoneInputsState& state) { return !state.metering && !state.notice; }

  Shell shell_;
  std::shared_ptr<ShellPorts> ports_ = std::make_shared<ShellPorts>(shell_);
};

TEST_F(MicrophoneHostTest, ASelectBeforeEnterDoesNothingAndEnteringTwiceObservesAndListsOnce) {
  auto host = spawn_host();
  host.send({Intent::select{pick("usb")}});
  host.send({Intent::enter{}});
  host.send({Intent::enter{}});
  const auto state = wait_for(host, is_metering);
  EXPECT_EQ(state.selection, system_default());
  // Every job queued before it has run once the settings open.
  host.send({Intent::openMicrophoneSettings{}});
  EXPECT_EQ(shell_.wait_for("open microphone settings"),
            (std::vector<std::string>{"inputs start", "available", "permission", "meter start built-in",
                                      "open microphone settings"}));
}

TEST_F(MicrophoneHostTest, LeavingWhileMeteringSilencesOnceStopsInOrderAndIgnoresTheListingInFlight) {
  auto host = spawn_host();
  host.send({Intent::enter{}});
  wait_for(host, is_metering);
  feed_buffer(*shell_.sink(0));
  shell_.wait_for_level();

  // A listing held in the shell while the screen leaves.
  auto release = std::make_shared<std::latch>(1);
  shell_.hold_listing(release);
  shell_.set_list(list_of({usb}));
  shell_.wait_for("available", 2);
  host.send({Intent::leave{}});
  wait_for(host, is_idle);
  release->count_down();
  // The fallback hook runs after the held listing; the second after its
  // answer was reduced.
  host.send({Intent::fallbackChanged{}});
  shell_.wait_for("choice changed");
  host.send({Intent::fallbackChanged{}});
  const auto log = shell_.wait_for("choice changed", 2);
  EXPECT_EQ(log,
            (std::vector<std::string>{"inputs start", "available", "permission", "meter start built-in", "available",
                                      "meter stop", "inputs stop", "choice changed", "choice changed"}));
  const auto levels = shell_.levels();
  EXPECT_EQ(std::count(levels.begin(), levels.end(), 0.0F), 1);
  EXPECT_EQ(levels.back(), 0.0F);
}

TEST_F(MicrophoneHostTest, DroppingTheHostWhileMeteringSilencesOnceAndStopsTheMeterBeforeObservation) {
  std::optional<MicrophoneInputsScreenHost> host(spawn_host(MicrophoneInputsHost::setup));
  host->send({Intent::enter{}});
  wait_for(*host, is_metering);
  feed_buffer(*shell_.sink(0));
  shell_.wait_for_level();
  host.reset();
  EXPECT_EQ(shell_.levels().back(), 0.0F) << "silenced at once, on the dropping thread";
  const auto log = shell_.wait_for("inputs stop");
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"meter stop", "inputs stop"}));
  feed_buffer(*shell_.sink(0));
  const auto levels = shell_.levels();
  EXPECT_EQ(std::count(levels.begin(), levels.end(), 0.0F), 1);
  EXPECT_EQ(levels.back(), 0.0F);
}

TEST_F(MicrophoneHostTest, TheMeteredInputDisconnectingRelistsWithoutItAndTheNextListingRoutesToItAgain) {
  shell_.set_list(list_of({built_in, usb}));
  shell_.chosen = usb.id;
  shell_.fallback = true;
  auto host = spawn_host();
  host.send({Intent::enter{}});
  wait_for(host, is_metering);
  shell_.sink(0)->end(disconnected);  // the system still lists it
  const auto fallback = wait_for(host, [](const auto& state) { return state.metering && state.notice; });
  EXPECT_EQ(fallback.notice->message,
            "Your chosen microphone isn't connected. Using Built-in Audio Analog Stereo for now.");
  host.send({Intent::recheck{}});
  wait_for(host, [](const auto& state) { return state.metering && !state.notice; });
  const auto log = shell_.log();
  std::vector<std::string> starts;
  std::copy_if(log.begin(), log.end(), std::back_inserter(starts),
               [](const std::string& line) { return line.starts_with("meter start"); });
  EXPECT_EQ(starts, (std::vector<std::string>{"meter start usb", "meter start built-in", "meter start usb"}));
}

TEST_F(MicrophoneHostTest, ALevelOfAStoppedRunNeverReachesTheShellWhileTheScreenComesAndGoes) {
  auto host = spawn_host();
  std::atomic<bool> done{false};
  // The shell's audio thread feeds every sink it was ever given.
  std::thread audio([&] {
    while (!done.load()) {
      for (const auto& sink : shell_.sinks()) feed_buffer(*sink);
      std::this_thread::yield();
    }
  });
  constexpr int rounds = 40;
  for (int round = 0; round < rounds; ++round) {
    host.send({Intent::enter{}});
    wait_for(host, is_metering);
    shell_.wait_for_fresh_level();
    host.send({Intent::leave{}});
    wait_for(host, is_idle);
  }
  done = true;
  audio.join();
  EXPECT_EQ(shell_.stale_levels(), 0u);
  const auto levels = shell_.levels();
  EXPECT_GT(std::count_if(levels.begin(), levels.end(), [](float l) { return l > 0.0F; }), 0);
}

}  // namespace velunor::features::microphone::inputs_test
