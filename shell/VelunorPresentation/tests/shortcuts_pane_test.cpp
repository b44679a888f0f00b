#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "VelunorPresentation/settings_views.hpp"
#include "kit_probe.hpp"
#include "settings_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::shortcuts_pane_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;
using Views::NodeKind;

ShortcutSettings threeKeys() {
  return shortcuts({shortcutRow(HoldKey::fn, "fn", {"fn"}), shortcutRow(HoldKey::rightCommand, "Right Command", {"⌘"}),
                    shortcutRow(HoldKey::optionSpace, "Option Space", {"⌥", "Space"})});
}

const SettingsControl keyboardSettings = settingsControl("settings.shortcuts.openKeyboard", "Open Keyboard Settings",
                                                         {SettingsIntent::openKeyboardSettings{}});

class ShortcutsPaneRows : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& shown(ShortcutSettings section) {
    return open([this, section] {
      return ShortcutsPane{section, [this](const SettingsIntent& intent) { sent.push_back(intent); }, &announcer}
          .body();
    });
  }
  // The rows of the pale group, in order.
  const std::vector<Views::Element>& groupRows() const { return window_->root().children.at(0).children; }
  std::optional<Views::AccessibilityNode> node(const std::string& identifier) const {
    return accessibilityNode(window_->root(), identifier);
  }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::vector<SettingsIntent> sent;
};

TEST_F(ShortcutsPaneRows, OneKeyShowsItsHintedRowTheAddButtonAndTheEscapeLine) {
  auto& probe = shown(fnOnly());
  EXPECT_EQ(identifiers(window_->root()),
            (std::vector<std::string>{"settings.shortcuts.key", "settings.shortcuts.change.fn",
                                      "settings.shortcuts.remove.fn", "settings.shortcuts.add",
                                      "settings.shortcuts.escape"}));
  const auto nodes = tree(window_->root());
  EXPECT_EQ(nodes.front().label, "Hold to talk, Hold the key while you speak; let go to write.");
  EXPECT_EQ(node("settings.shortcuts.key")->label, "fn");
  EXPECT_EQ(node("settings.shortcuts.escape")->label, "esc");
  EXPECT_TRUE(probe.press("settings.shortcuts.add"));
  EXPECT_EQ(sent, std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::add{}}});
}

TEST_F(ShortcutsPaneRows, WithThreeKeysOnlyTheFirstIsHintedAndTheOthersCapsCarryTheirStoredNames) {
  auto& probe = shown(threeKeys());
  std::vector<std::string> labels;
  for (const auto& one : tree(window_->root())) {
    if (one.identifier.empty() && one.label.starts_with("Hold to talk")) labels.push_back(one.label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Hold to talk, Hold the key while you speak; let go to write.",
                                              "Hold to talk", "Hold to talk"}));
  EXPECT_TRUE(node("settings.shortcuts.key"));
  EXPECT_EQ(node("settings.shortcuts.key.rightCommand")->label, "⌘");
  EXPECT_EQ(node("settings.shortcuts.key.optionSpace")->label, "⌥, Space") << "the caps are one element";
  EXPECT_EQ(node("settings.shortcuts.remove.rightCommand")->label, "Remove, Right Command");
  EXPECT_EQ(node("settings.shortcuts.change.optionSpace")->label, "Change, Option Space");
  EXPECT_TRUE(probe.press("settings.shortcuts.change.rightCommand"));
  EXPECT_TRUE(probe.press("settings.shortcuts.remove.optionSpace"));
  EXPECT_EQ(sent, (std::vector<SettingsIntent>{{SettingsIntent::changeKey{HoldKey::rightCommand}},
                                               {SettingsIntent::removeShortcut{HoldKey::optionSpace}}}));
}

