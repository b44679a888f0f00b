#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_intent.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::setup_chrome_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Testing::KitIntent;
using Control = SetupControl<KitIntent>;
using VelunorCore::TextSegment;

Control control(std::string id, SetupControlRole role, bool enabled = true, bool busy = false, bool cancels = false) {
  return Control{id, "Title of " + id, role, KitIntent{id, cancels}, enabled, busy};
}
const SetupControlRole primary{SetupControlRole::primary{}};
const SetupControlRole secondary{SetupControlRole::secondary{}};
const SetupControlRole quiet{SetupControlRole::quiet{}};

class SetupChromeTest : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  std::vector<std::string> performed;
  std::function<void(const KitIntent&)> perform = [this](const KitIntent& intent) { performed.push_back(intent.name); };
};

TEST_F(SetupChromeTest, TheHeaderShowsSegmentsOverPlainTextAndNothingWithoutEither) {
  struct Case {
    SetupHeader header;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {{std::nullopt, "Title", {}, std::nullopt}, {"Title"}},
      {{std::nullopt, "Title", {}, "Plain"}, {"Title", "Plain"}},
      {{"Step 1", "Title", {Testing::plain("Rich")}, "Plain"}, {"Step 1", "Title", "Rich"}},
  };
  for (const Case& c : cases) {
    Views::Probe& probe = open([&] { return c.header.body(); });
    (void)probe;
    std::vector<std::string> labels;
    for (const auto& node : Testing::tree(window_->root())) labels.push_back(node.label);
    EXPECT_EQ(labels, c.labels);
  }
}

TEST_F(SetupChromeTest, SubtitleCapsAreDrawnAtTwiceOrTheScreensScaleAndSpokenAsOneRun) {
  const std::vector<TextSegment> segments = {Testing::plain("Hold "), Testing::key("fn"), Testing::plain(" to talk")};
  for (const auto& [screen, drawn] : std::vector<std::pair<double, double>>{{1, 2}, {2, 2}, {3, 3}}) {
    Views::Environment environment;
    environment.displayScale = screen;
    open([&] { return SetupHeader{std::nullopt, "Title", segments, std::nullopt}.body(); }, environment);
    const auto texts = Testing::findAll(window_->root(), [](const Views::Element& e) {
      return e.node.kind == Views::NodeKind::text && e.node.runs.size() == 3;
    });
    ASSERT_EQ(texts.size(), 1u);
    const auto& runs = texts.front()->node.runs;
    EXPECT_EQ(runs[0].text, "Hold ");
    ASSERT_TRUE(runs[1].picture);
    EXPECT_EQ(runs[1].picture->pixelScale, drawn) << screen;
    EXPECT_EQ(runs[1].baselineOffset, -4);
    EXPECT_EQ(runs[2].text, " to talk");
    EXPECT_EQ(Testing::tree(window_->root()).back().label, "Hold fn to talk");
  }
}

TEST_F(SetupChromeTest, TheFooterDrawsTheFirstPrimaryLastAndTheOthersBetweenHairlines) {
  const SetupFooter<KitIntent> footer{
      StepDotCount{5, 2},
      {control("leading.primary", primary)},
      {control("first", primary), control("back", quiet), control("second", primary), control("skip", secondary)},
      {},
      perform};
  open([&] { return footer.body(); });
  EXPECT_EQ(Testing::identifiers(window_->root()),
            (std::vector<std::string>{"leading.primary", "back", "skip", "first"}));
  EXPECT_FALSE(probe_->exists("second"));
  const auto hairlines = Testing::findAll(window_->root(), [](const Views::Element& e) {
    return e.node.kind == Views::NodeKind::shape && e.node.modifiers.frame && e.node.modifiers.frame->width == 1 &&
           e.node.modifiers.frame->height == 16;
  });
  EXPECT_EQ(hairlines.size(), 2u);
  const Views::Element& row = window_->root();
  EXPECT_EQ(row.children.front().node.modifiers.padding, (Views::EdgeInsets{0, 0, 0, 16}));  // the dots
  // A primary among the others keeps its look and its Return.
  EXPECT_TRUE(probe_->key({"return", 0}));
  EXPECT_EQ(performed, (std::vector<std::string>{"leading.primary"}));
}

