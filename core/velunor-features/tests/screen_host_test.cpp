#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "screen_fixture.hpp"
#include "velunor/async/oneshot.hpp"

namespace velunor::features::testing {
namespace {

using screen::ScreenHost;

TEST_F(ScreenTest, AFreshHostAnswersTheStateDerivedAtSpawnAsRevisionOne) {
  auto host = spawn(CounterScreen(7));
  EXPECT_EQ(host.revision(), 1u);
  EXPECT_EQ(host.state(), (CounterState{7, 0}));
  auto first = observe_with(host);
  ASSERT_EQ(first->told().size(), 1u);  // told at once, on this thread
  EXPECT_EQ(first->told()[0].revision, 1u);
  EXPECT_EQ(first->told()[0].thread, std::this_thread::get_id());
  host.send(add(1));
  ASSERT_TRUE(first->wait_for(2));
  auto later = observe_with(host);  // a later observer is told the revision then current
  EXPECT_EQ(later->revisions(), std::vector<std::uint64_t>{2});
  EXPECT_NE(first->told().back().thread, std::this_thread::get_id());  // a publish is told on the task's thread
}

TEST_F(ScreenTest, AnInputThatLeavesTheStateEqualPublishesNothing) {
  auto host = spawn(CounterScreen());
  auto observer = observe_with(host);
  host.send(add(0));  // handled, state unchanged
  host.send(add(2));
  ASSERT_TRUE(observer->wait_for(2));
  EXPECT_EQ(observer->revisions(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(host.state(), (CounterState{2, 1}));
}

// Writes "name:revision" to a log shared by several observers.
class LoggingObserver final : public screen::StateObserver {
 public:
  LoggingObserver(std::string name, std::shared_ptr<std::vector<std::string>> log, std::shared_ptr<std::mutex> mutex)
      : name_(std::move(name)), log_(std::move(log)), mutex_(std::move(mutex)) {}
  void changed(std::uint64_t revision) override {
    std::lock_guard lock(*mutex_);
    log_->push_back(name_ + ":" + std::to_string(revision));
  }
  std::string debug_form() const override { return name_; }

 private:
  std::string name_;
  std::shared_ptr<std::vector<std::string>> log_;
  std::shared_ptr<std::mutex> mutex_;
};

TEST_F(ScreenTest, ObserversAreToldInRegistrationOrderAndATwiceRegisteredOneTwice) {
  auto host = spawn(CounterScreen());
  auto log = std::make_shared<std::vector<std::string>>();
  auto mutex = std::make_shared<std::mutex>();
  auto a = std::make_shared<LoggingObserver>("a", log, mutex);
  auto b = std::make_shared<LoggingObserver>("b", log, mutex);
  host.observe(a);
  host.observe(b);
  host.observe(a);
  auto last = observe_with(host);  // told after the three above
  host.send(add(1));
  host.send(add(1));
  ASSERT_TRUE(last->wait_for(3));
  std::lock_guard lock(*mutex);
  EXPECT_EQ(*log, (std::vector<std::string>{"a:1", "b:1", "a:1", "a:2", "b:2", "a:2", "a:3", "b:3", "a:3"}));
}

TEST_F(ScreenTest, AContextChangeDuringAnInputIsDerivedAfterItOnItsOwn) {
  auto host = spawn(GateScreen());
  std::mutex mutex;
  std::map<std::uint64_t, GateState> states;
  auto observer = std::make_shared<RecordingObserver>();
  observer->set_reader([&](std::uint64_t revision) {
    auto state = host.state();  // read inside `changed`, as a shell store does
    std::lock_guard lock(mutex);
    states.emplace(revision, state);
  });
  host.observe(observer);
  auto entered = make_latch();
  auto release = make_latch();
  host.send(GateInput{entered, release, nullptr});
  entered->wait();
  context_.locale_changed();
  release->count_down();
  ASSERT_TRUE(observer->wait_for(3));
  std::lock_guard lock(mutex);
  // The input's state comes from the facts read before it; the change then
  // gives a second derivation.
  EXPECT_EQ(states.at(2), (GateState{1, 0, 0, std::nullopt}));
  EXPECT_EQ(states.at(3), (GateState{1, 0, 1, std::nullopt}));
}

TEST_F(ScreenTest, ContextChangesAreDerivedOnceEachAndEqualOnesNotAtAll) {
  auto host = spawn(GateScreen());
  auto observer = observe_with(host);
  ASSERT_TRUE(context_.local_preferences_changed(context::LocalPreferences(context::HoldKey::f5)));
  ASSERT_TRUE(observer->wait_for(2));
  EXPECT_EQ(host.state().hold_key, context::HoldKey::f5);
  EXPECT_FALSE(context_.local_preferences_changed(context::LocalPreferences(context::HoldKey::f5)));
  host.send(GateInput{});
  ASSERT_TRUE(observer->wait_for(3));
  EXPECT_EQ(observer->revisions(), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(host.state(), (GateState{1, 0, 0, context::HoldKey::f5}));
}

TEST_F(ScreenTest, WithTheContextGoneInputsAreStillServed) {
  std::optional<context::AppContext> own(std::in_place, protocol::generated::Platform::ios, links::Links{});
  own->locale_changed();
  auto host = ScreenHost<GateScreen>::spawn(runtime_->handle(), GateScreen(), own->subscribe());
  auto observer = observe_with(host);
  own.reset();
  host.send(GateInput{});
  host.send(GateInput{});
  ASSERT_TRUE(observer->wait_for(3));
  EXPECT_EQ(host.state(), (GateState{2, 1, 1, std::nullopt}));  // the last facts stay
}

TEST_F(ScreenTest, DroppingTheHostWithNoEffectEndsTheTaskAndDestroysAQueuedInput) {
  auto screen_gone = make_latch();
  auto input_gone = make_latch();
  auto observer = std::make_shared<RecordingObserver>();
  auto release = make_latch();
  {
    auto host = spawn(GateScreen(drop_signal(screen_gone)));
    host.observe(observer);
    auto entered = make_latch();
    host.send(GateInput{entered, release, nullptr});
    entered->wait();
    host.send(GateInput{nullptr, nullptr, drop_signal(input_gone)});
  }
  release->count_down();  // the host is gone before the first input ends
  input_gone->wait();
  screen_gone->wait();
  EXPECT_EQ(observer->revisions(), (std::vector<std::uint64_t>{1, 2}));  // the second input was never handled
}

TEST_F(ScreenTest, ARunningEffectKeepsTheScreenPublishingAfterItsHostIsGone) {
  auto effects = std::make_shared<Effects>();
  auto screen_gone = make_latch();
  auto observer = std::make_shared<RecordingObserver>();
  {
    auto host = spawn(EffectScreen(effects, drop_signal(screen_gone)));
    host.observe(observer);
    host.send(EffectInput{EffectInput::Start{}});
    host.send(EffectInput{EffectInput::Start{}});
    ASSERT_TRUE(observer->wait_for(3));
  }
  effects->answer(5);  // the second effect still holds a copy: handled
  ASSERT_TRUE(observer->wait_for(4));
  EXPECT_EQ(effects->running(), 1u);
  effects->answer(7);  // the last copy goes: the task ends
  screen_gone->wait();
  EXPECT_EQ(effects->running(), 0u);
}

TEST(ScreenHostEnd, ASendAfterTheEndAbandonsTheReplyChannelItCarries) {
  auto runtime = two_worker_runtime();
  context::AppContext context(protocol::generated::Platform::macos, links::Links{});
  auto host = ScreenHost<CounterScreen>::spawn(runtime->handle(), CounterScreen(3), context.subscribe());
  host.send(add(1));
  auto observer = std::make_shared<RecordingObserver>();
  host.observe(observer);
  ASSERT_TRUE(observer->wait_for(2));
  runtime->shutdown_and_join();  // the runtime's end ends the task
  auto [reply, answer] = async::oneshot::channel<std::int64_t>();
  CounterInput carrying = add(1);
  carrying.reply = std::move(reply);
  host.send(std::move(carrying));
  EXPECT_EQ(answer.try_receive(), std::unexpected(async::TryReceiveError::Closed));
  // The board still answers, and a late observer is told the final revision.
  EXPECT_EQ(host.state(), (CounterState{4, 1}));
  auto late = std::make_shared<RecordingObserver>();
  host.observe(late);
  EXPECT_EQ(late->revisions(), std::vector<std::uint64_t>{2});
}

TEST_F(ScreenTest, SendsFromManyThreadsKeepEachSendersOrder) {
  constexpr std::uint32_t senders = 4;
  constexpr std::uint64_t each = 400;
  auto host = spawn(OrderScreen());
  auto observer = observe_with(host);
  std::latch start(senders);
  std::vector<std::jthread> threads;
  for (std::uint32_t sender = 0; sender < senders; ++sender) {
    threads.emplace_back([&, sender, inbox = host.inbox()] {
      start.arrive_and_wait();
      for (std::uint64_t sequence = 0; sequence < each; ++sequence) inbox.send(OrderInput{sender, sequence});
    });
  }
  threads.clear();
  ASSERT_TRUE(observer->wait_for(senders * each + 1));
  EXPECT_EQ(host.state(), (OrderState{senders * each, 0}));
}

TEST_F(ScreenTest, AnObserverMayReadTheHostFromInsideChanged) {
  auto host = spawn(CounterScreen());
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> read;  // told, then read inside
  auto observer = std::make_shared<RecordingObserver>();
  observer->set_reader([&](std::uint64_t revision) {
    const auto now = host.revision();
    (void)host.state();
    std::lock_guard lock(mutex);
    read.emplace_back(revision, now);
  });
  host.observe(observer);
  std::jthread registering([&] {
    for (int i = 0; i < 50; ++i) host.observe(std::make_shared<RecordingObserver>());
  });
  for (int i = 0; i < 50; ++i) host.send(add(1));
  ASSERT_TRUE(observer->wait_for(51));
  registering.join();
  std::lock_guard lock(mutex);
  ASSERT_EQ(read.size(), 51u);
  for (const auto& [told, now] : read) EXPECT_GE(now, told);
}

// A screen whose model is broken: its input or state throws.
struct BrokenScreen {
  using Input = int;
  struct State {
    friend bool operator==(const State&, const State&) = default;
  };
  bool throw_in_state = false;
  void input(int, const context::ContextFacts&, const screen::Inbox<int>&) {
    throw std::runtime_error("the model lost its rows");
  }
  State state(const context::ContextFacts&) const {
    if (throw_in_state) throw std::logic_error("no state to show");
    return {};
  }
};

TEST(ScreenHostDeathTest, AThrowingScreenStopsTheProcessNamingItsType) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto runtime = two_worker_runtime();
        context::AppContext context(protocol::generated::Platform::macos, links::Links{});
        auto host = ScreenHost<BrokenScreen>::spawn(runtime->handle(), BrokenScreen{}, context.subscribe());
        host.send(1);
        std::latch never(1);
        never.wait();
      },
      "screen .*BrokenScreen: input threw: the model lost its rows");
  EXPECT_DEATH(
      {
        auto runtime = two_worker_runtime();
        context::AppContext context(protocol::generated::Platform::macos, links::Links{});
        (void)ScreenHost<BrokenScreen>::spawn(runtime->handle(), BrokenScreen{true}, context.subscribe());
      },
      "screen .*BrokenScreen: state threw: no state to show");
}

}  // namespace
}  // namespace velunor::features::testing
