#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_intent.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::setup_components_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Testing::KitIntent;
using Control = SetupControl<KitIntent>;
using Toggle = SetupToggle<KitIntent>;
using VelunorCore::TextSegment;

class SetupComponentsTest : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  std::vector<std::string> performed;
  std::function<void(const KitIntent&)> perform = [this](const KitIntent& intent) { performed.push_back(intent.name); };
};

TEST_F(SetupComponentsTest, ChosenOptionsAndCapsCarryTheSelectedTrait) {
  for (const bool selected : {true, false}) {
    for (const SetupControlRole role :
         {SetupControlRole{SetupControlRole::option{selected}}, SetupControlRole{SetupControlRole::choice{selected}}}) {
      const Control control{"pick", "Pick", role, {"pick"}, true, false};
      open([&] {
        return Views::vstack({ControlButton<KitIntent>{control, false, perform}.body(),
                              SetupButton<KitIntent>{Control{control}, false, false, std::nullopt, perform}
                                  .body()
                                  .accessibilityIdentifier("")});
      });
      const auto nodes = Testing::tree(window_->root());
      ASSERT_EQ(nodes.size(), 2u);
      for (const auto& node : nodes) {
        const bool hasTrait = std::ranges::find(node.traits, Views::AccessibilityTrait::selected) != node.traits.end();
        EXPECT_EQ(hasTrait, selected);
      }
    }
  }
}

TEST_F(SetupComponentsTest, AControlButtonsLookFollowsItsRole) {
  struct Case {
    SetupControlRole role;
    Views::ButtonStyleKind style;
    bool quietPadding;
  };
  const std::vector<Case> cases = {
      {{SetupControlRole::primary{}}, Views::ButtonStyleKind::borderedProminent, false},
      {{SetupControlRole::secondary{}}, Views::ButtonStyleKind::bordered, false},
      {{SetupControlRole::quiet{}}, Views::ButtonStyleKind::plain, true},
      {{SetupControlRole::option{false}}, Views::ButtonStyleKind::custom, false},
      {{SetupControlRole::choice{false}}, Views::ButtonStyleKind::custom, false},
  };
  for (const Case& c : cases) {
    const Node button = controlButton(controlModel(Control{"b", "B", c.role, {"b"}, true, false}, perform), true);
    EXPECT_EQ(button.modifiers.buttonStyle, c.style);
    const Node& label = button.children.front();
    EXPECT_EQ(label.modifiers.padding.has_value(), c.quietPadding);
    if (c.quietPadding) {
      EXPECT_EQ(label.modifiers.padding, (Views::EdgeInsets{6, 11, 6, 11}));
    }
    const Node& framed = c.quietPadding ? label.children.front() : label;
    EXPECT_TRUE(framed.modifiers.frame && std::isinf(*framed.modifiers.frame->maxWidth));  // wide
  }
}

TEST_F(SetupComponentsTest, ABusyControlButtonStillPressesUnlessDisabled) {
  for (const bool enabled : {true, false}) {
    performed.clear();
    open([&] {
      return ControlButton<KitIntent>{Control{"busy", "Busy", {SetupControlRole::secondary{}}, {"busy"}, enabled, true},
                                      false, perform}
          .body();
    });
    const Views::Element& label = probe_->find("busy").children.front();
    EXPECT_EQ(label.children.front().node.kind, Views::NodeKind::spinner);
    EXPECT_EQ(probe_->press("busy"), enabled);
    EXPECT_EQ(performed.size(), enabled ? 1u : 0u);
  }
}

TEST_F(SetupComponentsTest, AFlippedToggleSendsItsIntentOnceAndKeepsShowingTheState) {
  const Toggle toggle{"sound", "Sounds", "Play a sound when dictation starts", false, true, false, {"on"}, {"off"}};
  open([&] { return ToggleRow<KitIntent>{toggle, perform}.body(); });
  EXPECT_TRUE(probe_->toggle("sound"));
  EXPECT_EQ(performed, (std::vector<std::string>{"on"}));
  EXPECT_FALSE(probe_->find("sound").node.isOn);
  const auto node = Testing::tree(window_->root()).front();
  EXPECT_EQ(node.label, "Sounds");
  EXPECT_EQ(node.hint, "Play a sound when dictation starts");

  Toggle on = toggle;
  on.isOn = true;
  open([&] { return ToggleRow<KitIntent>{on, perform}.body(); });
  performed.clear();
  EXPECT_TRUE(probe_->toggle("sound"));
  EXPECT_EQ(performed, (std::vector<std::string>{"off"}));

  Toggle busy = toggle;
  busy.isBusy = true;
  open([&] { return ToggleRow<KitIntent>{busy, perform}.body(); });
  EXPECT_FALSE(probe_->exists("sound"));
  const auto spinner = Testing::tree(window_->root()).front();
  EXPECT_EQ(spinner.role, "progressbar");
  EXPECT_EQ(spinner.label, "Sounds");
}

