#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPresentation/move_to_applications_views.hpp"
#include "kit_probe.hpp"
#include "move_screens.hpp"
#include "settings_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::move_to_applications_views_test {
namespace {

namespace Views = VelunorPlatform::Views;
using Testing::drawnTexts;
using Testing::findAll;
using VelunorCore::MoveWindowIntent;
using VelunorCore::MoveWindowState;

// The move window over a settings section of a screen the test holds.
class MoveWindow : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& shown(MoveWindowState move) {
    screen = std::make_shared<Testing::HeldSettings>(Testing::withMoveWindow(std::move(move)));
    section = SettingsSection::make(queue_, screen, nullptr, nullptr);
    return open([this] {
      return MoveToApplicationsView{section, [this](MoveWindowIntent intent) { performed.push_back(intent); }}.body();
    });
  }
  void publish(MoveWindowState move) {
    screen->publish(Testing::withMoveWindow(std::move(move)));
    probe_->settle();
  }

  std::shared_ptr<Testing::HeldSettings> screen;
  std::shared_ptr<SettingsSection> section;
  std::vector<MoveWindowIntent> performed;
};

TEST_F(MoveWindow, WithoutASettingsSectionNothingIsDrawnNotEvenTheSurface) {
  open([] { return MoveToApplicationsView{nullptr, [](MoveWindowIntent) {}}.body(); });
  const auto& root = window_->root();
  EXPECT_TRUE(root.children.empty());
  EXPECT_FALSE(root.background);
  EXPECT_FALSE(root.node.modifiers.frame);
  EXPECT_TRUE(Testing::tree(root).empty());
}

TEST_F(MoveWindow, ShowsTheCoresWordsWhateverTheOfferSaysAndHandsEachButtonsIntentToTheOwner) {
  for (const bool offered : {true, false}) {
    SCOPED_TRACE(offered);
    performed.clear();
    auto move = Testing::moveOffered();
    move.offered = offered;
    auto& probe = shown(move);
    const auto& root = window_->root();
    ASSERT_TRUE(root.node.modifiers.frame);
    EXPECT_EQ(root.node.modifiers.frame->width, 560);
    EXPECT_EQ(root.node.modifiers.frame->height, 300);
    EXPECT_EQ(drawnTexts(root),
              (std::vector<std::string>{"Move Velunor to Applications", "Updates work best from there.", "Not now",
                                        "Move to Applications"}));
    const auto headers = findAll(root, [](const Views::Element& e) {
      return e.node.kind == Views::NodeKind::text && !e.node.modifiers.accessibilityTraits.empty();
    });
    ASSERT_EQ(headers.size(), 1U);
    EXPECT_EQ(Testing::runsText(*headers[0]), "Move Velunor to Applications");

    EXPECT_TRUE(probe.press("move.move"));
    // The quiet not-now button answers the cancel key.
    EXPECT_TRUE(probe.key({"escape"}));
    EXPECT_EQ(performed, (std::vector<MoveWindowIntent>{MoveWindowIntent::move, MoveWindowIntent::notNow}));
    EXPECT_TRUE(screen->sent().empty()) << "the window owner, not the view, tells the core";
  }
}

TEST_F(MoveWindow, AnEmptyControlListLeavesAnEmptyFooterAndTheRestOfTheLayout) {
  shown(Testing::moveOffered());
  const Views::Element full = window_->root();
  auto bare = Testing::moveOffered();
  bare.controls.clear();
  publish(bare);
  const auto& root = window_->root();
  EXPECT_EQ(drawnTexts(root),
            (std::vector<std::string>{"Move Velunor to Applications", "Updates work best from there."}));
  EXPECT_TRUE(findAll(root, [](const Views::Element& e) { return e.node.kind == Views::NodeKind::button; }).empty());
  // The same column, frame and insets, with the footer still in its place.
  EXPECT_EQ(root.node.modifiers.frame->width, full.node.modifiers.frame->width);
  EXPECT_EQ(root.node.modifiers.frame->height, full.node.modifiers.frame->height);
  EXPECT_EQ(root.node.modifiers.padding, full.node.modifiers.padding);
  EXPECT_EQ(root.children.size(), 4U);
  EXPECT_EQ(root.children.size(), full.children.size());
}

TEST_F(MoveWindow, FollowsTheStoreWhileMovingAndAfterAFailedMove) {
  auto& probe = shown(Testing::moveOffered());
  publish(Testing::moveMoving());
  const auto& moving = probe.find("move.move");
  EXPECT_EQ(findAll(moving, [](const Views::Element& e) { return e.node.kind == Views::NodeKind::spinner; }).size(), 1U)
      << "the move button is busy";
  EXPECT_FALSE(probe.press("move.move"));
  EXPECT_FALSE(probe.press("move.notNow"));
  EXPECT_TRUE(performed.empty());

  publish(Testing::moveFailed());
  EXPECT_EQ(drawnTexts(window_->root()),
            (std::vector<std::string>{"Move Velunor to Applications",
                                      "Drag the app to Applications and open it from there.", "Close"}));
  EXPECT_TRUE(probe.press("move.close"));
  EXPECT_EQ(performed, std::vector<MoveWindowIntent>{MoveWindowIntent::notNow});
}

}  // namespace
}  // namespace VelunorPresentation::move_to_applications_views_test