TEST_F(SetupChromeTest, AFooterWithoutDotsOrPrimaryStartsWithItsControlAndEndsInSpace) {
  const SetupFooter<KitIntent> footer{std::nullopt, {}, {control("only", secondary)}, {}, perform};
  open([&] { return footer.body(); });
  const Views::Element& row = window_->root();
  ASSERT_EQ(row.children.size(), 2u);
  EXPECT_EQ(row.children.back().node.kind, Views::NodeKind::spacer);
  EXPECT_FALSE(row.children.front().node.modifiers.padding);
  EXPECT_TRUE(Testing::findAll(row, [](const Views::Element& e) {
                return e.node.kind == Views::NodeKind::shape && e.node.modifiers.frame &&
                       e.node.modifiers.frame->width == 1;
              }).empty());
  EXPECT_TRUE(probe_->press("only"));
  EXPECT_EQ(performed, (std::vector<std::string>{"only"}));
}

TEST_F(SetupChromeTest, StepDotsMarkTheReachedSteps) {
  struct Case {
    int total, reached, ink, pale;
  };
  for (const Case& c : std::vector<Case>{{5, 2, 2, 3}, {3, 7, 3, 0}, {0, 0, 0, 0}, {4, 0, 0, 4}}) {
    open([&] { return StepDots{c.total, c.reached}.body(); });
    const auto colour = [&](Views::Color wanted) {
      return Testing::findAll(window_->root(),
                              [&](const Views::Element& e) {
                                return e.node.kind == Views::NodeKind::shape &&
                                       std::get<Views::Foreground>(e.node.paint.paint) == Views::Foreground{wanted};
                              })
          .size();
    };
    EXPECT_EQ(colour(SetupStyle::ink), static_cast<std::size_t>(c.ink)) << c.total << "/" << c.reached;
    EXPECT_EQ(colour(SetupStyle::stepOff), static_cast<std::size_t>(c.pale)) << c.total << "/" << c.reached;
    EXPECT_TRUE(Testing::tree(window_->root()).empty());
  }
}

TEST_F(SetupChromeTest, ACardInsetsItsContentOnlyWithPadding) {
  for (const bool padding : {true, false}) {
    const Node card = SetupCard{padding, {Views::text("inside")}}.body();
    EXPECT_EQ(card.modifiers.padding,
              (Views::EdgeInsets{padding ? 16.0 : 0, padding ? 16.0 : 0, padding ? 16.0 : 0, padding ? 16.0 : 0}));
    EXPECT_TRUE(card.modifiers.clipShape);
  }
}

TEST_F(SetupChromeTest, KeyCapRowsJoinTheirCapsWithPlusAndStretchOnlyTheLast) {
  struct Case {
    std::vector<std::string> caps;
    bool fillsLast;
    std::size_t pluses;
    std::string label;
  };
  for (const Case& c : std::vector<Case>{
           {{"fn"}, false, 0, "fn"}, {{"\xE2\x8C\x98", "\xE2\x87\xA7", "K"}, true, 2, "\xE2\x8C\x98 \xE2\x87\xA7 K"}}) {
    open([&] { return SetupKeyCaps{c.caps, c.fillsLast}.body(); });
    const auto pluses = Testing::findAll(window_->root(), [](const Views::Element& e) {
      return e.node.kind == Views::NodeKind::text && Testing::runsText(e) == "+";
    });
    EXPECT_EQ(pluses.size(), c.pluses);
    EXPECT_EQ(Testing::tree(window_->root()).front().label, c.label);
    const auto stretched = Testing::findAll(window_->root(), [](const Views::Element& e) {
      return e.node.modifiers.frame && e.node.modifiers.frame->maxWidth &&
             std::isinf(*e.node.modifiers.frame->maxWidth);
    });
    EXPECT_EQ(stretched.size(), c.fillsLast ? 1u : 0u);
    if (c.fillsLast) {
      EXPECT_EQ(Testing::runsText(*stretched.front()), "K");
    }
    for (const Views::Element* cap : Testing::findAll(window_->root(), [](const Views::Element& e) {
           return e.node.modifiers.frame && e.node.modifiers.frame->minWidth;
         })) {
      EXPECT_EQ(cap->node.modifiers.frame->minWidth, 30);
    }
  }
}

