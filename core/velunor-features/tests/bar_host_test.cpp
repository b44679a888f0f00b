// The bar on the dictation road: every input stamped by the pump, the port
// calls on the bar's queue, the expiry on the test clock, the level gate.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "screen_fixture.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/features/bar/host/bar_host.hpp"
#include "velunor/features/context/hold_key.hpp"

namespace velunor::features::bar::host {
namespace {

using features::testing::drop_signal;
using features::testing::DropSignal;
using features::testing::make_latch;
using session::DictationAttemptId;
using session::DictationPhase;

// What the bar asked of its ports, in order.
class PortLog {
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
  // The lines once `line` is among them.
  std::vector<std::string> wait_for(const std::string& line) const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable seen_;
  std::vector<std::string> lines_;
};

BarLocalValues values(BarEdge edge = BarEdge::bottom) {
  return BarLocalValues{.hold_key = context::HoldKey::fn,
                        .replacement = ReplacementShortcut{ReplacementShortcut::unavailable{}},
                        .sounds = true,
                        .edge = edge,
                        .shows_words = true,
                        .hides_when_idle = false,
                        .clipboard_consent = false,
                        .escape_cancels = true};
}

// The per-device values: each read takes the next of the script (the last
// one stays); the first read may be held until the test lets it go.
class ScriptedLocal final : public BarLocal {
 public:
  std::string debug_form() const override { return "ScriptedLocal"; }
  BarLocalValues read() override {
    if (hold_) hold_->wait();
    std::lock_guard lock(mutex_);
    ++reads_;
    if (std::exchange(throws_next_, false)) throw std::runtime_error("the defaults are unreadable");
    if (script_.size() > 1) {
      auto next = script_.front();
      script_.pop_front();
      return next;
    }
    return script_.front();
  }
  void script(std::deque<BarLocalValues> script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  void throw_next() {
    std::lock_guard lock(mutex_);
    throws_next_ = true;
  }

  std::shared_ptr<std::latch> hold_;

 private:
  mutable std::mutex mutex_;
  std::deque<BarLocalValues> script_{values()};
  int reads_ = 0;
  bool throws_next_ = false;
};

// Every other port, writing to the log; a sound may be held until released.
class LoggingPorts final : public BarSounds,
                           public LevelObserver,
                           public PlatformSettings,
                           public BarRecoveryWords,
                           public BarAttemptEnds,
                           public BarTemplates,
                           public ports::Navigator {
 public:
  explicit LoggingPorts(PortLog& log) : log_(log) {}
  std::string debug_form() const override { return "LoggingPorts"; }

  void play(BarSound sound) override {
    log_.add(sound == BarSound::start ? "play start" : "play stop");
    if (hold_sound_) hold_sound_->wait();
    log_.add("played");
  }
  void level(float value) override { log_.add("level " + std::to_string(value).substr(0, 3)); }
  void open(PlatformSettingsPane) override { log_.add("pane"); }
  void open(ports::ShellDestination) override { log_.add("navigate"); }
  bool copy() override { return true; }
  void dismiss() override { log_.add("dismiss"); }
  void ended(session::reliability::DictationAttemptEnd end, session::reliability::ReliabilityWarningReport) override {
    log_.add("ended " + std::to_string(end.attempt.value));
  }
  std::optional<session::TemplateView> held() override {
    std::lock_guard lock(mutex_);
    return held_;
  }
  // As the session's bridge answers a reply the session dropped.
  boost::asio::awaitable<session::SwitchOutcome> switch_() override {
    log_.add("switch");
    co_return session::SwitchOutcome::unavailable;
  }
  void hold(session::TemplateView view) {
    std::lock_guard lock(mutex_);
    held_ = std::move(view);
  }
  bool copy_alternative() override { return false; }
  void answer(bool) override {}

  std::shared_ptr<std::latch> hold_sound_;

 private:
  PortLog& log_;
  std::mutex mutex_;
  std::optional<session::TemplateView> held_;
};

// A clock that tells the test when nothing holds it any more.
class WatchedClock final : public async::ClientClock {
 public:
  WatchedClock(async::TestClock clock, std::shared_ptr<DropSignal> gone)
      : clock_(std::move(clock)), gone_(std::move(gone)) {}
  async::Duration now() const override { return clock_.now(); }
  boost::asio::awaitable<void> sleep(async::Duration duration) const override { return clock_.sleep(duration); }
  void write_debug(std::ostream& out) const override { clock_.write_debug(out); }

