// A bar attached to a test core's session through the binding: what a whole
// dictation tells it, which bar hears the session, and how long the
// shutdown waits for a bar that does not drain.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "run_awaitable.hpp"
#include "screens/screen_fixture.hpp"

namespace VelunorCore::testing::screens {
namespace {

using session::armed;
using session::is;
using session::json;
using session::kCompleted;
using session::phaseIs;

// The bar's stored values, read for every input the bar takes; once told,
// the next read waits until the test lets it go.
class HeldBarChoices final : public BarChoices {
 public:
  BarLocalValues read() override {
    if (holding_.exchange(false)) {
      entered_->count_down();
      released_->wait();
    }
    return StoredBarChoices().read();
  }
  void holdNextRead() { holding_ = true; }
  void waitEntered() const { entered_->wait(); }
  void release() const { released_->count_down(); }

 private:
  std::atomic<bool> holding_{false};
  // Shared with the bar's reading thread, which may outlive the test's wait.
  std::shared_ptr<std::latch> entered_ = std::make_shared<std::latch>(1);
  std::shared_ptr<std::latch> released_ = std::make_shared<std::latch>(1);
};

TEST_F(ScreenCore, AWholeDictationReachesTheBarWithItsLevelsAndTheShellStillHearsTheEnd) {
  const auto core = full();
  ASSERT_TRUE(core);
  const auto bar = core->barScreen(screens.bar());
  ASSERT_TRUE(bar);
  const auto seen = observed(*bar);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);

  dictateUntilPlanned(*listener);
  waitUntil([&] { return !server->actionResults().empty(); });
  ASSERT_TRUE(server->emit(json(kCompleted)));
  (void)await(is<CoreEvent::attemptEnded>());
  (void)await(armed());

  EXPECT_GT(seen->latest(), 1U) << "the bar drew the dictation";
  EXPECT_FALSE(screens.levels->levels().empty()) << "the microphone's levels reached the bar's meter";
  run(core->shutdownCompleted());
}

TEST_F(ScreenCore, ASecondBarTakesTheSessionAndAKeyboardFindsTheSlotTaken) {
  const auto core = full();
  ASSERT_TRUE(core);
  const auto first = core->barScreen(screens.bar());
  const auto second = core->barScreen(screens.bar());
  ASSERT_TRUE(first && second);
  const auto first_seen = observed(*first);
  const auto second_seen = observed(*second);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);
  listener->holdBegan(HoldIntent::dictate, 1);
  (void)await(phaseIs<DictationPhase::listening>());
  EXPECT_TRUE(second_seen->waitFor(2)) << "the newer bar draws the session";
  EXPECT_EQ(first_seen->latest(), 1U) << "the older bar hears nothing more of it";

  // A phone keyboard does not push a bar out; its ports go back at once.
  const auto presses = BoundaryConverter<std::shared_ptr<KeyboardPresses>>::handleMap().size();
  EXPECT_FALSE(core->keyboardScreen(screens.keyboard(), {true}));
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<KeyboardPresses>>::handleMap().size(), presses);
  listener->holdEnded();
  run(core->shutdownCompleted());
}

TEST_F(ScreenCore, AShutdownWaitsHalfASecondOfTheCoresClockForABarThatDoesNotDrain) {
  const auto held = holdInCapture();
  const auto core = full();
  ASSERT_TRUE(core);
  auto choices = std::make_shared<HeldBarChoices>();
  auto ports = screens.bar();
  ports.choices = choices;
  const auto bar = core->barScreen(ports);
  ASSERT_TRUE(bar);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);
  // The session waits in the shell's capture of the field for its 2 s; the
  // bar's pump waits in the shell's read of its values, ahead of any drain.
  listener->holdBegan(HoldIntent::dictate, 1);
  held.entered->wait();
  choices->holdNextRead();
  (*bar)->send(BarIntent{BarIntent::hover{true}});
  choices->waitEntered();

  const auto sleepers = clock->pendingSleepers();
  boost::asio::io_context context;
  auto stopped = boost::asio::co_spawn(context, core->shutdownCompleted(), boost::asio::use_future);
  std::thread waiter([&] { context.run(); });
  waitUntil([&] { return clock->pendingSleepers() > sleepers; });
  clock->advance(2.0);
  // The session's limit passed; the bar's drain now waits on the clock.
  waitUntil([&] { return clock->pendingSleepers() > sleepers; });
  clock->advance(0.4);
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "stopped before the drain's half second";
  clock->advance(0.1);
  stopped.get();
  waiter.join();
  choices->release();
  held.released->count_down();
}

TEST_F(ScreenCore, WithoutABarTheShutdownWaitsForNoDrain) {
  const auto core = full();
  ASSERT_TRUE(core);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);
  // The session confirms at once and no bar is there: the core stops
  // without its clock moving.
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::screens