TEST_F(SetupComponentsTest, ANoticeLineOffersARowThenAColumn) {
  const NoticeLine<KitIntent> line{
      "Accessibility is off.", Control{"fix", "Open Settings", {SetupControlRole::secondary{}}, {"fix"}, true, false},
      "notice.line", perform};
  open([&] { return line.body(); });
  const Views::Element& root = window_->root();
  ASSERT_EQ(root.node.kind, Views::NodeKind::firstThatFits);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].node.kind, Views::NodeKind::hstack);
  EXPECT_EQ(root.children[0].node.spacing, 10);
  EXPECT_EQ(root.children[1].node.kind, Views::NodeKind::vstack);
  EXPECT_EQ(root.children[1].node.spacing, 8);
  EXPECT_TRUE(probe_->press("fix"));  // one button to the probe, in the shown arrangement
  EXPECT_EQ(performed, (std::vector<std::string>{"fix"}));
  EXPECT_EQ(Testing::tree(root).front().identifier, "notice.line");

  open([&] { return NoticeLine<KitIntent>{"Only a message.", std::nullopt, "bare", perform}.body(); });
  EXPECT_EQ(window_->root().children[0].children.size(), 1u);
}

TEST_F(SetupComponentsTest, ResultChipsTakeTheirTone) {
  struct Case {
    ResultChip::Tone tone;
    GlyphSymbol glyph;
    Views::Color ink, fill, edge;
  };
  for (const Case& c : std::vector<Case>{
           {ResultChip::Tone::bad, GlyphSymbol::warn, SetupStyle::brick, SetupStyle::badFill, SetupStyle::badLine},
           {ResultChip::Tone::ok, GlyphSymbol::check, SetupStyle::ok, SetupStyle::okFill, SetupStyle::okLine}}) {
    open([&] { return ResultChip{"Works", c.tone}.body(); });
    const Views::Element& chip = window_->root();
    EXPECT_EQ(chip.node.modifiers.foreground, Views::Foreground{c.ink});
    const auto glyphs = Testing::findAll(chip, [&](const Views::Element& e) { return Testing::isGlyph(e, c.glyph); });
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(std::get<Views::Foreground>(glyphs.front()->node.paint.paint), Views::Foreground{c.ink});
    EXPECT_EQ(glyphs.front()->node.paint.stroke.width, 0.8000000000000002);
    EXPECT_EQ(std::get<Views::Foreground>(chip.background->node.paint.paint), Views::Foreground{c.fill});
    EXPECT_EQ(std::get<Views::Foreground>(chip.background->overlay->node.paint.paint), Views::Foreground{c.edge});
    const auto nodes = Testing::tree(chip);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes.front().label, "Works");
  }
}

