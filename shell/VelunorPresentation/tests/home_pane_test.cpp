#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/home_views.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "content_panes.hpp"
#include "kit_intent.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::home_pane_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using namespace Testing;
using Views::NodeKind;

std::vector<std::string> labels(const std::vector<Views::AccessibilityNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& node : nodes) out.push_back(node.label);
  return out;
}

std::vector<NodeKind> kinds(const Views::Element& element) {
  std::vector<NodeKind> out;
  for (const auto& child : element.children) out.push_back(child.node.kind);
  return out;
}

bool paintedWith(const Views::Element& element, Views::Foreground colour) {
  const auto* paint = std::get_if<Views::Foreground>(&element.node.paint.paint);
  return element.node.kind == NodeKind::shape && paint != nullptr && *paint == colour;
}

// Every text of the tree, as drawn.
std::vector<std::string> texts(const Views::Element& root) {
  std::vector<std::string> out;
  for (const auto* text : findAll(root, [](const Views::Element& e) { return e.node.kind == NodeKind::text; })) {
    out.push_back(runsText(*text));
  }
  return out;
}

class HomePanes : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& show(HomeState state) {
    held_ = std::make_unique<HeldStore<HomeState, HomeIntent>>(queue_, std::move(state));
    return open([this] { return HomePane{held_->store, queue_, &announcer_}.body(); });
  }
  void publish(HomeState state) {
    held_->publish(std::move(state));
    probe_->settle();
  }
  std::vector<HomeIntent> sent() const { return held_->sent(); }

  const Views::Element& header() const { return window_->root().children.at(0); }
  const Views::Element& shown() const { return window_->root().children.at(2); }
  // The foot of a figures body.
  const Views::Element& figuresFoot() const { return shown().children.at(1); }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::unique_ptr<HeldStore<HomeState, HomeIntent>> held_;
};

