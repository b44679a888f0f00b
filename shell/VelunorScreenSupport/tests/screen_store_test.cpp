#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/content_screens_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorScreenSupport/screen_store.hpp"
#include "core/main_thread.hpp"
#include "held_screen.hpp"
#include "screen_core.hpp"

namespace VelunorScreenSupport {
namespace {

using Testing::HeldScreen;
using Store = ScreenStore<std::string, std::string>;

std::shared_ptr<HeldScreen<std::string, std::string>> heldScreen() {
  return std::make_shared<HeldScreen<std::string, std::string>>("first");
}

// The test's thread is the main thread: the store's jobs run when it polls.
struct HeldStore : ::testing::Test {
  HeldStore() { main.poll(); }

  std::shared_ptr<Store> made(const std::function<void()>& afterFirstRead = {}) {
    auto first = std::make_shared<bool>(true);
    auto store = Store::make(
        main,
        [this, first, afterFirstRead] {
          auto state = screen->state();
          if (*first && afterFirstRead) afterFirstRead();
          *first = false;
          return state;
        },
        [this](const std::string& intent) { screen->send(intent); },
        [this](const std::shared_ptr<VelunorCore::ScreenObserver>& relay) { screen->observe(relay); });
    store->onChange = [this](const std::string& state) { changes.push_back(state); };
    return store;
  }

