// The phone keyboard as a live screen: inputs stamped with the stored
// choices, port calls on its queue, the timers on the test clock and the
// finish time the extension holds while a dictation is being finished.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "screen_fixture.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/features/keyboard/keyboard_host.hpp"

namespace velunor::features::keyboard::host_tests {
namespace {

using bar::BarInput;
using host::KeyboardFinishExpiry;
using host::KeyboardHost;
using host::KeyboardLink;
using session::DictationAttemptId;
using session::DictationPhase;

// What the keyboard asked of its ports, in order.
class Log {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    seen_.notify_all();
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  int count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::ranges::count(lines_, line));
  }
  void wait_for(const std::string& line) const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return std::ranges::find(lines_, line) != lines_.end(); });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable seen_;
  std::vector<std::string> lines_;
};

// Every port of the keyboard, writing to the log. The session's out-of-time
// hook keeps `done` until the test lets it go.
class Ports final : public host::KeyboardLocal,
                    public host::KeyboardPresses,
                    public session::TriggerListener,
                    public host::KeyboardOutOfTime,
                    public bar::host::BarSounds,
                    public bar::host::BarRecoveryWords,
                    public bar::host::BarAttemptEnds {
 public:
  explicit Ports(Log& log) : log_(log) {}
  std::string debug_form() const override { return "Ports"; }

  KeyboardLocalValues read() override {
    log_.add("read");
    return KeyboardLocalValues{.sounds = false, .dictations = 5, .shows_words = false};
  }
  void count_dictation() override { log_.add("count"); }
  void began(KeyboardPress) override { log_.add("began"); }
  void hold_began(session::HoldIntent, std::uint32_t key_presses) override {
    log_.add("hold_began " + std::to_string(key_presses));
  }
  void hold_ended() override { log_.add("hold_ended"); }
  void hold_cancelled() override { log_.add("hold_cancelled"); }
  void hold_lost() override { log_.add("hold_lost"); }
  void registration_changed(session::TriggerStatus) override {}
  void escape_pressed() override {}
  bool claims_escape() override { return false; }
  void out_of_time(std::shared_ptr<std::promise<void>> done) override {
    {
      std::lock_guard lock(mutex_);
      done_ = std::move(done);
    }
    log_.add("out_of_time");
  }
  void play(bar::BarSound) override {}
  bool copy() override { return true; }
  void dismiss() override {}
  void ended(session::reliability::DictationAttemptEnd end, session::reliability::ReliabilityWarningReport) override {
    log_.add("ended " + std::to_string(end.attempt.value));
  }

  // As the session does once the dictation has wound up.
  void let_go() {
    std::lock_guard lock(mutex_);
    done_.reset();
  }

 private:
  Log& log_;
  std::mutex mutex_;
  std::shared_ptr<std::promise<void>> done_;
};

// The extension's finish time: it keeps the expiry it is handed.
class FinishTime final : public host::KeyboardFinishTime {
 public:
  explicit FinishTime(Log& log) : log_(log) {}
  std::string debug_form() const override { return "FinishTime"; }
  void hold(std::shared_ptr<KeyboardFinishExpiry> expiry) override {
    {
      std::lock_guard lock(mutex_);
      expiry_ = std::move(expiry);
    }
    log_.add("hold " + std::to_string(expiry_->sequence()));
  }
  void release() override { log_.add("release"); }
  std::shared_ptr<KeyboardFinishExpiry> expiry() {
    std::lock_guard lock(mutex_);
    return expiry_;
  }

 private:
  Log& log_;
  std::mutex mutex_;
  std::shared_ptr<KeyboardFinishExpiry> expiry_;
};

