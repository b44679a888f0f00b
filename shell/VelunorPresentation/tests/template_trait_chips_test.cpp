#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Views/Layout/flow_layout.hpp"
#include "VelunorPlatform/Views/Layout/text_metrics.hpp"
#include "VelunorPlatform/Views/Measure/ideal_size.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/template_trait_chips.hpp"
#include "kit_probe.hpp"
#include "templates_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::template_trait_chips_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using namespace Testing;
using Views::NodeKind;
using T = TemplatesIntent;

TraitChip chip(TemplateTrait kind, std::string label, bool on, bool enabled = true) {
  const std::string id = "templates.editor.trait." + std::to_string(static_cast<int>(kind));
  return TraitChip{kind, std::move(label), on,
                   templatesControl(id, "ignored title", {T::toggleTrait{kind}}, secondaryRole(), enabled)};
}

const Views::Foreground* fillOf(const Views::Element& shape) {
  return std::get_if<Views::Foreground>(&shape.node.paint.paint);
}

class TraitChips : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& show(std::vector<TraitChip> traits) {
    return open([this, traits] {
      return TemplateTraitChips{traits, [this](const T& intent) { sent_.push_back(intent); }}.body();
    });
  }
  std::vector<T> sent_;
};

TEST_F(TraitChips, NoTraitsLeaveAnEmptyFlowSixApart) {
  show({});
  EXPECT_EQ(window_->root().node.kind, NodeKind::flow);
  EXPECT_EQ(window_->root().node.spacing, 6);
  EXPECT_TRUE(window_->root().children.empty());
}

TEST_F(TraitChips, OnAndOffLookAndReadAsTheCoreSaysAndOnlyEnabledChipsSend) {
  struct Case {
    const char* name;
    bool on, enabled;
    Views::Foreground fill, border, text;
    double opacity;
  };
  const std::vector<Case> cases{
      {"on", true, true, SetupStyle::ink, SetupStyle::ink, Tokens::Colours::white, 1},
      {"off", false, true, SetupStyle::surface, SetupStyle::chipLine, Tokens::Colours::primary, 1},
      {"off and disabled", false, false, SetupStyle::surface, SetupStyle::chipLine, Tokens::Colours::primary, 0.45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    const auto shown = chip(TemplateTrait::shortParagraphs, "Short paragraphs", c.on, c.enabled);
    auto& probe = show({shown});
    const auto& button = probe.find(shown.toggle.id);
    const auto& look = face(button);
    EXPECT_EQ(look.node.modifiers.opacity, c.opacity);
    EXPECT_TRUE(look.node.modifiers.foreground == c.text);
    EXPECT_EQ(look.node.modifiers.contentShape, Views::capsule());
    const auto shapes = findAll(look, [](const Views::Element& e) { return e.node.kind == NodeKind::shape; });
    ASSERT_EQ(shapes.size(), 2U);
    EXPECT_EQ(shapes[0]->node.shape, Views::capsule());
    EXPECT_TRUE(*fillOf(*shapes[0]) == c.fill);
    EXPECT_EQ(shapes[1]->node.paint.mode, Views::ShapePaint::Mode::strokeInside);
    EXPECT_TRUE(*fillOf(*shapes[1]) == c.border);
    EXPECT_EQ(drawnTexts(look), (std::vector<std::string>{"Short paragraphs"})) << "the label, never the title";
    const auto node = accessibilityNode(window_->root(), shown.toggle.id);
    ASSERT_TRUE(node);
    EXPECT_EQ(std::ranges::count(node->traits, Views::AccessibilityTrait::selected), c.on ? 1 : 0);
    EXPECT_EQ(probe.press(shown.toggle.id), c.enabled);
    EXPECT_EQ(sent_, c.enabled ? std::vector<T>{{T::toggleTrait{TemplateTrait::shortParagraphs}}} : std::vector<T>{});
  }
}

// Chips whose labels the metrics below measure 20 or 10 wide and 12 high,
// so that each chip, 10 wider on either side and 4 higher above and below,
// takes the widths of the layout's example: 40, 40 and 30 by 20.
TEST_F(TraitChips, TheFlowPlacesChipsByTheirIdealSizesAndReportsItsWidestLine) {
  const Views::FixedAdvanceTextMetrics metrics(5.0 / 12, 1.0);
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    std::optional<double> width;
    std::vector<Views::Point> origins;
    Views::Size size;
  };
  const std::vector<Case> cases{
      {"the example at 100 points", {"Tone", "Tidy", "Go"}, 100, {{0, 0}, {46, 0}, {0, 26}}, {86, 46}},
      {"no width proposed keeps one line", {"Tone", "Tidy", "Go"}, std::nullopt, {{0, 0}, {46, 0}, {92, 0}}, {122, 20}},
      {"a chip wider than the width stands alone",
       {"Tone", "Greeting on its own", "Go"},
       100,
       {{0, 0}, {0, 26}, {0, 52}},
       {115, 72}},
  };
  const std::vector<TemplateTrait> kinds{TemplateTrait::greetingOwnLine, TemplateTrait::shortParagraphs,
                                         TemplateTrait::signOffOwnLine};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TraitChip> traits;
    for (std::size_t at = 0; at < c.labels.size(); ++at) traits.push_back(chip(kinds.at(at), c.labels[at], at == 0));
    show(traits);
    const auto& flow = window_->root();
    std::vector<Views::Size> ideal;
    for (const auto& child : flow.children) ideal.push_back(Views::idealSize(child, metrics));
    const auto arranged = Views::arrangeFlow(ideal, c.width.value_or(INFINITY), *flow.node.spacing);
    ASSERT_EQ(arranged.origins.size(), c.origins.size());
    for (std::size_t at = 0; at < c.origins.size(); ++at) {
      EXPECT_NEAR(arranged.origins[at].x, c.origins[at].x, 1e-9) << at;
      EXPECT_NEAR(arranged.origins[at].y, c.origins[at].y, 1e-9) << at;
    }
    const auto size = Views::idealSize(flow, metrics, {c.width, std::nullopt});
    EXPECT_NEAR(size.width, c.size.width, 1e-9);
    EXPECT_NEAR(size.height, c.size.height, 1e-9);
  }
}

}  // namespace
}  // namespace VelunorPresentation::template_trait_chips_test
