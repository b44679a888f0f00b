// The launched application's offer to move itself to where it is
// installed: made when the copy runs from elsewhere, not when it runs from
// where it is installed, and carried out through the installer the
// settings screen was given.

#include <gtest/gtest.h>

#include "VelunorCore/generated/settings_screen.hpp"
#include "launched_app.hpp"

namespace VelunorApp::launched_move_test {
namespace {

using VelunorCore::SettingsIntent;
using VelunorCore::SettingsState;

using Launch = testing::LaunchedApp;

TEST_F(Launch, TheSettingsOfferTheMoveOnlyToACopyRunningFromWhereItIsNotInstalled) {
  const struct {
    const char* name;
    bool notInstalled;
  } cases[] = {{"not installed", true}, {"installed by its package", false}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    struct Row : testing::LaunchedApp {
      void TestBody() override {}
    } app;
    if (row.notInstalled) app.notInstalled();
    app.updatesOn();
    app.launch();
    ASSERT_TRUE(app.delegate_->settings());
    app.serveUntilSettings([](const SettingsState& state) { return !state.moveWindow.heading.empty(); });
    EXPECT_EQ(app.delegate_->settings()->state().moveWindow.offered, row.notInstalled);
  }
}

TEST_F(Launch, AMoveThatCannotBeMadeIsAnsweredToTheCoreAndTheApplicationRunsOn) {
  notInstalled();
  updatesOn();
  launch();
  ASSERT_TRUE(delegate_->settings());
  serveUntilSettings([](const SettingsState& state) { return state.moveWindow.offered; });
  const auto offered = delegate_->settings()->state().moveWindow;

  // The move fails; the core hears it through its reply and says so.
  delegate_->settings()->send(SettingsIntent{SettingsIntent::moveToApplications{}});
  serveUntilSettings([&](const SettingsState& state) {
    return state.moveWindow.sentence != offered.sentence && !state.moveWindow.controls.empty() &&
           !state.moveWindow.controls.back().busy;
  });
  EXPECT_EQ(placed_->moves.load(), 1);
  EXPECT_TRUE(application_.terminateAnswers().empty()) << "no terminate request was made";
}

}  // namespace
}  // namespace VelunorApp::launched_move_test
