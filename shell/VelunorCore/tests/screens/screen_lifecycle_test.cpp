// What the shell tells a core about the account, the hold-key registration,
// the device's preferences and the locale, as its screens show it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "run_awaitable.hpp"
#include "screens/screen_fixture.hpp"

namespace VelunorCore::testing::screens {
namespace {

TEST_F(ScreenCore, ASignOutClearsTheScratchSheetTheShellHolds) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto scratch = core->scratchScreen(screens.lent<RecordingSheet>(screens.log));
  ASSERT_TRUE(scratch);
  const auto seen = observed(*scratch);
  (*scratch)->dictated("a draft");
  EXPECT_TRUE(seen->waitUntil([&] { return (*scratch)->state().text == std::optional<std::string>("a draft"); }));
  core->signedOut();
  EXPECT_TRUE(seen->waitUntil([&] { return !(*scratch)->state().text.has_value(); }));
  run(core->shutdownCompleted());
}

TEST_F(ScreenCore, OnlyARegistrationLostWithTheAccountReachesTheProblemReport) {
  const auto core = full();
  ASSERT_TRUE(core);
  const auto report = core->problemReportScreen();
  ASSERT_TRUE(report);
  const auto composing = [&](const std::string& text) {
    const auto state = (*report)->state();
    const auto* compose = std::get_if<ProblemReportBody::compose>(&state.body.value);
    return compose != nullptr && compose->text == text;
  };
  const auto seen = observed(*report);
  // The report takes its inputs in order: had the kept registration reached
  // it, the report would be signed out before it took the text.
  // Opened by someone signed in, the report composes.
  identity->answerInline(VelunorShellSupport::IdentityState::signedIn);
  (*report)->send(ProblemReportIntent{ProblemReportIntent::opened{}});
  core->registrationChanged(false);
  (*report)->send(ProblemReportIntent{ProblemReportIntent::typed{"it stopped"}});
  EXPECT_TRUE(seen->waitUntil([&] { return composing("it stopped"); }));
  core->registrationChanged(true);
  EXPECT_TRUE(seen->waitUntil(
      [&] { return std::holds_alternative<ProblemReportBody::unavailable>((*report)->state().body.value); }));
  run(core->shutdownCompleted());
}

TEST_F(ScreenCore, TheDevicesPreferencesAndTheLocaleReachTheLiveScreens) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto home = core->homeScreen();
  ASSERT_TRUE(home);
  const auto seen = observed(*home);
  ASSERT_TRUE(seen->waitFor(1));
  // Every screen reads the context's new facts again: the home pane writes
  // its date again.
  const auto written = screens.formatter->dates();
  core->localPreferencesChanged(LocalPreferencesSnapshot{"rightCommand"});
  EXPECT_TRUE(screens.formatter->waitForDatesBeyond(written));
  // A new locale is a change the pane shows.
  const auto revision = seen->latest();
  screens.formatter->locale = 1;
  core->localeChanged();
  EXPECT_TRUE(seen->waitFor(revision + 1));
  run(core->shutdownCompleted());
}

TEST_F(ScreenCore, ACoreWithoutScreensHearsTheShellsChangesAndDoesNothing) {
  const auto core = screenless();
  ASSERT_TRUE(core);
  core->localPreferencesChanged(LocalPreferencesSnapshot{"fn"});
  core->localeChanged();
  core->signedOut();
  core->registrationChanged(true);
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::screens