BarInput phase(DictationPhase::Value value) { return {BarInput::Phase{DictationPhase{std::move(value)}}}; }
BarInput listening(std::uint64_t attempt) {
  return phase(DictationPhase::Listening{DictationAttemptId{attempt}, u"hi"});
}
BarInput writing(std::uint64_t attempt) {
  return phase(DictationPhase::Writing{DictationAttemptId{attempt}, std::nullopt});
}
BarInput ended(std::uint64_t attempt) {
  session::reliability::DictationAttemptEnd end;
  end.attempt = DictationAttemptId{attempt};
  return {BarInput::Ended{end}};
}

boost::asio::awaitable<void> drain_into(std::optional<KeyboardLink> link, std::shared_ptr<std::promise<void>> done) {
  co_await link->drained();
  link.reset();
  done->set_value();
}

class KeyboardHostTest : public features::testing::ScreenTest {
 protected:
  host::KeyboardPorts ports() {
    return host::KeyboardPorts{ports_, ports_, ports_, ports_,
                               ports_, ports_, ports_, std::make_shared<async::TestClock>(clock_)};
  }
  KeyboardHost spawn_keyboard() {
    return KeyboardHost::spawn(runtime_->handle(), ports(), KeyboardFacts{true}, context_.subscribe());
  }
  // Waits until everything sent through `link` so far was reduced and its
  // port calls have run.
  void drain(const KeyboardLink& link) {
    auto done = std::make_shared<std::promise<void>>();
    auto drained = done->get_future();
    (void)runtime_->handle().spawn(drain_into(link, std::move(done)));
    drained.wait();
  }
  // A dictation started with the key, let go early: the next tap finishes.
  void tap_to_finish(const KeyboardHost& keyboard) {
    keyboard.home_down();
    keyboard.link().send(listening(1));
    keyboard.home_up(false);
    drain(keyboard.link());
  }

  Log log_;
  async::TestClock clock_;
  std::shared_ptr<Ports> ports_ = std::make_shared<Ports>(log_);
  std::shared_ptr<FinishTime> time_ = std::make_shared<FinishTime>(log_);
};

TEST_F(KeyboardHostTest, APressReachesThePortsInOrderEachInputStampedWithAFreshRead) {
  const auto keyboard = spawn_keyboard();
  keyboard.home_down();
  drain(keyboard.link());
  // The facts' read, then the press's read and what the press asked for.
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"read", "read", "count", "began", "hold_began 0"}));
  EXPECT_EQ(keyboard.state().generation, 1U);
}

TEST_F(KeyboardHostTest, LeavingTheKeyWithNothingDictatedHoldsNoTime) {
  const auto keyboard = spawn_keyboard();
  keyboard.home_left(time_);
  drain(keyboard.link());
  EXPECT_EQ(log_.count("hold 1"), 0);
  EXPECT_EQ(log_.count("hold_ended"), 0);
}

TEST_F(KeyboardHostTest, LeavingWhileTapToFinishEndsTheHoldAndHoldsTheTimeUntilTheAttemptEnds) {
  const auto keyboard = spawn_keyboard();
  tap_to_finish(keyboard);
  keyboard.home_left(time_);
  drain(keyboard.link());
  EXPECT_EQ(log_.count("hold_ended"), 1);
  EXPECT_EQ(log_.count("hold 1"), 1);
  EXPECT_EQ(log_.count("release"), 0);
  keyboard.link().send(writing(1));
  keyboard.link().send(ended(1));
  drain(keyboard.link());
  EXPECT_EQ(log_.count("ended 1"), 1);
  EXPECT_EQ(log_.count("release"), 1);
  // The time was let go of once; an expiry now finds nothing held and
  // returns without troubling the session.
  time_->expiry()->expired();
  EXPECT_EQ(log_.count("out_of_time"), 0);
}

TEST_F(KeyboardHostTest, AnExpiryOfTheHeldTimeWaitsForTheSessionToLetGo) {
  const auto keyboard = spawn_keyboard();
  tap_to_finish(keyboard);
  keyboard.home_left(time_);
  drain(keyboard.link());
  auto expiry = time_->expiry();
  ASSERT_TRUE(expiry);
  std::thread extension([expiry] { expiry->expired(); });
  log_.wait_for("out_of_time");
  ports_->let_go();
  extension.join();
  // Run out, not released: the extension's time is already over.
  EXPECT_EQ(log_.count("release"), 0);
}

