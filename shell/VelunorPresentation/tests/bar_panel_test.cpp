#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "VelunorPresentation/bar_views.hpp"
#include "bar_fixture.hpp"

namespace VelunorPresentation::bar_panel_test {
namespace {

namespace Views = VelunorPlatform::Views;
using VelunorPlatform::Rect;
using Kind = VelunorPlatform::Simulated::WindowEvent::Kind;
using VelunorCore::BarEdge;
using VelunorCore::BarFrame;
using VelunorCore::BarIntent;

std::vector<Kind> kinds(const VelunorPlatform::Simulated::WindowServer& server) {
  std::vector<Kind> seen;
  for (const auto& event : server.events()) seen.push_back(event.kind);
  return seen;
}

VelunorCore::BarState templateState(std::size_t details,
                                    std::optional<VelunorCore::BarRecovery> withRecovery = std::nullopt) {
  VelunorCore::BarTemplate offer{"Template applied",
                                 {},
                                 VelunorCore::BarTemplateLead::asking,
                                 {VelunorCore::BarControl{"Undo", BarIntent{BarIntent::switchTemplate{}}}}};
  for (std::size_t i = 0; i < details; ++i)
    offer.details.push_back("A detail line that is long enough to wrap over the width");
  return Testing::barState(BarFrame{BarFrame::template_{offer}}, BarEdge::top, std::move(withRecovery));
}

class BarPanel : public ::testing::Test, protected Testing::BarFixture {};

TEST_F(BarPanel, APanelMadeForTheBarCarriesTheFloatingNonActivatingSettings) {
  start(Testing::hiddenState());
  const auto& panel = bar_->panel();
  EXPECT_EQ(panel.styleMask(), 128U);
  EXPECT_EQ(panel.styleMask(), VelunorPlatform::WindowStyle::nonactivatingPanel);
  EXPECT_EQ(panel.setup().content, (Rect{0, 0, 568, 112}));
  EXPECT_EQ(panel.setup().backing, VelunorPlatform::WindowBacking::buffered);
  EXPECT_TRUE(panel.setup().deferred);
  EXPECT_TRUE(panel.floatingPanel);
  EXPECT_TRUE(panel.activeOnlyWhenNeeded);
  EXPECT_FALSE(panel.hidesWhenInactive);
  EXPECT_EQ(panel.level, 25);
  EXPECT_EQ(panel.collectionBehavior, 337U);
  EXPECT_FALSE(panel.opaque);
  EXPECT_EQ(panel.backgroundColor.alpha, 0);
  EXPECT_FALSE(panel.hasShadow);
  EXPECT_FALSE(panel.draggableByBackground);
  EXPECT_FALSE(panel.releasedWhenClosed);
  EXPECT_TRUE(panel.skipsTaskbar);
  EXPECT_EQ(static_cast<int>(panel.animationBehavior), 2);
  EXPECT_FALSE(panel.canBeActive());
  EXPECT_FALSE(panel.canBecomeMain());
  // The hosting view fills the panel and tracks its whole visible rectangle.
  ASSERT_EQ(panel.contentView().get(), &bar_->host());
  EXPECT_EQ(bar_->host().frame(), (Rect{0, 0, 568, 112}));
  ASSERT_TRUE(bar_->host().tracking);
  EXPECT_EQ(bar_->host().tracking->options, 641U);
  EXPECT_EQ(bar_->host().trackingAreas().size(), 1U);
  EXPECT_TRUE(bar_->host().acceptsFirstMouse(nullptr));
}

TEST_F(BarPanel, AFirstHiddenStateLeavesThePanelOutAndTheNextStateShowsItWithoutTakingTheKeyboard) {
  start(Testing::hiddenState());
  EXPECT_FALSE(bar_->panel().isVisible());
  EXPECT_TRUE(windows_.events().empty());
  publish(Testing::dormantState());
  EXPECT_TRUE(bar_->panel().isVisible());
  EXPECT_EQ(kinds(windows_), (std::vector<Kind>{Kind::framed, Kind::shown}));
  // Placed without a redraw or an animation, and never key.
  EXPECT_FALSE(windows_.events().front().display);
  EXPECT_FALSE(windows_.events().front().animate);
  EXPECT_EQ(windows_.activeWindow(), nullptr);
  EXPECT_FALSE(bar_->panel().makeActive());
  // A click on a bar control acts although the panel is not key.
  EXPECT_TRUE(windows_.click(700, 800));
  // Hidden again, even with a recovery line.
  publish(Testing::barState(BarFrame{BarFrame::hidden{}}, BarEdge::top, Testing::recovery()));
  EXPECT_FALSE(bar_->panel().isVisible());
  EXPECT_EQ(kinds(windows_).back(), Kind::hidden);
}

TEST_F(BarPanel, ThePanelSitsAtEitherEdgeWithItsOriginRoundedHalfAwayFromZero) {
  struct Case {
    Rect visible;
    BarEdge edge;
    Rect placed;
  };
  const std::vector<Case> cases{
      {{0, 0, 1440, 875}, BarEdge::top, {436, 765, 568, 112}},
      {{0, 0, 1440, 875}, BarEdge::bottom, {436, -2, 568, 112}},
      {{0, 25, 1440, 850}, BarEdge::bottom, {436, 23, 568, 112}},
      // mid-x minus half the width: 100.5, -100.5 and 100.4.
      {{384.5, 0, 0, 875}, BarEdge::top, {101, 765, 568, 112}},
      {{183.5, 0, 0, 875}, BarEdge::top, {-101, 765, 568, 112}},
      {{384.4, 0, 0, 875}, BarEdge::top, {100, 765, 568, 112}},
  };
  for (const auto& [visible, edge, placed] : cases) {
    start(Testing::hiddenState(), [visible] { return std::optional<Rect>(visible); });
    publish(Testing::dormantState(edge));
    EXPECT_EQ(bar_->panel().frame(), placed) << visible.x << " " << visible.width;
  }
}

TEST_F(BarPanel, TheDefaultPlaceIsTheFirstScreensVisibleFrameAndWithoutAScreenThePanelStays) {
  windows_.setScreens({{{0, 0, 1440, 900}, {0, 0, 1440, 875}}, {{1440, 0, 800, 600}, {1440, 0, 800, 600}}});
  start(Testing::dormantState());
  EXPECT_EQ(bar_->panel().frame(), (Rect{436, 765, 568, 112}));
  windows_.setScreens({});
  windows_.clearEvents();
  publish(Testing::dormantState(BarEdge::bottom));
  EXPECT_EQ(bar_->panel().frame(), (Rect{436, 765, 568, 112}));
  EXPECT_TRUE(windows_.events().empty());
  // Never placed at all: still ordered front, at the frame it was made with.
  bar_.reset();
  start(Testing::hiddenState());
  publish(Testing::dormantState());
  EXPECT_TRUE(bar_->panel().isVisible());
  EXPECT_EQ(bar_->panel().frame(), (Rect{0, 0, 568, 112}));
  EXPECT_EQ(kinds(windows_), std::vector<Kind>{Kind::shown});
}

TEST_F(BarPanel, ATemplateGrowsThePanelToItsFittingHeight) {
  struct Case {
    double fitting;
    double height;
  };
  for (const auto& [fitting, height] :
       std::vector<Case>{{70.2, 119}, {40, 112}, {64, 112}, {64.01, 113}, {0, 112}, {200, 248}}) {
    EXPECT_EQ(VelunorBarPanel::templateHeight(fitting), height) << fitting;
  }
  start(Testing::dormantState());
  publish(templateState(6));
  // The same content, measured on its own with nothing proposed.
  const Views::HostingView<BarContent> alone(queue_, clock_, "alone", BarContent{templateState(6).frame, 0, {}});
  const auto fitting = alone.fittingSize(Views::FixedAdvanceTextMetrics{}).height;
  ASSERT_GT(fitting + 48, 112) << "six wrapped details outgrow the fixed panel";
  const auto grown = VelunorBarPanel::templateHeight(fitting);
  EXPECT_EQ(bar_->panel().frame(), (Rect{436, 765 + 112 - grown, 568, grown}));
  EXPECT_EQ(bar_->host().rootView().height, grown);
  EXPECT_EQ(bar_->host().frame().height, grown);
  // A short template and every other look keep the fixed height.
  publish(templateState(0));
  EXPECT_EQ(bar_->panel().frame().height, 112);
  // With a recovery line the panel keeps the fixed height whatever the frame.
  publish(templateState(6, Testing::recovery()));
  EXPECT_EQ(bar_->panel().frame(), (Rect{436, 765, 568, 112}));
}

TEST_F(BarPanel, TheRootIsReplacedOnlyWhenTheHeightChanges) {
  start(Testing::dormantState());
  const auto replaced = bar_->host().rootReplacements();
  publish(Testing::barState(BarFrame{BarFrame::listening{
      VelunorCore::BarListening{VelunorCore::BarPartial{"hello", "wor"}, std::nullopt, "fn", "Listening"}}}));
  publish(Testing::dormantState(BarEdge::bottom));
  EXPECT_EQ(bar_->host().rootReplacements(), replaced);
  publish(templateState(6));
  publish(templateState(6));  // the same state is not taken twice
  publish(Testing::dormantState());
  EXPECT_EQ(bar_->host().rootReplacements(), replaced + 2);
}

TEST_F(BarPanel, TheBarIsPushedAgainstThePanelEdgeThatFacesItsScreenEdge) {
  for (const auto edge : {BarEdge::top, BarEdge::bottom}) {
    start(Testing::dormantState(edge));
    const auto& column = bar_->host().content().root();
    ASSERT_EQ(column.node.kind, Views::NodeKind::vstack);
    ASSERT_EQ(column.children.size(), 2U);
    const auto& spacer = edge == BarEdge::top ? column.children.back() : column.children.front();
    EXPECT_EQ(spacer.node.kind, Views::NodeKind::spacer);
    // Inset on every edge, and exactly the panel's size.
    EXPECT_EQ(column.node.modifiers.padding, (Views::EdgeInsets{24, 24, 24, 24}));
    EXPECT_EQ(column.node.modifiers.frame->width, 568);
    EXPECT_EQ(column.node.modifiers.frame->height, 112);
  }
}

TEST_F(BarPanel, APreferenceChangeIsSentAndPlacesOnlyAVisiblePanel) {
  start(Testing::hiddenState());
  bar_->preferencesChanged();
  EXPECT_EQ(sent(), std::vector<BarIntent>{BarIntent{BarIntent::preferencesChanged{}}});
  EXPECT_TRUE(windows_.events().empty());
  EXPECT_FALSE(bar_->panel().isVisible());
  publish(Testing::dormantState());
  windows_.clearEvents();
  bar_->preferencesChanged();
  EXPECT_EQ(sent().size(), 2U);
  EXPECT_EQ(kinds(windows_), std::vector<Kind>{Kind::framed});
}

TEST_F(BarPanel, HoverIsSentOnceOnEnteringAndOnceOnLeavingTheWholePanel) {
  start(Testing::dormantState());
  using Hover = BarIntent::hover;
  // The panel is (436, 765, 568, 112); its corner is in the margin, far from
  // the capsule.
  windows_.movePointer(100, 100);
  windows_.movePointer(437, 876);
  windows_.movePointer(700, 820);
  publish(Testing::barState(
      BarFrame{BarFrame::listening{VelunorCore::BarListening{std::nullopt, "so", std::nullopt, "Listening"}}}));
  windows_.movePointer(1003, 766);
  windows_.movePointer(1005, 820);
  windows_.movePointer(700, 820);
  EXPECT_EQ(sent(), (std::vector<BarIntent>{BarIntent{Hover{true}}, BarIntent{Hover{false}}, BarIntent{Hover{true}}}));
}

TEST_F(BarPanel, NothingHappensAfterTheBarIsGone) {
  start(Testing::dormantState());
  bar_.reset();
  EXPECT_TRUE(windows_.onScreen().empty()) << "the panel went with the bar";
  publish(Testing::hiddenState());
  publish(Testing::dormantState());
  EXPECT_TRUE(windows_.onScreen().empty());
  windows_.movePointer(700, 820);
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace VelunorPresentation::bar_panel_test