 private:
  async::TestClock clock_;
  std::shared_ptr<DropSignal> gone_;
};

BarInput listening(std::uint64_t attempt) {
  return {BarInput::Phase{DictationPhase{DictationPhase::Listening{DictationAttemptId{attempt}, u"hi"}}}};
}
BarInput too_long(std::uint64_t attempt) {
  return {BarInput::Phase{
      DictationPhase{DictationPhase::Failed{DictationAttemptId{attempt}, {session::DictationFailure::TooLong{}}}}}};
}
BarInput applied(std::uint64_t attempt) {
  return {BarInput::Phase{DictationPhase{
      DictationPhase::Completed{DictationAttemptId{attempt}, protocol::generated::SessionOutcome::Applied}}}};
}
BarInput ended(std::uint64_t attempt) {
  session::reliability::DictationAttemptEnd end;
  end.attempt = DictationAttemptId{attempt};
  return {BarInput::Ended{end}};
}

// The link goes before the drain is reported, so it keeps the pump open no
// longer than the test expects.
boost::asio::awaitable<void> drain_into(std::optional<BarLink> link, PortLog* log) {
  co_await link->drained();
  link.reset();
  log->add("drained");
}

class BarHostTest : public features::testing::ScreenTest {
 protected:
  BarPorts ports(std::shared_ptr<const async::ClientClock> clock = nullptr) {
    if (!clock) clock = std::make_shared<async::TestClock>(clock_);
    return BarPorts{local_, logging_, logging_, logging_, logging_, logging_, logging_, std::move(clock), logging_};
  }
  BarHost spawn_bar() { return BarHost::spawn(runtime_->handle(), ports(), context_.subscribe()); }
  // Waits until everything sent through `link` so far has been reduced and
  // its port calls have run.
  void drain(const BarLink& link) {
    PortLog drained;
    (void)runtime_->handle().spawn(drain_into(link, &drained));
    drained.wait_for("drained");
  }
  std::vector<std::string> levels() const {
    std::vector<std::string> out;
    for (auto& line : log_.lines()) {
      if (line.starts_with("level")) out.push_back(line);
    }
    return out;
  }