TEST_F(ShortcutsPaneRows, ARowNoticeIsABadChipWhenItRefusesElsePlainTextEachWithItsActionOnlyWhenGiven) {
  struct Case {
    const char* name;
    bool refuses;
    bool action;
  };
  for (const auto& c : std::vector<Case>{{"refusal with action", true, true},
                                         {"refusal alone", true, false},
                                         {"plain with action", false, true},
                                         {"plain alone", false, false}}) {
    SCOPED_TRACE(c.name);
    sent.clear();
    auto section = threeKeys();
    auto& row = section.rows[1];
    row.notice = "The system keeps this key for itself.";
    row.noticeRefuses = c.refuses;
    if (c.action) row.action = keyboardSettings;
    auto& probe = shown(section);
    const auto notice = node("settings.shortcuts.notice.rightCommand");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->children.size(), c.action ? 2U : 1U);
    const auto& first = probe.find("settings.shortcuts.notice.rightCommand").children.at(0);
    if (c.refuses) {
      EXPECT_FALSE(findAll(first, [](const Views::Element& e) { return isGlyph(e, GlyphSymbol::warn); }).empty());
    } else {
      EXPECT_EQ(first.node.kind, NodeKind::text);
      EXPECT_EQ(first.node.modifiers.foreground, (Views::Foreground{Views::HierarchicalLevel::secondary}));
    }
    EXPECT_FALSE(node("settings.shortcuts.notice.fn"));
    EXPECT_EQ(probe.exists("settings.shortcuts.openKeyboard"), c.action);
    if (c.action) {
      EXPECT_TRUE(probe.press("settings.shortcuts.openKeyboard"));
      EXPECT_EQ(sent, std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::openKeyboardSettings{}}});
    }
  }
}

TEST_F(ShortcutsPaneRows, TheReplacementRowAndItsDividerShowOnlyWhenGiven) {
  shown(fnOnly());
  EXPECT_EQ(groupRows().size(), 4U) << "row, add, divider, escape";
  EXPECT_FALSE(node("settings.shortcuts.replacement"));

  auto section = fnOnly();
  section.replaceSelected =
      ReplacementRow{"Replace the selection",
                     "Press while text is selected.",
                     {"⌃", "⌥", "R"},
                     "Another app uses this shortcut.",
                     settingsControl("settings.shortcuts.retry", "Try again", {SettingsIntent::retryRegistration{}})};
  auto& probe = shown(section);
  EXPECT_EQ(groupRows().size(), 7U) << "with the replacement row, its notice and its divider";
  EXPECT_EQ(node("settings.shortcuts.replacement")->label, "⌃, ⌥, R");
  const auto notice = node("settings.shortcuts.replacement.notice");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->children.size(), 2U);
  EXPECT_TRUE(probe.press("settings.shortcuts.retry"));
  EXPECT_EQ(sent, std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::retryRegistration{}}});

  section.replaceSelected->notice.reset();
  shown(section);
  EXPECT_EQ(groupRows().size(), 6U);
  EXPECT_FALSE(node("settings.shortcuts.replacement.notice"));
}

TEST_F(ShortcutsPaneRows, ThePaneNoticeIsAChipRowOrANoticeLineUnderOneIdentifier) {
  for (const bool refuses : {true, false}) {
    for (const bool action : {true, false}) {
      SCOPED_TRACE(std::string(refuses ? "refusing" : "plain") + (action ? " with action" : ""));
      auto section = fnOnly();
      section.notice = "Dictation cannot hear the key until you allow it.";
      section.noticeRefuses = refuses;
      if (action) section.noticeAction = keyboardSettings;
      auto& probe = shown(section);
      const auto& notice = probe.find("settings.shortcuts.notice");
      EXPECT_EQ(notice.node.kind, refuses ? NodeKind::hstack : NodeKind::firstThatFits);
      EXPECT_EQ(notice.node.modifiers.padding, (Views::EdgeInsets{10, 0, 0, 0}));
      EXPECT_EQ(probe.exists("settings.shortcuts.openKeyboard"), action);
      EXPECT_EQ(node("settings.shortcuts.notice")->children.size(), action ? 2U : 1U);
    }
  }
}

TEST_F(ShortcutsPaneRows, OnlyAChangeToAnotherPresentAnnouncementIsPosted) {
  auto first = settingsState();
  first.shortcuts.announcement = "Listening for a key";
  const auto screen = std::make_shared<HeldSettings>(first);
  const auto store = settingsStore(queue_, screen);
  open([&] { return ShortcutsPane{store->state().shortcuts, {}, &announcer}.body(); });
  EXPECT_TRUE(announcer.announcements().empty()) << "the text first shown is not announced";
  struct Step {
    const char* name;
    std::optional<std::string> announcement;
    std::vector<std::string> posted;
  };
  const std::vector<Step> steps{
      {"the same text, another field", "Listening for a key", {}},
      {"another text", "Right Command added", {"Right Command added"}},
      {"no announcement", std::nullopt, {}},
      {"a text again", "Right Command added", {"Right Command added"}},
  };
  int round = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    announcer.clear();
    auto state = first;
    state.shortcuts.announcement = step.announcement;
    state.shortcuts.holdToTalkHint = "round " + std::to_string(++round);
    screen->publish(state);
    probe_->settle();
    EXPECT_EQ(announcer.announcements(), step.posted);
  }
}

}  // namespace
}  // namespace VelunorPresentation::shortcuts_pane_test
