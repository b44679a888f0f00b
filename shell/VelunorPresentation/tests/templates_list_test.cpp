#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/templates_list_views.hpp"
#include "VelunorPresentation/templates_rows.hpp"
#include "kit_probe.hpp"
#include "templates_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::templates_list_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using namespace Testing;
using Views::NodeKind;
using T = TemplatesIntent;

// The lines between rows: one-point fills of the line colour (a group's
// edge is a stroke of the same colour).
std::size_t hairlines(const Views::Element& root) {
  return findAll(root,
                 [](const Views::Element& e) {
                   const auto* paint = std::get_if<Views::Foreground>(&e.node.paint.paint);
                   return e.node.kind == NodeKind::shape && e.node.paint.mode == Views::ShapePaint::Mode::fill &&
                          paint && *paint == Views::Foreground{SetupStyle::line} && e.node.modifiers.frame &&
                          e.node.modifiers.frame->height == 1.0;
                 })
      .size();
}

bool selected(const Views::AccessibilityNode& node) {
  for (const auto trait : node.traits) {
    if (trait == Views::AccessibilityTrait::selected) return true;
  }
  return false;
}

class TemplatesList : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& show(std::function<Views::Node(const TemplatesPerform&)> body) {
    sent_.clear();
    return open([this, body = std::move(body)] { return body([this](const T& intent) { sent_.push_back(intent); }); });
  }
  Views::Probe& showList(VelunorCore::TemplatesList list) {
    return show([list](const TemplatesPerform& perform) { return TemplatesListView{list, perform}.body(); });
  }
  // The page's parts, top to bottom.
  const std::vector<Views::Element>& parts() const { return window_->root().children; }

  std::vector<T> sent_;
};

