// The services every screen uses, handed to a core through the binding: the
// permission port that a bundle may leave out, the formatter's year through
// its plain out slot, the observers a failing one does not hold up, and the
// shell's tables once the core is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/bar_ports_converters.hpp"
#include "VelunorCore/generated/screen_ports_converters.hpp"
#include "VelunorCore/generated/settings_port_interfaces_converters.hpp"
#include "held_ports.hpp"
#include "policy/open_policy.h"
#include "run_awaitable.hpp"
#include "screens/screen_fixture.hpp"

namespace VelunorCore::testing::screens::services {
namespace {

// Every table of the screen services and of the bar's ports.
std::vector<std::size_t> servicesHeld() {
  return {held<Formatter>(),        held<Navigator>(),      held<LinkOpener>(),
          held<PermissionStatus>(), held<ScreenObserver>(), held<BarChoices>(),
          held<BarSoundPlayer>(),   held<LevelObserver>(),  held<PlatformSettings>()};
}

std::optional<std::string> microphoneFact(const AccountState& state) {
  const auto found = std::find_if(state.diagnostics.begin(), state.diagnostics.end(),
                                  [](const AccountFact& fact) { return fact.id == "account.diagnostics.microphone"; });
  if (found == state.diagnostics.end()) return std::nullopt;
  return found->value;
}

// Fails every change it is told of, alternately by its typed failure and by
// throwing, and counts them.
class FailingObserver final : public ScreenObserver {
 public:
  std::expected<void, BoundaryError<PortFailure>> changed(std::uint64_t) override {
    int now = 0;
    {
      std::lock_guard lock(mutex_);
      now = told_++;
    }
    changed_.notify_all();
    if (now % 2 == 0) {
      return std::unexpected(BoundaryError<PortFailure>(PortFailure{PortFailure::Unexpected{"the window is gone"}}));
    }
    throw std::runtime_error("the store is gone");
  }
  // Blocks until told `count` times; false at a limit only a failing test
  // reaches.
  bool waitForTold(int count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return told_ >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int told_ = 0;
};

TEST_F(ScreenCore, ABundleWithOrWithoutThePermissionPortMakesACore) {
  const auto before = held<PermissionStatus>();
  for (const bool permissions : {true, false}) {
    SCOPED_TRACE(permissions ? "with" : "without");
    {
      auto ports = screens.services();
      if (!permissions) ports.permissions = std::nullopt;
      auto made = Core::withoutClient(CopyPlatform::macos, CoreLinks{}, std::nullopt, ports);
      ASSERT_TRUE(made);
      const auto core = kept(std::move(*made));
      EXPECT_EQ(held<PermissionStatus>(), before + (permissions ? 1 : 0)) << "the core keeps the port it was given";
      const auto account = core->accountScreen();
      ASSERT_TRUE(account);
      const auto seen = observed(*account);
      // The account pane reads the permissions once it starts.
      EXPECT_TRUE(seen->waitUntil([&] { return microphoneFact((*account)->state()).has_value(); }));
      if (permissions) {
        EXPECT_TRUE(seen->waitUntil([&] { return microphoneFact((*account)->state()) == "Allowed"; }));
      } else {
        EXPECT_NE(microphoneFact((*account)->state()), "Allowed") << "nobody said so";
      }
      run(core->shutdownCompleted());
    }
    velunor_test_join_cores();
    EXPECT_EQ(held<PermissionStatus>(), before);
  }
}

TEST_F(ScreenCore, TheYearComesBackThroughItsPlainSlot) {
  const std::shared_ptr<Formatter> formatter = screens.formatter;
  const auto before = held<Formatter>();
  const auto handle = BoundaryConverter<std::shared_ptr<Formatter>>::lower(formatter);
  CoreCallStatus status{0, {0, 0, nullptr}};
  const std::int32_t year = velunor_ffi_fn_method_formatter_year(handle, kNowMs, &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(year, 2024);
  EXPECT_EQ(status.error_buf.data, nullptr) << "no buffer made";
  EXPECT_EQ(held<Formatter>(), before) << "the call took the handle";
}

TEST_F(ScreenCore, AnObserverThatFailsHoldsUpNoLaterRevision) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto scratch = core->scratchScreen(screens.lent<RecordingSheet>(screens.log));
  ASSERT_TRUE(scratch);
  const auto failing = std::make_shared<FailingObserver>();
  (*scratch)->observe(failing);
  const auto seen = observed(*scratch);
  // Each dictation adds to the sheet's text, so each is a change.
  for (const auto& [text, shown] : std::vector<std::pair<std::string, std::string>>{
           {"one", "one"}, {"two", "one two"}, {"three", "one two three"}}) {
    (*scratch)->dictated(text);
    EXPECT_TRUE(seen->waitUntil([&] { return (*scratch)->state().text == std::optional<std::string>(shown); }));
  }
  // The failing observer is still told of each change: neither form of its
  // failure dropped it, and the other observer heard every revision.
  EXPECT_TRUE(failing->waitForTold(3));
  // The sheet's text can show a change before every observer has heard of it.
  EXPECT_TRUE(seen->waitFor((*scratch)->revision()));
  const auto revisions = seen->revisions();
  ASSERT_FALSE(revisions.empty());
  for (std::size_t i = 1; i < revisions.size(); ++i) EXPECT_EQ(revisions[i], revisions[i - 1] + 1);
  EXPECT_EQ(revisions.back(), (*scratch)->revision());
  run(core->shutdownCompleted());
}

TEST_F(ScreenCore, EveryTableIsEmptyAgainOnceTheCoreIsGone) {
  const auto before = servicesHeld();
  {
    const auto core = full();
    ASSERT_TRUE(core);
    const auto bar = core->barScreen(screens.bar());
    const auto home = core->homeScreen();
    ASSERT_TRUE(bar && home);
    const auto barSeen = observed(*bar);
    const auto homeSeen = observed(*home);
    ASSERT_TRUE(homeSeen->waitFor(1));
    EXPECT_NE(servicesHeld(), before) << "the core holds the shell's ports while it lives";
    run(core->shutdownCompleted());
  }
  velunor_test_join_cores();
  EXPECT_TRUE(screens.releases->waitUntil([&] { return servicesHeld() == before; }));
  EXPECT_EQ(servicesHeld(), before);
}

}  // namespace
}  // namespace VelunorCore::testing::screens::services
