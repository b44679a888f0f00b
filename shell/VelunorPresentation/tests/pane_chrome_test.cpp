#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorPlatform/Events/modifier_flags.hpp"
#include "VelunorPresentation/pane_heading.hpp"
#include "VelunorPresentation/settings_command.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::pane_chrome_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;

class PaneChrome : public ::testing::Test, protected Views::Testing::ViewsFixture {};

TEST_F(PaneChrome, AHeadingOnlyPaneIsItsHeaderAndARuleOverTheSurfaceFillingTheArea) {
  open([] { return PaneHeading{"Account"}.body(); });
  const auto& root = window_->root();
  ASSERT_EQ(root.children.size(), 3U);
  EXPECT_EQ(root.children[1].node.kind, NodeKind::divider);
  EXPECT_EQ(root.children[2].node.kind, NodeKind::spacer);
  ASSERT_TRUE(root.node.modifiers.frame);
  EXPECT_EQ(root.node.modifiers.frame->alignment, Views::Alignment::topLeading);
  ASSERT_TRUE(root.background);
  EXPECT_EQ(root.background->node.color, SetupStyle::surface);
  const auto nodes = tree(root);
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_EQ(nodes[0].label, "Account");
  EXPECT_EQ(nodes[0].traits, std::vector<Views::AccessibilityTrait>{Views::AccessibilityTrait::header});
}

TEST_F(PaneChrome, TheSettingsCommandIsTheCoresTitleOnCommandCommaAndRunsOnTheMainThread) {
  std::vector<std::thread::id> ran;
  auto& probe = open([&] {
    return SettingsCommand{&queue_, [&] { ran.push_back(std::this_thread::get_id()); }}.body();
  });
  const auto& button = window_->root();
  ASSERT_EQ(button.node.kind, NodeKind::button);
  EXPECT_EQ(tree(button).at(0).label, VelunorCore::windowTitles().settingsCommand);
  ASSERT_TRUE(button.node.modifiers.keyboardShortcut);
  EXPECT_EQ(button.node.modifiers.keyboardShortcut->key, ",");
  EXPECT_EQ(button.node.modifiers.keyboardShortcut->modifiers, VelunorPlatform::ModifierFlag::command);

  EXPECT_FALSE(probe.key({",", 0})) << "comma alone is no command";
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(probe.key({",", VelunorPlatform::ModifierFlag::command}));
  ASSERT_EQ(ran.size(), 1U);
  EXPECT_EQ(ran[0], std::this_thread::get_id());
  // Chosen off the main thread, it waits for the main thread to run it.
  std::thread menu([&] {
    button.node.action();
    queue_.post([&] { queue_.stop(); });
  });
  queue_.run();
  menu.join();
  ASSERT_EQ(ran.size(), 2U);
  EXPECT_EQ(ran.at(1), std::this_thread::get_id());
}

}  // namespace
}  // namespace VelunorPresentation::pane_chrome_test
