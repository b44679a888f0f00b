#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Layout/text_metrics.hpp"
#include "VelunorPlatform/Views/Measure/ideal_size.hpp"
#include "VelunorPresentation/settings_views.hpp"
#include "kit_probe.hpp"
#include "off_chip.hpp"
#include "settings_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::settings_rows_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;
using Views::NodeKind;

SettingsIntent edge(BarEdge value) { return {SettingsIntent::position{value}}; }

SettingsChoice choice(std::vector<ChoiceOption> options, std::optional<std::string> placeholder = std::nullopt) {
  return SettingsChoice{"settings.general.position", "Bar position", "Where the bar sits.",
                        std::move(options),          true,           false,
                        std::move(placeholder)};
}
std::vector<ChoiceOption> unselected() {
  return {{"Top", edge(BarEdge::top), false}, {"Bottom", edge(BarEdge::bottom), false}};
}

SettingsToggle toggle(bool on, bool enabled = true, bool busy = false) {
  return SettingsToggle{"settings.general.sounds",
                        "Dictation sounds",
                        "A soft sound when dictation starts.",
                        on,
                        enabled,
                        busy,
                        {SettingsIntent::sounds{true}},
                        {SettingsIntent::sounds{false}}};
}

class SettingsRows : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  SettingsPerform perform() {
    return [this](const SettingsIntent& intent) { sent.push_back(intent); };
  }
  // The controls of the shown row, after its label column and spacer.
  std::vector<const Views::Element*> controls() const {
    std::vector<const Views::Element*> found;
    const auto& row = window_->root();
    for (std::size_t at = 2; at < row.children.size(); ++at) found.push_back(&row.children[at]);
    return found;
  }
  std::vector<NodeKind> controlKinds() const {
    std::vector<NodeKind> kinds;
    for (const auto* control : controls()) kinds.push_back(control->node.kind);
    return kinds;
  }

  std::vector<SettingsIntent> sent;
};

TEST_F(SettingsRows, AChoiceShowsThePickerOrMenuItsStyleAndPlaceholderCallFor) {
  using Style = SettingsChoiceRow::Style;
  struct Case {
    const char* name;
    Style style;
    std::optional<std::string> placeholder;
    NodeKind kind;
    Views::PickerStyle pickerStyle;
  };
  const std::vector<Case> cases{
      {"segmented, nothing selected", Style::segmented, std::nullopt, NodeKind::picker, Views::PickerStyle::segmented},
      {"segmented ignores a placeholder", Style::segmented, "Choose", NodeKind::picker, Views::PickerStyle::segmented},
      {"menu without a placeholder", Style::menu, std::nullopt, NodeKind::picker, Views::PickerStyle::popUp},
      {"menu with a placeholder", Style::menu, "Choose", NodeKind::menu, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    auto& probe = open([&] {
      return SettingsChoiceRow{choice(unselected(), c.placeholder), c.style, perform()}.body();
    });
    const auto& control = probe.find("settings.general.position");
    ASSERT_EQ(control.node.kind, c.kind);
    EXPECT_EQ(control.node.modifiers.accessibilityLabel, "Bar position");
    if (c.kind == NodeKind::picker) {
      EXPECT_EQ(control.node.pickerStyle, c.pickerStyle);
      EXPECT_EQ(control.node.selection, "") << "no entry shows as chosen";
      EXPECT_EQ(control.node.tags, (std::vector<std::string>{"Top", "Bottom"}));
      EXPECT_TRUE(probe.pick("settings.general.position", "Bottom"));
      EXPECT_FALSE(probe.pick("settings.general.position", "Left")) << "no such entry";
    } else {
      EXPECT_EQ(control.node.modifiers.accessibilityValue, "Choose");
      EXPECT_EQ(runsText(control.children.front()), "Choose");
      EXPECT_TRUE(probe.chooseMenuEntry("settings.general.position", "Bottom"));
    }
    EXPECT_EQ(sent, std::vector<SettingsIntent>{edge(BarEdge::bottom)});
  }
}

TEST_F(SettingsRows, DuplicateTitlesShowTheFirstSelectedAndPickTheFirstWithThatTitle) {
  const SettingsIntent formalA{SettingsIntent::sounds{true}};
  const std::vector<ChoiceOption> options{
      {"Formal", edge(BarEdge::top), false}, {"Formal", edge(BarEdge::bottom), true}, {"Casual", formalA, true}};
  auto& probe = open([&] {
    return SettingsChoiceRow{choice(options), SettingsChoiceRow::Style::menu, perform()}.body();
  });
  EXPECT_EQ(probe.find("settings.general.position").node.selection, "Formal");
  EXPECT_TRUE(probe.pick("settings.general.position", "Formal"));
  EXPECT_EQ(sent, std::vector<SettingsIntent>{edge(BarEdge::top)});
  // Nothing moves until the next state.
  EXPECT_EQ(probe.find("settings.general.position").node.selection, "Formal");
}

TEST_F(SettingsRows, AChoiceWithoutOptionsShowsNoControlButItsSpinnerWhileBusy) {
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "busy" : "idle");
    auto shown = choice({}, "Choose");
    shown.busy = busy;
    open([&] { return SettingsChoiceRow{shown, SettingsChoiceRow::Style::menu, perform()}.body(); });
    EXPECT_EQ(controlKinds(), busy ? std::vector<NodeKind>{NodeKind::spinner} : std::vector<NodeKind>{});
  }
}