TEST_F(SetupChromeTest, PressedDisabledAndRestingFacesHaveTheirOpacities) {
  const Node label = Views::text("Label");
  struct Case {
    std::string name;
    std::function<Node(bool pressed, bool enabled)> face;
    double pressed, disabled, rest;
  };
  const std::vector<Case> cases = {
      {"option row", [&](bool p, bool e) { return SetupOptionRowStyle{true}.body(label, p, e); }, 0.7, 0.45, 1},
      {"general option row", [&](bool p, bool e) { return OptionRowStyle{false}.body(label, p, e); }, 0.7, 0.45, 1},
      {"chosen cap", [&](bool p, bool e) { return SetupKeyCapChoiceStyle{true}.body(label, p, e); }, 0.7, 1, 1},
      {"general key cap", [&](bool p, bool) { return KeyCapStyle{true}.body(label, p); }, 0.7, 1, 1},
      {"primary",
       [&](bool p, bool e) {
         return SetupPrimaryStyle{true, false}.body(label, p, e);
       },
       0.7, 0.45, 1},
      {"secondary", [&](bool p, bool e) { return SetupSecondaryStyle{false}.body(label, p, e); }, 0.7, 0.45, 1},
      {"quiet", [&](bool p, bool e) { return SetupQuietStyle{}.body(label, p, e); }, 0.7, 0.45, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.face(true, true).modifiers.opacity, c.pressed) << c.name;
    EXPECT_EQ(c.face(true, false).modifiers.opacity, c.pressed) << c.name;
    EXPECT_EQ(c.face(false, false).modifiers.opacity, c.disabled) << c.name;
    EXPECT_EQ(c.face(false, true).modifiers.opacity, c.rest) << c.name;
  }
  const Node row =
      SetupOptionRowStyle{false}.body(Views::text("A very long label that would wrap anywhere else"), false, true);
  EXPECT_EQ(row.modifiers.frame->minHeight, 48);
  EXPECT_EQ(row.modifiers.frame->maxHeight, 48);
}

TEST_F(SetupChromeTest, ShortcutsFollowTheRoleWhileTheButtonIsEnabled) {
  struct Case {
    std::string name;
    Control control;
    std::vector<std::string> onReturn, onEscape;
  };
  const std::vector<Case> cases = {
      {"primary", control("p", primary), {"p"}, {}},
      {"disabled primary", control("p", primary, false), {}, {}},
      {"secondary", control("s", secondary), {}, {}},
      {"quiet cancel", control("c", quiet, true, false, true), {}, {"c"}},
      {"disabled quiet cancel", control("c", quiet, false, false, true), {}, {}},
      {"quiet non-cancel", control("q", quiet), {}, {}},
      {"choice", control("k", {SetupControlRole::choice{true}}), {}, {}},
      {"option", control("o", {SetupControlRole::option{true}}), {}, {}},
  };
  for (const Case& c : cases) {
    for (const bool setupLook : {true, false}) {
      open([&] {
        return setupLook ? SetupButton<KitIntent>{c.control, false, true, std::nullopt, perform}.body()
                         : ControlButton<KitIntent>{c.control, false, perform}.body();
      });
      performed.clear();
      probe_->key({"return", 0});
      EXPECT_EQ(performed, c.onReturn) << c.name << (setupLook ? " setup" : " general");
      performed.clear();
      probe_->key({"escape", 0});
      EXPECT_EQ(performed, c.onEscape) << c.name << (setupLook ? " setup" : " general");
    }
  }
}

TEST_F(SetupChromeTest, HoverFillsOnlyAnEnabledQuietButton) {
  struct Case {
    Control control;
    bool filled;
  };
  for (const Case& c : std::vector<Case>{
           {control("q", quiet), true}, {control("q", quiet, false), false}, {control("p", primary), false}}) {
    open([&] { return SetupButton<KitIntent>{c.control, false, false, std::nullopt, perform}.body(); });
    const auto background = [&] {
      const Views::Element& styled = Testing::face(probe_->find(c.control.id));
      return std::get<Views::Foreground>(styled.background->node.paint.paint);
    };
    const auto before = background();
    probe_->hover(c.control.id);
    EXPECT_EQ(background() == Views::Foreground{Tokens::Brand::steel}, c.filled) << c.control.id;
    EXPECT_EQ(background() != before, c.filled) << c.control.id;
    probe_->unhover();
    EXPECT_EQ(background(), before);
  }
}