TEST_F(KeyboardHostTest, AnExpiryWaitsNoLongerThanHalfASecondOfTheCoreClock) {
  const auto keyboard = spawn_keyboard();
  tap_to_finish(keyboard);
  keyboard.home_left(time_);
  drain(keyboard.link());
  auto expiry = time_->expiry();
  ASSERT_TRUE(expiry);
  std::thread extension([expiry] { expiry->expired(); });
  log_.wait_for("out_of_time");
  clock_.wait_for_sleepers(1);
  clock_.advance(async::Duration::from_millis(500));
  extension.join();  // while the session still holds `done`
  ports_->let_go();
}

TEST_F(KeyboardHostTest, AnExpiryWhoseKeyboardHasGoneReturnsAtOnce) {
  std::shared_ptr<KeyboardFinishExpiry> expiry;
  {
    const auto keyboard = spawn_keyboard();
    tap_to_finish(keyboard);
    keyboard.home_left(time_);
    drain(keyboard.link());
    expiry = time_->expiry();
  }
  // Dropping the screen released the held time, by a direct call.
  log_.wait_for("release");
  EXPECT_EQ(log_.count("release"), 1);
  ASSERT_TRUE(expiry);
  expiry->expired();
  EXPECT_EQ(log_.count("out_of_time"), 0);
}

TEST_F(KeyboardHostTest, ARestartedTimerFiresOnce) {
  const auto keyboard = spawn_keyboard();
  const auto link = keyboard.link();
  link.send(listening(1));
  link.send(writing(1));
  drain(link);
  clock_.wait_for_sleepers(1);
  clock_.advance(async::Duration::from_seconds(2));
  link.send(listening(2));
  link.send(writing(2));  // restarts the cancel offer's timer, due at 5 s
  drain(link);
  // The clock moves on only once the restarted timer waits: armed later, it
  // would wait past the time the test moves to.
  clock_.wait_for_sleeper_until(async::Duration::from_seconds(5));
  const int reads = log_.count("read");
  auto observer = observe_with(keyboard);
  const std::uint64_t revision = keyboard.revision();
  // The first timer's time passes; only the second is left to wait.
  clock_.advance(async::Duration::from_seconds(1));
  clock_.advance(async::Duration::from_seconds(2));
  ASSERT_TRUE(observer->wait_for(revision + 1));
  drain(link);
  EXPECT_TRUE(keyboard.state().frame.button.has_value()) << "Cancel is offered";
  EXPECT_EQ(log_.count("read"), reads + 1) << "one firing was stamped";
}

TEST_F(KeyboardHostTest, TheBarsWindowAndPaneEffectsChangeNothingOnTheKeyboard) {
  const auto keyboard = spawn_keyboard();
  const auto link = keyboard.link();
  link.send(listening(1));
  link.send(phase(DictationPhase::Failed{DictationAttemptId{1}, {session::DictationFailure::SignedOut{}}}));
  drain(link);
  const auto before = keyboard.state();
  const auto lines = log_.lines();
  ASSERT_EQ(before.frame.name, KeyboardFrameName::signedOut);
  for (auto intent :
       {bar::BarIntent{bar::BarIntent::signIn{}}, bar::BarIntent{bar::BarIntent::openMicrophoneSettings{}}}) {
    link.send(BarInput{BarInput::Intent{intent}});
  }
  drain(link);
  EXPECT_EQ(keyboard.state(), before);
  auto after = log_.lines();
  std::erase(after, std::string("read"));
  std::vector<std::string> expected = lines;
  std::erase(expected, std::string("read"));
  EXPECT_EQ(after, expected) << "no port was called";
}

}  // namespace
}  // namespace velunor::features::keyboard::host_tests