TEST_F(TemplatesList, GroupsAppearAsTheListHoldsThemWithHairlinesOnlyBetweenRows) {
  struct Case {
    const char* name;
    std::size_t mine, starters, rules;
    std::size_t parts;
    std::size_t lines;
  };
  const std::vector<Case> cases{
      {"nothing of the user's: make row, heading, starters", 0, 2, 0, 3, 1},
      {"no starters still keeps their group", 0, 0, 0, 3, 0},
      {"one own template draws no line", 1, 2, 0, 4, 1},
      {"three own templates draw two lines", 3, 2, 0, 4, 3},
      {"with rules", 3, 2, 2, 5, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& probe = showList(templatesList(c.mine, c.starters, c.rules));
    ASSERT_EQ(parts().size(), c.parts);
    EXPECT_EQ(hairlines(window_->root()), c.lines);
    // The starters' heading comes right after the user's group, or after
    // the make row when there is none, 20 below it.
    const auto& label = parts().at(c.mine > 0 ? 2 : 1);
    EXPECT_EQ(drawnTexts(label), (std::vector<std::string>{"Starters"}));
    EXPECT_EQ(label.node.modifiers.padding->top, 20);
    if (c.mine > 0) {
      EXPECT_EQ(parts().at(1).node.modifiers.padding->top, 12);
      EXPECT_FALSE(parts().at(1).node.modifiers.background) << "the space is not part of the surface";
    }
    if (c.rules > 0) {
      EXPECT_EQ(parts().back().node.modifiers.padding->top, 12);
    }
    EXPECT_EQ(hairlines(parts().at(0)), 0U) << "the make row has no line";
    EXPECT_TRUE(probe.exists("templates.paste"));
    EXPECT_EQ(probe.exists("templates.edit.t3"), c.mine == 3);
    EXPECT_EQ(probe.exists("templates.undo.com.example.notes"), c.rules == 2);
  }
  // The line comes before the second and the third row, never the first.
  showList(templatesList(3, 0, 0));
  // The group keeps its space outside its surface.
  const auto& rows = parts().at(1).children.at(0).children;
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(hairlines(rows[0]), 0U);
  EXPECT_EQ(hairlines(rows[1]), 1U);
  EXPECT_EQ(rows[1].children.at(0).node.kind, NodeKind::shape);
  EXPECT_EQ(hairlines(rows[2]), 1U);
  EXPECT_EQ(drawnTexts(parts().at(0)), (std::vector<std::string>{"Make a template", "Paste an example"}));
}

TEST_F(TemplatesList, ARowsDeleteIsTheTrashButtonOrWhileBusyASpinnerBesideTheEditButton) {
  struct Case {
    const char* name;
    bool enabled, busy;
    std::optional<std::string> label;
    std::string spoken;
  };
  const std::vector<Case> cases{
      {"enabled, read as its label", true, false, "Delete Letters", "Delete Letters"},
      {"disabled, read as its title", false, false, std::nullopt, "Delete"},
      {"busy, the spinner read as its label", true, true, "Deleting Letters", "Deleting Letters"},
      {"busy without a label, read as its title", true, true, std::nullopt, "Delete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = templateRow("t1", "Letters");
    row.delete_.enabled = c.enabled;
    row.delete_.busy = c.busy;
    row.delete_.label = c.label;
    auto& probe = show([row](const TemplatesPerform& perform) { return TemplateRowView{row, perform}.body(); });
    EXPECT_TRUE(probe.exists("templates.edit.t1"));
    const auto& root = window_->root();
    EXPECT_EQ(findAll(root, [](const Views::Element& e) { return e.node.kind == NodeKind::spinner; }).size(),
              c.busy ? 1U : 0U);
    EXPECT_EQ(probe.exists("templates.delete.t1"), !c.busy);
    // The delete control's title is never drawn.
    EXPECT_EQ(drawnTexts(root), (std::vector<std::string>{"Letters", "Used in Mail", "Edit"}));
    if (c.busy) {
      const auto spinners = findAll(root, [](const Views::Element& e) { return e.node.kind == NodeKind::spinner; });
      EXPECT_EQ(spinners.at(0)->node.modifiers.accessibilityLabel, c.spoken);
      continue;
    }
    const auto node = accessibilityNode(root, "templates.delete.t1");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->label, c.spoken);
    EXPECT_EQ(node->enabled, c.enabled);
    EXPECT_EQ(probe.press("templates.delete.t1"), c.enabled);
    EXPECT_EQ(sent_, c.enabled ? std::vector<T>{{T::delete_{"t1"}}} : std::vector<T>{});
  }
}

TEST_F(TemplatesList, AButtonLooksByItsRoleReadsItsLabelOrTitleAndStaysPressableWhileBusy) {
  using Views::ButtonStyleKind;
  struct Case {
    const char* name;
    VelunorCore::ControlRole role;
    bool enabled, busy;
    std::optional<std::string> label;
    ButtonStyleKind style;
    bool keyCap, chosen;
  };
  const std::vector<Case> cases{
      {"quiet", quietRole(), true, false, std::nullopt, ButtonStyleKind::plain, false, false},
      {"secondary, labelled", secondaryRole(), true, false, "Use the email starter", ButtonStyleKind::bordered, false,
       false},
      {"primary and busy", primaryRole(), true, true, std::nullopt, ButtonStyleKind::borderedProminent, false, false},
      {"primary, busy and disabled", primaryRole(), false, true, std::nullopt, ButtonStyleKind::borderedProminent,
       false, false},
      {"chosen choice", VelunorCore::ControlRole{VelunorCore::ControlRole::choice{true}}, true, false, std::nullopt,
       ButtonStyleKind::custom, true, true},
      {"other choice", VelunorCore::ControlRole{VelunorCore::ControlRole::choice{false}}, true, false, std::nullopt,
       ButtonStyleKind::custom, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto control = templatesControl("templates.use", "Use", {T::adoptStarter{StarterId::email}}, c.role,
                                          c.enabled, c.busy, c.label);
    auto& probe = show([control](const TemplatesPerform& perform) { return TemplatesButton{control, perform}.body(); });
    const auto& button = probe.find("templates.use");
    EXPECT_EQ(button.node.modifiers.buttonStyle, c.style);
    EXPECT_EQ(static_cast<bool>(button.node.modifiers.customButtonStyle.body), c.keyCap);
    EXPECT_EQ(button.node.modifiers.controlSize, Views::ControlSize::small);
    if (c.style == ButtonStyleKind::plain) {
      EXPECT_TRUE(button.node.modifiers.foreground == Views::Foreground{Tokens::Hierarchy::secondary});
    }
    if (c.style == ButtonStyleKind::borderedProminent) {
      EXPECT_EQ(button.node.modifiers.tint, SetupStyle::ink);
    }
    const auto node = accessibilityNode(window_->root(), "templates.use");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->label, c.label.value_or("Use"));
    EXPECT_EQ(selected(*node), c.chosen);
    // The spinner comes before the title.
    std::vector<NodeKind> kinds;
    for (const auto* part : findAll(button, [](const Views::Element& e) {
           return e.node.kind == NodeKind::spinner || e.node.kind == NodeKind::text;
         })) {
      kinds.push_back(part->node.kind);
    }
    EXPECT_EQ(kinds.front(), c.busy ? NodeKind::spinner : NodeKind::text);
    EXPECT_EQ(probe.press("templates.use"), c.enabled);
    EXPECT_EQ(sent_.size(), c.enabled ? 1U : 0U);
  }
}

TEST_F(TemplatesList, TheFootHoldsTheSpinnerTheNoticeAndTheButtonsOnlyWhenThere) {
  struct Case {
    const char* name;
    bool refreshing, notice, controls;
    std::vector<NodeKind> kinds;
  };
  const std::vector<Case> cases{
      {"nothing: an empty stack", false, false, false, {}},
      {"the notice alone", false, true, false, {NodeKind::text}},
      {"all three in order", true, true, true, {NodeKind::spinner, NodeKind::text, NodeKind::hstack}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VelunorCore::TemplatesState state;
    state.refreshing = c.refreshing;
    state.readingLabel = "Reading your templates";
    if (c.notice) state.notice = "Couldn't reach the server.";
    if (c.controls)
      state.controls = {templatesControl("templates.tryAgain", "Try again", {T::tryAgain{}}, quietRole())};
    auto& probe = show([state](const TemplatesPerform& perform) { return TemplatesFoot{state, perform}.body(); });
    const auto& foot = window_->root();
    EXPECT_EQ(foot.node.kind, NodeKind::vstack);
    EXPECT_EQ(foot.node.spacing, 8);
    EXPECT_EQ(foot.node.modifiers.accessibilityChildren, Views::AccessibilityChildren::contain);
    std::vector<NodeKind> kinds;
    for (const auto& child : foot.children) kinds.push_back(child.node.kind);
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(probe.exists("templates.notice"), c.notice);
    if (c.refreshing) {
      EXPECT_EQ(foot.children.at(0).node.modifiers.accessibilityLabel, "Reading your templates");
    }
    if (c.controls) {
      EXPECT_TRUE(probe.press("templates.tryAgain"));
      EXPECT_EQ(sent_, (std::vector<T>{{T::tryAgain{}}}));
    }
  }
}

}  // namespace
}  // namespace VelunorPresentation::templates_list_test