  PortLog log_;
  async::TestClock clock_;
  std::shared_ptr<ScriptedLocal> local_ = std::make_shared<ScriptedLocal>();
  std::shared_ptr<LoggingPorts> logging_ = std::make_shared<LoggingPorts>(log_);
};

TEST_F(BarHostTest, InputsSentBackToBackAreReducedInOrderEachWithItsOwnReading) {
  local_->hold_ = make_latch();
  // The first read stamps the opening preferencesChanged.
  local_->script({values(BarEdge::top), values(BarEdge::bottom), values(BarEdge::top)});
  const auto bar = spawn_bar();
  std::vector<BarEdge> edges;
  auto observer = std::make_shared<features::testing::RecordingObserver>();
  bar.observe(observer);
  observer->set_reader([&](std::uint64_t) { edges.push_back(bar.state().edge); });
  bar.send(BarIntent{BarIntent::preferencesChanged{}});
  bar.send(BarIntent{BarIntent::preferencesChanged{}});
  local_->hold_->count_down();
  ASSERT_TRUE(observer->wait_for(4));
  EXPECT_EQ(edges, (std::vector<BarEdge>{BarEdge::top, BarEdge::bottom, BarEdge::top}));
  EXPECT_EQ(local_->reads(), 3);
}

TEST_F(BarHostTest, TheOpeningPreferencesAreReducedBeforeASessionEventSentAtOnce) {
  local_->hold_ = make_latch();
  local_->script({values(BarEdge::top)});
  const auto bar = spawn_bar();
  bar.link().send(listening(1));
  std::vector<std::pair<BarEdge, bool>> shown;
  auto observer = std::make_shared<features::testing::RecordingObserver>();
  bar.observe(observer);
  observer->set_reader([&](std::uint64_t) {
    const auto state = bar.state();
    shown.emplace_back(state.edge, std::holds_alternative<generated::BarFrame::listening>(state.frame.value));
  });
  local_->hold_->count_down();
  ASSERT_TRUE(observer->wait_for(3));
  // Placed at the top first; then listening, placed as the values said.
  EXPECT_EQ(shown, (std::vector<std::pair<BarEdge, bool>>{{BarEdge::top, false}, {BarEdge::top, true}}));
}

TEST_F(BarHostTest, AReadThatThrowsCostsItsInputAloneAndThePumpGoesOn) {
  const auto bar = spawn_bar();
  const auto link = bar.link();
  drain(link);
  local_->throw_next();
  link.send(listening(1));  // dropped with its read
  local_->script({values(BarEdge::top)});
  bar.send(BarIntent{BarIntent::preferencesChanged{}});
  drain(link);
  EXPECT_EQ(local_->reads(), 3);
  EXPECT_EQ(bar.state().edge, BarEdge::top);
  EXPECT_FALSE(std::holds_alternative<generated::BarFrame::listening>(bar.state().frame.value));
  EXPECT_TRUE(log_.lines().empty()) << "no start sound for the dropped input";
}

TEST_F(BarHostTest, ADrainIsAnsweredOnlyAfterTheSoundItFollowsHasPlayed) {
  logging_->hold_sound_ = make_latch();
  const auto bar = spawn_bar();
  const auto link = bar.link();
  link.send(listening(1));
  (void)runtime_->handle().spawn(drain_into(link, &log_));
  log_.wait_for("play start");
  logging_->hold_sound_->count_down();
  EXPECT_EQ(log_.wait_for("drained"), (std::vector<std::string>{"play start", "played", "drained"}));
}

TEST_F(BarHostTest, ADrainOnAnEndedPumpCompletesAtOnce) {
  auto link = spawn_bar().link();
  runtime_->shutdown_and_join();  // the pump ends with the runtime
  runtime_ = features::testing::two_worker_runtime();
  drain(link);  // returns: nothing is left to answer the marker
  link.send(listening(1));
  link.level(0.5F);
  EXPECT_TRUE(levels().empty());
}

TEST_F(BarHostTest, APendingExpiryFiresIntoNothingOnceTheHostAndEveryLinkAreGone) {
  auto gone = make_latch();
  {
    auto bar = BarHost::spawn(runtime_->handle(), ports(std::make_shared<WatchedClock>(clock_, drop_signal(gone))),
                              context_.subscribe());
    auto link = bar.link();
    link.send(listening(1));
    link.send(too_long(1));  // an end frame, which expires after five seconds
    drain(link);
    clock_.wait_for_sleepers(1);
  }
  const int reads = local_->reads();
  clock_.advance(async::Duration::from_seconds(5));
  gone->wait();  // the expiry task and the screen have both let go of the clock
  EXPECT_EQ(local_->reads(), reads) << "nothing was stamped after the expiry";
}

TEST_F(BarHostTest, LevelsPassOnlyWhileListeningAndLeavingSendsOneSilence) {
  const auto bar = spawn_bar();
  const auto link = bar.link();
  link.level(0.1F);  // hidden
  link.send(listening(1));
  drain(link);
  link.level(0.5F);
  link.send(too_long(1));  // the first input that leaves listening
  link.send(ended(1));
  drain(link);
  link.level(0.7F);  // a notice is drawn
  EXPECT_EQ(levels(), (std::vector<std::string>{"level 0.5", "level 0.0"}));
  EXPECT_EQ(log_.wait_for("ended 1").back(), "ended 1");
}

TEST_F(BarHostTest, ASwitchTheSessionCouldNotAnswerClosesTheTemplateFrame) {
  session::TemplateView email;
  email.name = "Email";
  email.words = 42;
  email.inserted = protocol::generated::TemplateInserted::formatted;
  email.switchable = true;
  logging_->hold(email);
  const auto bar = spawn_bar();
  auto observer = std::make_shared<features::testing::RecordingObserver>();
  bar.observe(observer);
  bool shown = false;
  observer->set_reader([&](std::uint64_t) {
    const bool template_frame = std::holds_alternative<generated::BarFrame::template_>(bar.state().frame.value);
    if (template_frame) shown = true;
    if (shown && !template_frame) log_.add("closed");
  });
  const auto link = bar.link();
  link.send(listening(1));
  link.send(applied(1));
  drain(link);
  ASSERT_TRUE(shown) << "the success shows the held template";
  bar.send(BarIntent{BarIntent::switchTemplate{}});
  const auto lines = log_.wait_for("closed");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"switch", "closed"}));
}

}  // namespace
}  // namespace velunor::features::bar::host