TEST_F(SetupComponentsTest, DecorationsNeverBecomeElementsOfTheirOwn) {
  open([&] {
    return Views::vstack({PermissionRow{GlyphSymbol::mic, Tokens::Brand::ink, "Microphone", "To hear you"}.body(),
                          StatusChip{"Waiting"}.body(), DecorativeToggle{}.body(),
                          GlyphTile{GlyphSymbol::lock, true, {56, 14, 26, 1.6}}.body(), MenuBarPicture{}.body()});
  });
  std::vector<std::string> labels;
  for (const auto& node : Testing::tree(window_->root())) labels.push_back(node.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Microphone, To hear you", "Waiting"}));
}

TEST_F(SetupComponentsTest, GlyphTileLooksDifferOnlyInColour) {
  const GlyphTile::Size size{56, 14, 18, 1.6};
  const Node brand = GlyphTile{GlyphSymbol::wave, true, size}.body();
  const Node neutral = GlyphTile{GlyphSymbol::wave, false, size}.body();
  const Node& brandGlyph = brand.children.front();
  const Node& neutralGlyph = neutral.children.front();
  EXPECT_EQ(brandGlyph.shape, neutralGlyph.shape);
  EXPECT_EQ(brandGlyph.paint.stroke.width, 1.2);  // 18 × 1.6 / 24
  EXPECT_EQ(brandGlyph.paint.stroke, neutralGlyph.paint.stroke);
  EXPECT_EQ(std::get<Views::Foreground>(brandGlyph.paint.paint), Views::Foreground{SetupStyle::brandAccent});
  EXPECT_EQ(std::get<Views::Foreground>(neutralGlyph.paint.paint), Views::Foreground{Tokens::Colours::primary});
  EXPECT_EQ(std::get<Views::Foreground>(brand.modifiers.background->paint.paint),
            Views::Foreground{SetupStyle::brandFill});
  EXPECT_EQ(std::get<Views::Foreground>(neutral.modifiers.background->paint.paint),
            Views::Foreground{Tokens::Colours::quaternaryFill});
  EXPECT_EQ(std::get<Views::Foreground>(brand.modifiers.overlay->paint.paint),
            Views::Foreground{SetupStyle::brandLine});
  EXPECT_EQ(std::get<Views::Foreground>(neutral.modifiers.overlay->paint.paint), Views::Foreground{SetupStyle::line});
  EXPECT_EQ(brand.modifiers.frame->width, 56);
  EXPECT_EQ(neutral.modifiers.frame->width, 56);
}

TEST_F(SetupComponentsTest, KeyedBodyPutsSentencesOnLinesButLeavesKeysAndFinalStops) {
  struct Case {
    std::vector<VelunorCore::TextSegment> segments;
    std::vector<std::string> texts;
    std::string spoken;
  };
  const std::vector<Case> cases = {
      {{Testing::plain("Hold the key. Then speak."), Testing::key("Right Option"), Testing::plain(" Done.x. ")},
       {"Hold the key.\nThen speak.", "", " Done.x.\n"},
       "Hold the key. Then speak.Right Option Done.x. "},
      {{Testing::plain("Stop.End"), Testing::key("Wait. Here")}, {"Stop.End", ""}, "Stop.EndWait. Here"},
      {{}, {}, ""},
  };
  for (const Case& c : cases) {
    const auto runs = keyedRuns(c.segments, 2, true);
    std::vector<std::string> texts;
    for (const auto& run : runs) texts.push_back(run.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ((KeyedBody{c.segments, true, 400}.spoken()), c.spoken);
  }
  const auto asIs = keyedRuns({Testing::plain("One. Two.")}, 2, false);
  EXPECT_EQ(asIs.front().text, "One. Two.");

  open([&] {
    return KeyedBody{{Testing::plain("Press "), Testing::key("fn"), Testing::plain(" to start.")}, false, 400}.body();
  });
  const auto nodes = Testing::tree(window_->root());
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes.front().label, "Press fn to start.");
}

TEST_F(SetupComponentsTest, InlineCapsRenderOncePerScaleAndLabel) {
  const auto first = InlineKeyCap::image("Right Command", 2);
  EXPECT_EQ(InlineKeyCap::image("Right Command", 2), first);
  const auto sharper = InlineKeyCap::image("Right Command", 3);
  EXPECT_NE(sharper, first);
  EXPECT_EQ(first->pixelScale, 2);
  EXPECT_EQ(sharper->pixelScale, 3);
  EXPECT_EQ(first->children.front().modifiers.preferredColorScheme, Views::ColorScheme::light);
  const auto keys = InlineKeyCap::cachedKeys();
  EXPECT_NE(std::ranges::find(keys, "2.0 Right Command"), keys.end());
  EXPECT_NE(std::ranges::find(keys, "3.0 Right Command"), keys.end());
  EXPECT_EQ(InlineKeyCap::cacheKey("fn", 2.5), "2.5 fn");
  for (const auto& [screen, scale] : std::vector<std::pair<double, double>>{{1, 2}, {2, 2}, {3, 3}}) {
    EXPECT_EQ(inlineCapScale(screen), scale);
  }
}

TEST_F(SetupComponentsTest, InlineAndStandaloneCapsDifferOnlyInPadding) {
  const Node inlineCap = InlineKeyCap{"fn", true}.body();
  const Node standalone = InlineKeyCap{"fn", false}.body();
  EXPECT_EQ(inlineCap.modifiers.padding, (Views::EdgeInsets{0, 1, 0, 1}));
  EXPECT_EQ(inlineCap.children.front().modifiers.padding, (Views::EdgeInsets{2, 5, 2, 5}));
  EXPECT_EQ(standalone.modifiers.padding, (Views::EdgeInsets{4, 7, 4, 7}));
}

TEST_F(SetupComponentsTest, TheHoldPreviewChangesOnlyItsColours) {
  const Node held = HoldPreviewBar{"Listening", true}.body();
  const Node idle = HoldPreviewBar{"Listening", false}.body();
  const auto accent = [](const Node& bar) { return bar.children.back().modifiers.foreground; };
  EXPECT_EQ(accent(held), Views::Foreground{SetupStyle::barStrong});
  EXPECT_EQ(accent(idle), Views::Foreground{SetupStyle::barQuiet});
  const auto bars = [](const Node& bar) {
    std::vector<std::optional<double>> heights;
    for (const Node& b : bar.children.at(1).children) heights.push_back(b.modifiers.frame->height);
    return heights;
  };
  EXPECT_EQ(bars(held), bars(idle));
  EXPECT_EQ(bars(held).size(), 8u);
  EXPECT_EQ(held.children.front().children.front().paint.stroke.width, 1.3333333333333333);
}

TEST_F(SetupComponentsTest, ASetupFootIsARowOfGeneralButtons) {
  const SetupFoot<KitIntent> foot{{Control{"a", "A", {SetupControlRole::secondary{}}, {"a"}, true, false},
                                   Control{"b", "B", {SetupControlRole::primary{}}, {"b"}, true, false}},
                                  perform};
  open([&] { return foot.body(); });
  EXPECT_EQ(Testing::identifiers(window_->root()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(window_->root().node.spacing, 10);
  EXPECT_TRUE(probe_->key({"return", 0}));
  EXPECT_EQ(performed, (std::vector<std::string>{"b"}));
}

}  // namespace
}  // namespace VelunorPresentation::setup_components_test