TEST_F(SetupChromeTest, ABusyButtonShowsSpinnerGlyphAndTitleAndStaysPressable) {
  open([&] {
    return SetupButton<KitIntent>{control("busy", secondary, true, true), false, false, GlyphSymbol::key, perform}
        .body();
  });
  const Views::Element& label = probe_->find("busy").children.front();
  ASSERT_EQ(label.children.size(), 3u);
  EXPECT_EQ(label.children[0].node.kind, Views::NodeKind::spinner);
  EXPECT_TRUE(Testing::isGlyph(label.children[1], GlyphSymbol::key));
  EXPECT_EQ(Testing::runsText(label.children[2]), "Title of busy");
  EXPECT_EQ(label.node.spacing, 6);
  EXPECT_TRUE(probe_->press("busy"));
  EXPECT_EQ(performed, (std::vector<std::string>{"busy"}));
}

TEST_F(SetupChromeTest, OnlyThePrimaryLookDrawsTheArrowAndOnlyFilledLooksGoWide) {
  const Node label = Views::text("Go");
  const auto arrows = [&](const Node& node) {
    int count = 0;
    std::function<void(const Node&)> walk = [&](const Node& n) {
      if (n.kind == Views::NodeKind::shape && n.shape == glyphPath(GlyphSymbol::arrowRight, {0, 0}, {16, 16})) ++count;
      for (const Node& child : n.children) walk(child);
    };
    walk(node);
    return count;
  };
  EXPECT_EQ(arrows(SetupPrimaryStyle{true, false}.body(label, false, true)), 1);
  EXPECT_EQ(arrows(SetupPrimaryStyle{false, false}.body(label, false, true)), 0);
  EXPECT_EQ(arrows(SetupSecondaryStyle{true}.body(label, false, true)), 0);
  const auto wide = [](const Node& face) {
    const Node& inner = face.children.front();
    return inner.modifiers.frame && inner.modifiers.frame->maxWidth && std::isinf(*inner.modifiers.frame->maxWidth);
  };
  EXPECT_TRUE(wide(SetupPrimaryStyle{false, true}.body(label, false, true)));
  EXPECT_TRUE(wide(SetupSecondaryStyle{true}.body(label, false, true)));
  EXPECT_FALSE(wide(SetupSecondaryStyle{false}.body(label, false, true)));
  EXPECT_FALSE(SetupQuietStyle{}.body(label, false, true).modifiers.frame->maxWidth);
}

TEST_F(SetupChromeTest, TheNoticeCardsActionIsAlwaysSecondaryWithoutReturn) {
  const SetupNoticeCard<KitIntent> card{"Microphone access is off.", control("notice.fix", primary), "notice", perform};
  open([&] { return card.body(); });
  EXPECT_FALSE(probe_->key({"return", 0}));
  EXPECT_FALSE(probe_->find("notice.fix").node.modifiers.keyboardShortcut);
  EXPECT_TRUE(probe_->press("notice.fix"));
  EXPECT_EQ(performed, (std::vector<std::string>{"notice.fix"}));
  const auto nodes = Testing::tree(window_->root());
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes.front().identifier, "notice");
  EXPECT_EQ(nodes.front().children.size(), 2u);  // the message and the button

  open([&] { return SetupNoticeCard<KitIntent>{"Nothing to do.", std::nullopt, "bare", perform}.body(); });
  EXPECT_EQ(
      Testing::findAll(window_->root(), [](const Views::Element& e) { return Testing::isGlyph(e, GlyphSymbol::warn); })
          .size(),
      1u);
  EXPECT_EQ(
      Testing::findAll(window_->root(), [](const Views::Element& e) { return e.node.kind == Views::NodeKind::button; })
          .size(),
      0u);
}

TEST_F(SetupChromeTest, BadgesAndNumberedTitlesReadAsOneElement) {
  open([&] { return Views::vstack({SetupBadge{"Ready"}.body(), NumberedCardTitle{3, "Allow access"}.body()}); });
  const auto nodes = Testing::tree(window_->root());
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].label, "Ready");
  EXPECT_EQ(nodes[1].label, "Allow access");
}

TEST_F(SetupChromeTest, TheScaffoldIsAFixedPage) {
  const Node page = SetupScaffold{{Views::text("content")}, Views::text("foot")}.body();
  EXPECT_EQ(page.modifiers.frame->width, 600);
  EXPECT_EQ(page.modifiers.frame->height, 600);
  EXPECT_EQ(page.children.at(1).modifiers.frame->height, 72);
  EXPECT_EQ(page.children.at(0).modifiers.padding, SetupStyle::columnInsets);
}

}  // namespace
}  // namespace VelunorPresentation::setup_chrome_test
