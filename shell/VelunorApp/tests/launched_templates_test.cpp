// The templates pane's share of the launched application: its store over
// the core's templates screen, which chooses and names applications through
// the settings' own chooser and names.

#include <gtest/gtest.h>

#include "launched_app.hpp"

namespace VelunorApp::launched_templates_test {
namespace {

TEST(LaunchedTemplates, TheStoreExistsExactlyWhenTheCoreMakesItsScreenOverTheSettingsChooserAndNames) {
  const struct {
    const char* name;
    bool noClient;
    bool noCore;
    bool noScreen;
    bool store;
  } cases[] = {
      {"a core with a client", false, false, false, true},
      {"a client-less core", true, false, false, true},
      {"a core that makes no templates screen", false, false, true, false},
      {"no core", true, true, false, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    struct Row : testing::LaunchedApp {
      void TestBody() override {}
    } app;
    app.outcomes_->failWithClient = row.noClient;
    app.outcomes_->failWithoutClient = row.noCore;
    app.outcomes_->noTemplatesScreen = row.noScreen;
    app.launch();
    const auto& delegate = *app.delegate_;
    EXPECT_EQ(delegate.templates() != nullptr, row.store);
    if (row.noCore) continue;

    // Asked once, with the very chooser and names the settings screen got.
    const auto told = app.core()->told();
    ASSERT_EQ(told.templates.size(), 1u);
    ASSERT_EQ(told.settings.size(), 1u);
    const auto& asked = told.templates.front();
    EXPECT_TRUE(asked.chooser);
    EXPECT_TRUE(asked.names);
    EXPECT_EQ(asked.chooser, told.settings.front().choices.chooser);
    EXPECT_EQ(asked.names, told.settings.front().choices.names);
  }
}

}  // namespace
}  // namespace VelunorApp::launched_templates_test
