#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelunorPresentation/account_settings_views.hpp"
#include "kit_probe.hpp"
#include "settings_sections.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::account_panes_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;
using Views::NodeKind;

constexpr auto row = NodeKind::hstack;
constexpr auto divider = NodeKind::shape;
constexpr auto entry = NodeKind::vstack;

class AccountPanes : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  SettingsPerform perform() {
    return [this](const SettingsIntent& intent) { sent.push_back(intent); };
  }
  Views::Probe& writing(WritingStyleSettings shown) {
    return open([this, shown] { return WritingStylePane{shown, perform()}.body(); });
  }
  Views::Probe& apps(AppsSettings shown) {
    return open([this, shown] { return AppsPane{shown, perform()}.body(); });
  }
  Views::Probe& privacy(PrivacySettings shown) {
    return open([this, shown] { return PrivacySettingsPane{shown, perform()}.body(); });
  }
  const std::vector<Views::Element>& parts() const { return window_->root().children; }
  // Each part of the pane by the first identifier in it, or its kind's
  // name, with the space above it.
  std::vector<std::pair<std::string, double>> layout() const {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& part : parts()) {
      const auto ids = identifiers(part);
      out.emplace_back(ids.empty() ? "?" : ids.front(), gapAbove(part));
    }
    return out;
  }

  std::vector<SettingsIntent> sent;
};

using Layout = std::vector<std::pair<std::string, double>>;