TEST_F(SettingsRows, ABusyToggleKeepsAUsableSwitchBesideItsSpinnerAndOnlyTheRecordDisablesIt) {
  struct Case {
    const char* name;
    SettingsToggle toggle;
    bool extra;
    std::vector<NodeKind> kinds;
    bool enabled;
  };
  const std::vector<Case> cases{
      {"busy", toggle(false, true, true), false, {NodeKind::spinner, NodeKind::toggle}, true},
      {"disabled", toggle(false, false, false), false, {NodeKind::toggle}, false},
      {"disabled and busy", toggle(false, false, true), false, {NodeKind::spinner, NodeKind::toggle}, false},
      {"with an extra view, busy",
       toggle(true, true, true),
       true,
       {NodeKind::text, NodeKind::spinner, NodeKind::toggle},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    auto& probe = open([&] {
      return SettingsToggleRow{c.toggle, perform(), c.extra ? std::optional(Views::text("Test sound")) : std::nullopt}
          .body();
    });
    EXPECT_EQ(controlKinds(), c.kinds);
    EXPECT_EQ(window_->root().node.spacing, 14);
    const auto& toggled = probe.find("settings.general.sounds");
    EXPECT_EQ(toggled.environment.enabled, c.enabled);
    EXPECT_EQ(toggled.node.modifiers.accessibilityLabel, "Dictation sounds");
    if (c.toggle.busy) {
      EXPECT_EQ(controls()[c.extra ? 1 : 0]->node.modifiers.accessibilityLabel, "Dictation sounds");
    }
    EXPECT_EQ(probe.toggle("settings.general.sounds"), c.enabled);
    if (c.enabled) {
      // The flip sends the other position's intent; the switch waits for the state.
      EXPECT_EQ(sent, std::vector<SettingsIntent>{c.toggle.on ? c.toggle.turnOff : c.toggle.turnOn});
      EXPECT_EQ(probe.find("settings.general.sounds").node.isOn, c.toggle.on);
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
}

TEST_F(SettingsRows, LabelsAndHintsWrapInsteadOfBeingCutAndAHintlessRowIsOneLine) {
  const Views::FixedAdvanceTextMetrics metrics;
  const auto sized = [&](SettingsRow row, double width) {
    open([row] { return row.body(); });
    return Views::idealSize(window_->root(), metrics, {width, std::nullopt});
  };
  const std::vector<Node> control{Views::toggle(Views::vstack({}), true, [](bool) {})};
  const std::string longText = "A label long enough to need a second and a third line in a narrow window";
  const auto plain = sized({"Sounds", std::nullopt, control}, 300);
  const auto hinted = sized({"Sounds", "A soft sound.", control}, 300);
  const auto longLabel = sized({longText, std::nullopt, control}, 300);
  const auto longHint = sized({"Sounds", longText, control}, 300);
  EXPECT_LT(plain.height, hinted.height);
  EXPECT_GT(longLabel.height, plain.height);
  EXPECT_GT(longHint.height, hinted.height);
  for (const auto& size : {plain, hinted, longLabel, longHint}) EXPECT_LE(size.width, 300);
  open([&] { return SettingsRow{"Sounds", std::nullopt, control}.body(); });
  const auto nodes = tree(window_->root());
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.front().label, "Sounds");
  EXPECT_GE(window_->root().children.at(1).node.minLength, 8);
}

TEST_F(SettingsRows, TheGroupTitleIsAHeader) {
  open([] { return SettingsGroupTitle{"The bar"}.body(); });
  const auto nodes = tree(window_->root());
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_EQ(nodes[0].label, "The bar");
  EXPECT_EQ(std::ranges::count(nodes[0].traits, Views::AccessibilityTrait::header), 1);
}

TEST_F(SettingsRows, AnOffRowsMenuIsAChipAndAnOnRowsAButtonMenu) {
  const auto menu = [] { return Views::menu(Views::text("Formal"), {Views::button("Casual", [] {})}); };
  const auto off = OffChip{true}.apply(menu());
  EXPECT_EQ(off.modifiers.buttonStyle, Views::ButtonStyleKind::plain);
  ASSERT_TRUE(off.modifiers.background);
  EXPECT_EQ(off.modifiers.background->shape.kind, Views::Shape::Kind::capsule);
  EXPECT_EQ(off.modifiers.padding, (Views::EdgeInsets{3, 9, 3, 9}));
  const auto on = OffChip{false}.apply(menu());
  EXPECT_EQ(on.modifiers.buttonStyle, Views::ButtonStyleKind::bordered);
  EXPECT_FALSE(on.modifiers.background);
  EXPECT_FALSE(on.modifiers.padding);
}

}  // namespace
}  // namespace VelunorPresentation::settings_rows_test