TEST_F(HomePanes, TheHeaderEndsInTheChipAsOneElementOnlyWhenThereIsOne) {
  struct Case {
    const char* name;
    std::optional<HomeChip> chip;
    std::optional<Views::Color> dot;
  };
  const std::vector<Case> cases{
      {"no chip", std::nullopt, std::nullopt},
      {"offline: the neutral status chip", HomeChip{HomeChipTone::offline, "Offline"}, SetupStyle::dotOff},
      {"connected: the dot chip", HomeChip{HomeChipTone::connected, "Connected"}, SetupStyle::ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = figuresHome();
    state.chip = c.chip;
    show(state);
    const auto nodes = tree(header());
    std::vector<std::string> expected{"Home", "Tuesday 14 May"};
    if (c.chip) expected.push_back(c.chip->title);
    EXPECT_EQ(labels(nodes), expected);
    if (!c.chip) {
      EXPECT_EQ(header().children.back().node.kind, NodeKind::spacer) << "nothing trails the spacer";
      continue;
    }
    EXPECT_TRUE(nodes.back().children.empty()) << "the chip is one combined element";
    const auto& chip = header().children.back();
    const auto dots = findAll(chip, [&](const Views::Element& e) {
      return e.node.shape.kind == Views::Shape::Kind::circle && paintedWith(e, *c.dot);
    });
    ASSERT_EQ(dots.size(), 1U);
    EXPECT_TRUE(dots.front()->node.modifiers.accessibilityHidden);
    const bool connected = c.chip->tone == HomeChipTone::connected;
    EXPECT_EQ(chip.node.modifiers.foreground == std::optional<Views::Foreground>(SetupStyle::ok), connected);
    if (connected) {
      EXPECT_TRUE(paintedWith(*chip.background, SetupStyle::okFill));
      EXPECT_TRUE(paintedWith(*chip.background->overlay, SetupStyle::okLine));
      EXPECT_EQ(chip.background->node.shape.cornerStyle, Views::CornerStyle::circular);
    }
  }
}

TEST_F(HomePanes, AReadingBodyShowsOnlyItsSpinnerWhateverTheFootWouldHold) {
  auto state = readingHome();
  state.asOf = "As of 14 May, 09:30";
  state.notice = "Velunor's service didn't answer";
  state.refreshing = "Reading this month's numbers again";
  state.controls = {homeTryAgain()};
  show(state);
  EXPECT_EQ(shown().node.kind, NodeKind::spinner);
  EXPECT_EQ(shown().environment.controlSize, Views::ControlSize::small);
  const auto nodes = tree(shown());
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_EQ(nodes.front().role, "progressbar");
  EXPECT_EQ(nodes.front().label, "Reading this month's numbers");
  EXPECT_TRUE(identifiers(window_->root()).empty()) << "no button";
  EXPECT_EQ(texts(window_->root()), (std::vector<std::string>{"Home", "Tuesday 14 May"}));
}

TEST_F(HomePanes, FiguresAreTilesReadAsTheirSentencesWithARuleBeforeEachButTheFirst) {
  struct Case {
    const char* name;
    std::vector<HomeFigure> figures;
    std::vector<NodeKind> row;
  };
  const auto all = monthFigures();
  const std::vector<Case> cases{
      {"one figure", {all[1]}, {NodeKind::vstack}},
      {"three figures", all, {NodeKind::vstack, NodeKind::shape, NodeKind::vstack, NodeKind::shape, NodeKind::vstack}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show(figuresHome(c.figures));
    const auto& row = shown().children.at(0);
    EXPECT_EQ(kinds(row), c.row);
    EXPECT_TRUE(row.node.modifiers.fixedVertical);
    EXPECT_EQ(row.node.modifiers.clipShape, Views::roundedRectangle(9, Views::CornerStyle::continuous));
    for (std::size_t at = 1; at < row.children.size(); at += 2) {
      const auto& rule = row.children[at];
      EXPECT_TRUE(paintedWith(rule, SetupStyle::line));
      EXPECT_EQ(rule.node.modifiers.frame->width, 1);
      EXPECT_TRUE(rule.node.modifiers.accessibilityHidden);
    }
    // Each tile is read as its sentence: never its value, unit or label.
    const auto nodes = tree(row);
    std::vector<std::string> spoken;
    for (const auto& one : c.figures) spoken.push_back(one.spoken);
    EXPECT_EQ(labels(nodes), spoken);
    for (const auto& node : nodes) EXPECT_TRUE(node.children.empty()) << node.label;
  }
}

TEST_F(HomePanes, AFigureWithoutAUnitShowsOnlyItsValueOnTheTopLine) {
  show(figuresHome({figure("1,200", std::nullopt, "words this month", "1,200 words this month"),
                    figure("9", "min", "dictating this month", "9 min dictating this month")}));
  const auto& row = shown().children.at(0);
  struct Case {
    std::size_t tile;
    std::vector<std::string> top;
    std::string label;
  };
  for (const auto& c :
       std::vector<Case>{{0, {"1,200"}, "words this month"}, {2, {"9", "min"}, "dictating this month"}}) {
    SCOPED_TRACE(c.label);
    const auto& tile = row.children.at(c.tile);
    const auto& top = tile.children.at(0);
    EXPECT_EQ(top.node.alignment, Views::Alignment::firstTextBaseline);
    std::vector<std::string> shownTop;
    for (const auto& part : top.children) shownTop.push_back(runsText(part));
    EXPECT_EQ(shownTop, c.top);
    const auto& value = top.children.at(0).node.modifiers;
    EXPECT_EQ(value.font, Tokens::Typography::system25semibold);
    EXPECT_EQ(value.tracking, -0.5);
    EXPECT_TRUE(value.monospacedDigits);
    if (c.top.size() == 2) {
      EXPECT_EQ(top.children.at(1).node.modifiers.font, Tokens::Typography::system12);
    }
    EXPECT_EQ(runsText(tile.children.at(1)), c.label);
    EXPECT_EQ(tile.children.at(1).node.modifiers.foreground,
              std::optional<Views::Foreground>(Tokens::Hierarchy::tertiary));
  }
}

TEST_F(HomePanes, TheFootShowsItsButtonsSmallBesideANoticeRegularWithoutOneAndNothingWithNeither) {
  struct Case {
    const char* name;
    bool notice;
    std::vector<HomeControl> controls;
    std::vector<NodeKind> foot;
    std::optional<Views::ControlSize> buttons;
  };
  const std::vector<HomeControl> two{homeTryAgain(), signIn()};
  const std::vector<Case> cases{
      {"a notice with two buttons", true, two, {NodeKind::hstack}, Views::ControlSize::small},
      {"a notice and no buttons: an empty button row", true, {}, {NodeKind::hstack}, std::nullopt},
      {"two buttons, no notice", false, two, {NodeKind::hstack}, Views::ControlSize::regular},
      {"neither", false, {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = figuresHome();
    if (c.notice) state.notice = "Velunor's service didn't answer";
    state.controls = c.controls;
    auto& probe = show(state);
    EXPECT_EQ(kinds(figuresFoot()), c.foot);
    std::vector<std::string> ids;
    for (const auto& control : c.controls) ids.push_back(control.id);
    EXPECT_EQ(identifiers(figuresFoot()), ids);
    for (const auto& id : ids) EXPECT_EQ(probe.find(id).environment.controlSize, c.buttons) << id;
    if (!c.notice) continue;
    const auto& row = figuresFoot().children.at(0);
    EXPECT_EQ(kinds(row), (std::vector<NodeKind>{NodeKind::text, NodeKind::hstack}));
    EXPECT_EQ(row.children.at(1).children.size(), c.controls.size());
    // One container whose notice and buttons stay separate elements.
    const auto nodes = tree(row);
    ASSERT_EQ(nodes.size(), 1U);
    EXPECT_EQ(nodes.front().children.size(), 1 + c.controls.size());
    EXPECT_EQ(nodes.front().children.front().label, "Velunor's service didn't answer");
  }
}

TEST_F(HomePanes, TheTimeOfTheFiguresLeadsTheFootAndTheRefreshSpinnerEndsIt) {
  auto state = figuresHome();
  state.asOf = "As of 14 May, 09:30";
  state.notice = "Velunor's service didn't answer";
  state.refreshing = "Reading this month's numbers";
  show(state);
  EXPECT_EQ(kinds(figuresFoot()), (std::vector<NodeKind>{NodeKind::text, NodeKind::hstack, NodeKind::spinner}));
  EXPECT_EQ(figuresFoot().node.alignment, Views::Alignment::leading);
  EXPECT_EQ(runsText(figuresFoot().children.at(0)), "As of 14 May, 09:30");
  const auto& spinner = figuresFoot().children.at(2);
  EXPECT_EQ(spinner.environment.controlSize, Views::ControlSize::small);
  EXPECT_EQ(tree(spinner).front().label, "Reading this month's numbers");
}

TEST_F(HomePanes, AMessageIsCentredAboveACentredFoot) {
  auto state = homeState({HomeBody::message{"Sign in again to keep dictating"}});
  state.controls = {signIn()};
  auto& probe = show(state);
  EXPECT_EQ(kinds(shown()), (std::vector<NodeKind>{NodeKind::text, NodeKind::vstack}));
  EXPECT_EQ(shown().node.alignment, Views::Alignment::center);
  EXPECT_EQ(shown().children.at(0).node.modifiers.multilineAlignment, Views::TextAlignment::center);
  EXPECT_EQ(shown().children.at(1).node.alignment, Views::Alignment::center);
  EXPECT_EQ(probe.find("home.signIn").environment.controlSize, Views::ControlSize::regular);
}

TEST_F(HomePanes, TheFirstWeekGuidePutsKeyedSentencesOnTheirOwnLinesAndCentresThePlainLine) {
  struct Case {
    const char* name;
    HomeFirstWeekLine line;
    std::string drawn;
    double width;
  };
  const std::vector<Case> cases{
      {"keyed",
       {HomeFirstWeekLine::keyed{{plain("Hold "), key("fn"), plain(" and speak. Let go to write.")}}},
       " and speak.\nLet go to write.",
       380},
      {"not set up",
       {HomeFirstWeekLine::notSetUp{"Velunor isn't set up yet. Finish setting it up."}},
       "Velunor isn't set up yet. Finish setting it up.",
       312},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show(homeState({HomeBody::firstWeek{"Nothing dictated yet", c.line}}));
    const auto& column = shown();
    EXPECT_EQ(column.node.modifiers.multilineAlignment, Views::TextAlignment::center);
    EXPECT_EQ(column.node.modifiers.padding, (Views::EdgeInsets{0, 30, 0, 30}));
    EXPECT_EQ(
        findAll(column.children.at(0), [](const Views::Element& e) { return isGlyph(e, GlyphSymbol::mic); }).size(),
        1U);
    const auto& heading = column.children.at(1);
    EXPECT_EQ(runsText(heading), "Nothing dictated yet");
    EXPECT_EQ(heading.node.modifiers.accessibilityTraits,
              std::vector<Views::AccessibilityTrait>{Views::AccessibilityTrait::header});
    const auto lines = findAll(column.children.at(2), [&](const Views::Element& e) {
      return e.node.kind == NodeKind::text && runsText(e).ends_with(c.drawn);
    });
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines.front()->node.modifiers.frame->maxWidth, c.width);
    if (c.width == 312) {
      EXPECT_EQ(lines.front()->node.modifiers.frame->alignment, Views::Alignment::center);
    }
  }
}

TEST_F(HomePanes, OnlyAChangeToAnotherPresentAnnouncementIsSpoken) {
  auto first = homeState({HomeBody::message{"Velunor's service didn't answer"}});
  first.announcement = "Velunor's service didn't answer";
  show(first);
  EXPECT_TRUE(announcer_.announcements().empty()) << "the text first shown is not spoken";
  const auto steps = announcementSteps("Velunor's service didn't answer", "Sign in again to keep dictating");
  int round = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    announcer_.clear();
    auto state = first;
    state.announcement = step.announcement;
    state.date = "round " + std::to_string(++round);
    publish(state);
    EXPECT_EQ(announcer_.announcements(), step.spoken);
  }
}

TEST_F(HomePanes, EachButtonSendsItsRecordsIntentAndDrawingSendsNothing) {
  struct Case {
    const char* name;
    HomeState state;
  };
  auto figures = figuresHome();
  figures.notice = "Velunor's service didn't answer";
  figures.controls = {homeTryAgain()};
  auto message = homeState({HomeBody::message{"Sign in again to keep dictating"}});
  message.controls = {signIn(), homeControl("home.manageAccount", "Manage account", HomeIntent::manageAccount)};
  auto firstWeek = homeState(
      {HomeBody::firstWeek{"Nothing dictated yet", {HomeFirstWeekLine::notSetUp{"Velunor isn't set up yet"}}}});
  firstWeek.controls = {homeControl("home.finishSetup", "Finish setting up Velunor", HomeIntent::finishSetup)};
  for (const auto& c :
       std::vector<Case>{{"beside a notice", figures}, {"under a message", message}, {"in the guide", firstWeek}}) {
    SCOPED_TRACE(c.name);
    auto& probe = show(c.state);
    auto again = c.state;
    again.date = "Wednesday 15 May";
    publish(again);
    EXPECT_TRUE(sent().empty()) << "drawn twice, nothing sent";
    std::vector<HomeIntent> expected;
    for (const auto& control : c.state.controls) {
      EXPECT_TRUE(probe.press(control.id));
      expected.push_back(control.intent);
      EXPECT_EQ(sent(), expected);
    }
  }
}

TEST_F(HomePanes, TheBodyIsDrawnOnTheMainThreadOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto held = std::make_shared<HeldStore<HomeState, HomeIntent>>(queue_, readingHome());
  EXPECT_DEATH(std::thread([&] { (void)HomePane{held->store, queue_, nullptr}.body(); }).join(), "off the main thread");
}

TEST(ContentIntents, OnlyNotNowCancelsAndEscapeAnswersItsQuietButton) {
  for (const auto intent : BoundaryEnumCases<HomeIntent>::all)
    EXPECT_FALSE(isCancel(intent)) << static_cast<int>(intent);
  for (const auto intent : BoundaryEnumCases<AccountIntent>::all)
    EXPECT_FALSE(isCancel(intent)) << static_cast<int>(intent);
  static_assert(SetupIntent<HomeIntent> && SetupIntent<AccountIntent> && SetupIntent<MoveWindowIntent>);
  struct Case {
    MoveWindowIntent intent;
    bool escape;
  };
  for (const auto& c : std::vector<Case>{{MoveWindowIntent::notNow, true}, {MoveWindowIntent::move, false}}) {
    SCOPED_TRACE(static_cast<int>(c.intent));
    EXPECT_EQ(isCancel(c.intent), c.escape);
    const SetupControl<MoveWindowIntent> quiet{"move.choice", "Not now", {SetupControlRole::quiet{}},
                                               c.intent,      true,      false};
    const auto button = ControlButton<MoveWindowIntent>{quiet, false, {}}.body();
    const auto& shortcut = button.modifiers.keyboardShortcut;
    EXPECT_EQ(shortcut.has_value() && shortcut->kind == Views::KeyboardShortcut::Kind::cancelAction, c.escape);
  }
}

}  // namespace
}  // namespace VelunorPresentation::home_pane_test