TEST_F(AccountPanes, TheWritingGroupNeedsSwitchesAndASwearingChoiceAndTheNoticeFollowsTheSwitches) {
  const std::string message = "Velunor can't reach your account settings right now.";
  struct Case {
    const char* name;
    WritingStyleSettings shown;
    Layout parts;
  };
  auto loading = writingStyleLoading();
  loading.message = message;
  auto noToggles = writingStyle();
  noToggles.toggles.clear();
  noToggles.message = message;
  auto noSwearing = writingStyle();
  noSwearing.swearing.reset();
  noSwearing.message = message;
  auto loaded = writingStyle();
  loaded.message = message;
  loaded.noticeAction = tryAgain();
  const std::vector<Case> cases{
      // The spinner keeps 10 points above and below itself.
      {"loading, with a notice", loading, {{"settings.writingStyle.loading", 10}, {"settings.writingStyle.notice", 0}}},
      {"no switches", noToggles, {{"settings.writingStyle.notice", 0}}},
      {"no swearing choice", noSwearing, {{"settings.writingStyle.notice", 10}}},
      {"loaded", loaded, {{"settings.writingStyle.tone", 0}, {"settings.writingStyle.notice", 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& probe = writing(c.shown);
    EXPECT_EQ(layout(), c.parts);
    EXPECT_EQ(probe.exists("settings.writingStyle.disfluencies"),
              c.parts.front().first == "settings.writingStyle.tone");
    EXPECT_EQ(accessibilityNode(window_->root(), "settings.writingStyle.notice")->children.size(),
              c.shown.noticeAction ? 2U : 1U);
  }
}

TEST_F(AccountPanes, TheWritingSwitchesHaveDividersBetweenAndBeforeSwearingButNoneAboveTheFirst) {
  for (const bool tone : {true, false}) {
    SCOPED_TRACE(tone ? "with a default tone" : "without a default tone");
    sent.clear();
    auto shown = writingStyle();
    if (!tone) shown.defaultTone.reset();
    auto& probe = writing(shown);
    const auto& group = parts().at(0);
    const std::vector<NodeKind> expected = tone ? std::vector<NodeKind>{row, divider, entry, entry, divider, row}
                                                : std::vector<NodeKind>{entry, entry, divider, row};
    EXPECT_EQ(childKinds(group), expected);
    const auto& first = group.children.at(tone ? 2 : 0);
    const auto& second = group.children.at(tone ? 3 : 1);
    EXPECT_EQ(childKinds(first), std::vector<NodeKind>{row});
    EXPECT_EQ(childKinds(second), (std::vector<NodeKind>{divider, row}));
    EXPECT_EQ(probe.exists("settings.writingStyle.tone"), tone);
    if (tone) {
      EXPECT_EQ(probe.find("settings.writingStyle.tone").node.pickerStyle, Views::PickerStyle::popUp);
    }
    EXPECT_EQ(probe.find("settings.writingStyle.swearing").node.pickerStyle, Views::PickerStyle::segmented);
    EXPECT_TRUE(probe.toggle("settings.writingStyle.punctuation"));
    EXPECT_TRUE(probe.pick("settings.writingStyle.swearing", "Soften"));
    EXPECT_EQ(sent, (std::vector<SettingsIntent>{{SettingsIntent::writing{WritingSwitch::addPunctuation, false}},
                                                 {SettingsIntent::profanity{ProfanityHandling::soften}}}));
  }
}

TEST_F(AccountPanes, AppRowsHaveDividersBetweenAndABusyRowShowsItsNamedSpinnerBeforeTheMenu) {
  auto busy = appRow("com.example.notes", "Notes");
  busy.busy = true;
  auto& probe = apps(appsSettings({appRow("com.example.mail", "Mail"), busy, appRow("com.example.chat", "Chat")}));
  const auto& group = parts().at(0);
  ASSERT_EQ(childKinds(group), (std::vector<NodeKind>{entry, entry, entry}));
  EXPECT_EQ(childKinds(group.children[0]), std::vector<NodeKind>{row});
  EXPECT_EQ(childKinds(group.children[1]), (std::vector<NodeKind>{divider, row}));
  EXPECT_EQ(childKinds(group.children[2]), (std::vector<NodeKind>{divider, row}));
  const auto controls = [](const Views::Element& line) {
    std::vector<NodeKind> out;
    const auto& shown = line.children.back();
    for (std::size_t at = 2; at < shown.children.size(); ++at) out.push_back(shown.children[at].node.kind);
    return out;
  };
  EXPECT_EQ(controls(group.children[0]), (std::vector<NodeKind>{NodeKind::menu, NodeKind::toggle}));
  EXPECT_EQ(controls(group.children[1]), (std::vector<NodeKind>{NodeKind::spinner, NodeKind::menu, NodeKind::toggle}));
  EXPECT_EQ(group.children[1].children.back().children.at(2).node.modifiers.accessibilityLabel, "Notes");
  EXPECT_TRUE(probe.exists("settings.apps.style.com.example.notes"));
  EXPECT_TRUE(probe.exists("settings.apps.context.com.example.notes"));
}

TEST_F(AccountPanes, TheStyleMenuNamesTheSelectedStyleChecksItAndEndsWithRemove) {
  for (const std::optional<AppStyle> selected : {std::optional(AppStyle::casual), std::optional<AppStyle>()}) {
    SCOPED_TRACE(selected ? "casual selected" : "nothing selected");
    sent.clear();
    auto& probe = apps(appsSettings({appRow("com.example.mail", "Mail", selected)}));
    const auto& menu = probe.find("settings.apps.style.com.example.mail");
    const std::string title = selected ? "Casual" : "";
    EXPECT_EQ(runsText(menu.children.at(0)), title);
    EXPECT_EQ(menu.node.modifiers.accessibilityValue, title);
    EXPECT_EQ(menu.node.modifiers.accessibilityLabel, "Style for Mail");
    EXPECT_EQ(childKinds(menu), (std::vector<NodeKind>{NodeKind::text, NodeKind::button, NodeKind::button,
                                                       NodeKind::button, NodeKind::divider, NodeKind::button}));
    std::vector<std::string> checked;
    for (std::size_t at = 1; at <= 3; ++at) {
      const auto& label = menu.children[at].children.at(0);
      if (!findAll(label, [](const Views::Element& e) {
             return e.node.kind == NodeKind::image && e.node.symbol == "checkmark";
           }).empty()) {
        checked.push_back(runsText(label.node.kind == NodeKind::text ? label : label.children.back()));
      }
    }
    EXPECT_EQ(checked, selected ? std::vector<std::string>{"Casual"} : std::vector<std::string>{});
    // The style already chosen is sent again when picked.
    EXPECT_TRUE(probe.chooseMenuEntry("settings.apps.style.com.example.mail", "Casual"));
    EXPECT_TRUE(probe.chooseMenuEntry("settings.apps.style.com.example.mail", "Remove"));
    EXPECT_EQ(sent, (std::vector<SettingsIntent>{{SettingsIntent::appStyle{"com.example.mail", AppStyle::casual}},
                                                 {SettingsIntent::removeApp{"com.example.mail"}}}));
  }
}

TEST_F(AccountPanes, OnlyTheRecordsFlagsDisableTheMenuWithItsRemovalAndTheContextSwitch) {
  struct Case {
    const char* name;
    bool styleEnabled;
    bool contextEnabled;
    bool contextBusy;
  };
  for (const auto& c : std::vector<Case>{{"all enabled", true, true, false},
                                         {"style disabled", false, true, false},
                                         {"context disabled", true, false, false},
                                         {"context busy", true, true, true}}) {
    SCOPED_TRACE(c.name);
    sent.clear();
    auto shown = appRow("com.example.mail", "Mail");
    shown.style.enabled = c.styleEnabled;
    shown.context.enabled = c.contextEnabled;
    shown.context.busy = c.contextBusy;
    auto& probe = apps(appsSettings({shown}));
    EXPECT_EQ(probe.chooseMenuEntry("settings.apps.style.com.example.mail", "Remove"), c.styleEnabled);
    EXPECT_EQ(probe.chooseMenuEntry("settings.apps.style.com.example.mail", "Casual"), c.styleEnabled);
    EXPECT_EQ(probe.toggle("settings.apps.context.com.example.mail"), c.contextEnabled);
    std::vector<SettingsIntent> expected;
    if (c.styleEnabled) {
      expected.push_back({SettingsIntent::removeApp{"com.example.mail"}});
      expected.push_back({SettingsIntent::appStyle{"com.example.mail", AppStyle::casual}});
    }
    if (c.contextEnabled) expected.push_back({SettingsIntent::appContext{"com.example.mail", false}});
    EXPECT_EQ(sent, expected);
    // A context change under way shows nothing of its own.
    EXPECT_FALSE(probe.exists("settings.apps.context.com.example.mail.busy"));
    const auto& line = parts().at(0).children.at(0).children.back();
    EXPECT_EQ(line.children.size(), 4U) << "label, spacer, menu, switch";
  }
}

TEST_F(AccountPanes, AnOffRowsMenuIsTheChip) {
  for (const bool off : {true, false}) {
    auto shown = appRow("com.example.mail", "Mail", AppStyle::off);
    shown.off = off;
    auto& probe = apps(appsSettings({shown}));
    EXPECT_EQ(probe.find("settings.apps.style.com.example.mail").node.modifiers.buttonStyle,
              off ? Views::ButtonStyleKind::plain : Views::ButtonStyleKind::bordered);
  }
}

TEST_F(AccountPanes, TheAppsPartsKeepTheirSpacingFromWhatIsThere) {
  struct Case {
    const char* name;
    bool rows;
    bool add;
    bool contextOff;
    Layout parts;
  };
  const std::vector<Case> cases{
      {"everything",
       true,
       true,
       true,
       {{"settings.apps.style.com.example.mail", 0},
        {"settings.apps.contextOff", 8},
        {"settings.apps.choose", 22},
        {"settings.apps.notice", 10},
        {"settings.apps.compatibility", 14}}},
      {"no rows",
       false,
       true,
       false,
       {{"settings.apps.choose", 0}, {"settings.apps.notice", 10}, {"settings.apps.compatibility", 14}}},
      {"rows without an add button",
       true,
       false,
       false,
       {{"settings.apps.style.com.example.mail", 0}, {"settings.apps.notice", 0}, {"settings.apps.compatibility", 14}}},
      {"nothing but the notice and link",
       false,
       false,
       false,
       {{"settings.apps.notice", 0}, {"settings.apps.compatibility", 14}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shown = appsSettings(c.rows ? std::vector<AppSettingsRow>{appRow("com.example.mail", "Mail")}
                                     : std::vector<AppSettingsRow>{});
    if (!c.add) shown.chooseApp.reset();
    if (c.contextOff) shown.contextOffLine = "Nearby text is off for every app.";
    shown.message = "Velunor can't reach your account settings right now.";
    shown.compatibility = compatibility();
    apps(shown);
    EXPECT_EQ(layout(), c.parts);
  }
  sent.clear();
  auto& probe = apps(appsSettings({}));
  EXPECT_TRUE(probe.press("settings.apps.choose"));
  EXPECT_EQ(sent, std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::chooseApp{}}});
  const auto nodes = tree(window_->root());
  EXPECT_EQ(nodes.front().label, "Add an app, Give an app a style of its own.");
}

TEST_F(AccountPanes, ThePrivacySwitchesEachEndWithADividerAndTheOptionalOnesShowOnlyWhenGiven) {
  struct Case {
    const char* name;
    bool context;
    bool reliability;
    std::vector<std::string> switches;
  };
  const std::vector<Case> cases{
      {"the two always there", false, false, {"settings.privacy.clipboard", "settings.privacy.preferClipboard"}},
      {"with context",
       true,
       false,
       {"settings.privacy.context", "settings.privacy.clipboard", "settings.privacy.preferClipboard"}},
      {"with reliability",
       false,
       true,
       {"settings.privacy.clipboard", "settings.privacy.preferClipboard", "settings.privacy.reliability"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shown = privacySettings();
    if (c.context) shown.context = contextToggle();
    if (c.reliability) shown.reliability = reliabilityToggle();
    privacy(shown);
    ASSERT_EQ(parts().size(), 2U);
    EXPECT_EQ(gapAbove(parts()[1]), 22);
    const auto& group = shownPart(parts()[1]);
    std::vector<NodeKind> expected;
    for (std::size_t at = 0; at < c.switches.size(); ++at) {
      expected.push_back(row);
      expected.push_back(divider);
    }
    EXPECT_EQ(childKinds(group), expected);
    EXPECT_EQ(identifiers(group), c.switches);
  }
}

TEST_F(AccountPanes, WhileLoadingTheSpinnerIsTheFirstRowOfTheSwitchesIndented14) {
  auto shown = privacySettings();
  shown.loading = true;
  auto& probe = privacy(shown);
  const auto& first = shownPart(parts().at(1)).children.at(0);
  EXPECT_EQ(first.node.modifiers.padding, (Views::EdgeInsets{0, 14, 0, 14}));
  EXPECT_EQ(identifiers(first), std::vector<std::string>{"settings.privacy.loading"});
  EXPECT_EQ(probe.find("settings.privacy.loading").node.kind, NodeKind::spinner);
  EXPECT_EQ(probe.find("settings.privacy.loading").node.modifiers.padding, (Views::EdgeInsets{10, 0, 10, 0}));
  EXPECT_EQ(identifiers(parts().at(0)), std::vector<std::string>{"settings.privacy.voice"});

  privacy(privacySettings());
  EXPECT_FALSE(probe_->exists("settings.privacy.loading"));
}

TEST_F(AccountPanes, TheVoiceCardReadsAsOneElementWithoutItsShield) {
  privacy(privacySettings());
  const auto nodes = tree(parts().at(0));
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_EQ(nodes[0].identifier, "settings.privacy.voice");
  EXPECT_EQ(
      nodes[0].label,
      "What happens to your voice, Your audio goes to Velunor's servers to be written out., It is not kept once the text "
      "is back., Notes about you stay in your account.");
  EXPECT_TRUE(nodes[0].children.empty());
  const auto shields = findAll(parts().at(0), [](const Views::Element& e) { return e.node.symbol == "shield"; });
  ASSERT_EQ(shields.size(), 1U);
  EXPECT_TRUE(shields[0]->node.modifiers.accessibilityHidden);
}

TEST_F(AccountPanes, ThePrivacyNoticeAndItsLinkEachShowWithoutTheOther) {
  struct Case {
    const char* name;
    bool message;
    bool action;
    bool link;
    Layout after;
  };
  const std::vector<Case> cases{
      {"a message alone", true, false, false, {{"settings.privacy.notice", 10}}},
      {"a message with its action", true, true, false, {{"settings.privacy.notice", 10}}},
      {"a link without a message", false, false, true, {{"settings.privacy.noticeLink", 14}}},
      {"both", true, false, true, {{"settings.privacy.notice", 10}, {"settings.privacy.noticeLink", 14}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    auto shown = privacySettings();
    if (c.message) shown.message = "Velunor can't reach your account settings right now.";
    if (c.action) shown.noticeAction = tryAgain();
    if (c.link) shown.noticeLink = privacyNotice();
    auto& probe = privacy(shown);
    auto shownParts = layout();
    shownParts.erase(shownParts.begin(), shownParts.begin() + 2);
    EXPECT_EQ(shownParts, c.after);
    if (c.message) {
      EXPECT_EQ(accessibilityNode(window_->root(), "settings.privacy.notice")->children.size(), c.action ? 2U : 1U);
    }
    if (c.link) {
      EXPECT_TRUE(probe.press("settings.privacy.noticeLink"));
      EXPECT_EQ(sent, std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::privacyNotice{}}});
    }
  }
}

}  // namespace
}  // namespace VelunorPresentation::account_panes_test