  VelunorPlatform::MainQueue main{1};
  std::shared_ptr<HeldScreen<std::string, std::string>> screen = heldScreen();
  std::vector<std::string> changes;
};

TEST_F(HeldStore, TheRevisionRule) {
  struct Step {
    // Held first (when `state` is set), then told; the main queue runs the
    // jobs after the step unless the next step is queued behind it.
    std::optional<std::string> state;
    std::uint64_t revision;
    bool queued = false;
  };
  struct Case {
    const char* name;
    std::uint64_t startRevision;
    std::vector<Step> steps;
    // What the store shows once the main queue ran its jobs.
    std::uint64_t applied;
    std::string state;
    int reads;
    std::vector<std::string> changes;
  };
  const std::vector<Case> cases{
      {"revision 0 told at registration", 0, {}, 0, "first", 1, {}},
      {"a revision told at registration", 2, {}, 2, "first", 2, {}},
      {"a newer revision", 0, {{"second", 1}}, 1, "second", 2, {"second"}},
      {"a lower revision after a higher one", 0, {{"fifth", 5}, {"third", 3}}, 5, "fifth", 2, {"fifth"}},
      {"the same revision twice without a read", 0, {{"fourth", 4}, {"later", 4}}, 4, "fourth", 2, {"fourth"}},
      {"the same revision twice, queued", 0, {{"fourth", 4, true}, {std::nullopt, 4}}, 4, "fourth", 2, {"fourth"}},
      {"an equal re-read", 0, {{"first", 6}}, 6, "first", 2, {}},
      {"the latest state, not the told one", 0, {{"second", 1, true}, {"third", 2}}, 2, "third", 3, {"third"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen = heldScreen();
    screen->hold("first", c.startRevision);
    changes.clear();
    const auto store = made();
    main.poll();
    for (const auto& step : c.steps) {
      if (step.state) screen->hold(*step.state, step.revision);
      screen->tell(step.revision);
      if (!step.queued) main.poll();
    }
    EXPECT_EQ(store->applied(), c.applied);
    EXPECT_EQ(store->state(), c.state);
    EXPECT_EQ(screen->reads(), c.reads);
    EXPECT_EQ(changes, c.changes);
  }
}

TEST_F(HeldStore, OnlyAChangedStateReachesItsReaders) {
  const auto store = made();
  main.poll();
  bool heard = false;
  auto tracking = VelunorPlatform::Views::trackOnce([&] { (void)store->state(); }, [&] { heard = true; });
  // An equal state under a newer revision invalidates nobody.
  screen->hold("first", 1);
  screen->tell(1);
  main.poll();
  EXPECT_FALSE(heard);
  screen->hold("second", 2);
  screen->tell(2);
  main.poll();
  EXPECT_TRUE(heard);
  EXPECT_EQ(changes, std::vector<std::string>{"second"});
}

TEST_F(HeldStore, AChangePublishedBetweenTheFirstReadAndTheRegistrationIsNotLost) {
  // The core publishes while the store is between its read and its
  // registration; the registration tells the new revision.
  const auto store = made([this] { screen->hold("published", 1); });
  EXPECT_EQ(store->state(), "first");
  main.poll();
  EXPECT_EQ(store->applied(), 1U);
  EXPECT_EQ(store->state(), "published");
  EXPECT_EQ(changes, std::vector<std::string>{"published"});
}

TEST_F(HeldStore, SendHandsTheIntentOverAndLeavesTheStateAlone) {
  const auto store = made();
  main.poll();
  store->send("tapped");
  EXPECT_EQ(main.poll(), 0U);
  EXPECT_EQ(screen->sent(), std::vector<std::string>{"tapped"});
  EXPECT_EQ(store->state(), "first");
  EXPECT_TRUE(changes.empty());
  // The change arrives when the core publishes it.
  screen->hold("after the tap", 1);
  screen->tell(1);
  main.poll();
  EXPECT_EQ(store->state(), "after the tap");
}

TEST_F(HeldStore, ATellingAfterTheStoreWentDoesNothing) {
  auto store = made();
  const auto relay = store->relay();
  main.poll();
  const auto reads = screen->reads();
  // One telling queued while the store lives, one after it went.
  screen->hold("second", 1);
  screen->tell(1);
  store.reset();
  EXPECT_TRUE(relay->changed(2).has_value());
  EXPECT_EQ(main.poll(), 2U);
  EXPECT_EQ(screen->reads(), reads);
  EXPECT_TRUE(changes.empty());
}

TEST_F(HeldStore, TellingsFromTwoThreadsInReverseOrderEndAtTheNewest) {
  const auto store = made();
  main.poll();
  screen->hold("newest", 200);
  // Each thread tells its half of the revisions, newest first.
  std::vector<std::thread> threads;
  for (const int parity : {0, 1}) {
    threads.emplace_back([&, parity] {
      for (int revision = 200 - parity; revision > 0; revision -= 2) screen->tell(static_cast<std::uint64_t>(revision));
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(main.poll(), 200U);
  EXPECT_EQ(store->applied(), 200U);
  EXPECT_EQ(store->state(), "newest");
  EXPECT_EQ(changes, std::vector<std::string>{"newest"});
  // At most the first job of each thread reads before the newest is taken.
  EXPECT_LE(screen->reads(), 3);
}

// A store over a real screen of a test core: the core tells the relay from
// its own threads and the store reads again on the main thread.
struct CoreStore : Testing::ScreenCore {
  // The states the store published, as its change hook saw them on main.
  struct Published {
    std::mutex mutex;
    std::condition_variable told;
    std::vector<VelunorCore::HomeState> states;
    bool onMain = true;
    bool waitFor(std::size_t count) {
      std::unique_lock lock(mutex);
      return told.wait_for(lock, std::chrono::seconds(30), [&] { return states.size() >= count; });
    }
  };
};

TEST_F(CoreStore, AHomeStoreFollowsTheCoresHomeScreen) {
  VelunorCore::testing::MainThread main;
  const auto core = clientless();
  ASSERT_TRUE(core);
  auto home = core->homeScreen();
  ASSERT_TRUE(home);
  Published published;
  auto store = main.run([&] {
    auto made = screenStore<VelunorCore::HomeState, VelunorCore::HomeIntent>(main.queue, *home);
    made->onChange = [&, queue = &main.queue](const VelunorCore::HomeState& state) {
      std::lock_guard lock(published.mutex);
      published.onMain = published.onMain && queue->isMain();
      published.states.push_back(state);
      published.told.notify_all();
    };
    return made;
  });
  home.reset();
  // The plain formatter names the locale in its dates: a new locale is a new
  // home state.
  const auto before = main.run([&] { return store->state(); });
  screens.formatter->locale = 1;
  core->localeChanged();
  ASSERT_TRUE(published.waitFor(1));
  main.run([&] {
    EXPECT_NE(store->state(), before);
    EXPECT_EQ(store->state(), published.states.back());
    EXPECT_GE(store->applied(), 1U);
  });
  EXPECT_TRUE(published.onMain);
  // The store keeps the screen: its intents still reach the core.
  main.run([&] { store->send(VelunorCore::HomeIntent::shown); });
  main.run([&] { store.reset(); });
  shutDown(core);
}

}  // namespace
}  // namespace VelunorScreenSupport
