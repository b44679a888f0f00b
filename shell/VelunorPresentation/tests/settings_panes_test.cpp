#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/microphone_input_store.hpp"
#include "VelunorPresentation/profession_settings_views.hpp"
#include "VelunorPresentation/settings_views.hpp"
#include "kit_probe.hpp"
#include "microphone_rows.hpp"
#include "settings_sections.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::settings_panes_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;
using Views::NodeKind;

// A row's controls, after its label column and spacer.
std::vector<const Views::Element*> controlsOf(const Views::Element& row) {
  std::vector<const Views::Element*> found;
  for (std::size_t at = 2; at < row.children.size(); ++at) found.push_back(&row.children[at]);
  return found;
}

class SettingsPanes : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  SettingsPerform perform() {
    return [this](const SettingsIntent& intent) { sent.push_back(intent); };
  }
  Views::Probe& general(GeneralSettings shown) {
    return open([this, shown] { return GeneralPane{shown, perform(), &announcer}.body(); });
  }
  Views::Probe& profession(ProfessionSettings shown) {
    return open([this, shown] { return ProfessionSettingsPane{shown, perform(), &announcer}.body(); });
  }
  const std::vector<Views::Element>& parts() const { return window_->root().children; }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::vector<SettingsIntent> sent;
};

constexpr auto row = NodeKind::hstack;
constexpr auto divider = NodeKind::shape;

TEST_F(SettingsPanes, TheGeneralFirstGroupHoldsTheLanguageMenuBetweenTwoDividersOnlyWithALocale) {
  struct Case {
    const char* name;
    std::optional<SettingsChoice> locale;
    std::vector<NodeKind> rows;
    std::optional<NodeKind> language;
  };
  const std::vector<Case> cases{
      {"without a locale", std::nullopt, {row, divider, row}, std::nullopt},
      {"with a locale", localeChoice(), {row, divider, row, divider, row}, NodeKind::picker},
      {"with a placeholder", localeChoice("Choose a language"), {row, divider, row, divider, row}, NodeKind::menu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shown = generalSettings();
    shown.locale = c.locale;
    auto& probe = general(shown);
    EXPECT_EQ(childKinds(parts().at(0)), c.rows);
    EXPECT_EQ(probe.exists("settings.general.locale"), c.language.has_value());
    if (c.language) {
      const auto& language = probe.find("settings.general.locale");
      EXPECT_EQ(language.node.kind, *c.language);
      if (*c.language == NodeKind::picker) {
        EXPECT_EQ(language.node.pickerStyle, Views::PickerStyle::popUp);
      }
    }
    // The bar's group: its title 22 below, the position always segmented.
    ASSERT_EQ(parts().size(), 3U);
    EXPECT_EQ(gapAbove(parts()[1]), 22);
    EXPECT_EQ(runsText(parts()[1].children.at(0)), "The bar");
    EXPECT_EQ(childKinds(parts()[2]), (std::vector<NodeKind>{row, divider, row, divider, row}));
    EXPECT_EQ(probe.find("settings.general.position").node.pickerStyle, Views::PickerStyle::segmented);
  }
}

TEST_F(SettingsPanes, TheLoginActionSitsInTheLoginRowBeforeItsSpinnerAndSwitch) {
  auto shown = generalSettings();
  shown.login.busy = true;
  shown.loginAction =
      settingsControl("settings.general.openLoginItems", "Open Login Items", {SettingsIntent::openLoginItems{}});
  auto& probe = general(shown);
  const auto controls = controlsOf(parts().at(0).children.at(0));
  ASSERT_EQ(controls.size(), 3U);
  EXPECT_EQ(identifiers(*controls[0]), std::vector<std::string>{"settings.general.openLoginItems"});
  EXPECT_EQ(controls[0]->environment.controlSize, Views::ControlSize::small);
  EXPECT_EQ(controls[1]->node.kind, NodeKind::spinner);
  EXPECT_EQ(controls[2]->node.modifiers.accessibilityIdentifier, "settings.general.login");
  EXPECT_TRUE(probe.press("settings.general.openLoginItems"));
  EXPECT_TRUE(probe.toggle("settings.general.login"));
  EXPECT_EQ(sent, (std::vector<SettingsIntent>{{SettingsIntent::openLoginItems{}}, {SettingsIntent::loginItem{true}}}));
}

TEST_F(SettingsPanes, TheLanguageNoticeNeedsItsMessageAndShowsItsActionOnlyWhenGiven) {
  const auto retry =
      settingsControl("settings.general.locale.tryAgain", "Try again", {SettingsIntent::localeTryAgain{}});
  struct Case {
    const char* name;
    std::optional<std::string> message;
    std::optional<SettingsControl> action;
  };
  for (const auto& c :
       std::vector<Case>{{"an action alone", std::nullopt, retry},
                         {"a message alone", "Velunor can't change the language right now.", std::nullopt},
                         {"both", "Velunor can't change the language right now.", retry}}) {
    SCOPED_TRACE(c.name);
    sent.clear();
    auto shown = generalSettings();
    shown.locale = localeChoice();
    shown.localeMessage = c.message;
    shown.localeAction = c.action;
    auto& probe = general(shown);
    EXPECT_EQ(parts().size(), c.message ? 4U : 3U);
    EXPECT_EQ(probe.exists("settings.general.locale.notice"), c.message.has_value());
    EXPECT_EQ(probe.exists("settings.general.locale.tryAgain"), c.message && c.action);
    if (!c.message) continue;
    EXPECT_EQ(gapAbove(parts()[1]), 10);
    EXPECT_EQ(accessibilityNode(window_->root(), "settings.general.locale.notice")->children.size(),
              c.action ? 2U : 1U);
    if (c.action) {
      EXPECT_TRUE(probe.press("settings.general.locale.tryAgain"));
      EXPECT_EQ(sent, std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::localeTryAgain{}}});
    }
  }
}

TEST_F(SettingsPanes, TheUpdatesSwitchSitsAloneInALastCard22Below) {
  auto& without = general(generalSettings());
  EXPECT_EQ(parts().size(), 3U);
  EXPECT_FALSE(without.exists("settings.general.updates"));

  auto shown = generalSettings();
  shown.updates = updatesToggle();
  auto& probe = general(shown);
  ASSERT_EQ(parts().size(), 4U);
  const auto& last = parts().back();
  EXPECT_EQ(gapAbove(last), 22);
  EXPECT_EQ(identifiers(last), std::vector<std::string>{"settings.general.updates"});
  EXPECT_TRUE(probe.toggle("settings.general.updates"));
  EXPECT_EQ(sent, std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::automaticUpdates{true}}});
}

TEST_F(SettingsPanes, TheMicrophonePaneShowsTheInputRowsOnlyWithAStore) {
  open([this] { return MicrophoneSettingsPane{microphoneSettings(), nullptr, perform()}.body(); });
  EXPECT_EQ(identifiers(window_->root()), std::vector<std::string>{"settings.microphone.switchBack"});
  EXPECT_EQ(parts().size(), 1U);

  const auto level = MicrophoneLevelStore::make(queue_);
  const auto input =
      std::make_shared<MicrophoneInputStore>(queue_, std::make_shared<HeldRows>(rowsState()), level, announcer);
  auto& probe = open([&] { return MicrophoneSettingsPane{microphoneSettings(), input, perform()}.body(); });
  ASSERT_EQ(parts().size(), 2U);
  EXPECT_EQ(window_->root().node.spacing, 12);
  const auto rows = identifiers(parts()[0]);
  EXPECT_FALSE(rows.empty());
  EXPECT_EQ(identifiers(parts()[1]), std::vector<std::string>{"settings.microphone.switchBack"});
  EXPECT_TRUE(probe.toggle("settings.microphone.switchBack"));
  EXPECT_EQ(sent, std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::switchBack{true}}});
}

TEST_F(SettingsPanes, TheProfessionCardHoldsTheWordListOnlyWhenGivenAndOwnWordsAlwaysFollow) {
  struct Case {
    const char* name;
    bool wordList;
    bool notice;
    std::optional<std::string> placeholder;
    std::vector<NodeKind> card;
  };
  const std::vector<Case> cases{
      {"everything", true, true, std::nullopt, {row, divider, row}},
      {"no word list", false, false, std::nullopt, {row}},
      {"no profession chosen yet", false, true, "Choose your profession", {row}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    auto shown = professionSettings();
    shown.profession = professionChoice(c.placeholder);
    if (!c.wordList) shown.wordList.reset();
    if (c.notice) {
      shown.message = "Velunor can't save your profession right now.";
      shown.noticeAction = tryAgain();
    }
    auto& probe = profession(shown);
    EXPECT_EQ(childKinds(parts().at(0)), c.card);
    const auto& choice = probe.find("settings.profession.choice");
    EXPECT_EQ(choice.node.kind, c.placeholder ? NodeKind::menu : NodeKind::picker);
    ASSERT_EQ(parts().size(), c.notice ? 3U : 2U);
    if (c.notice) {
      EXPECT_EQ(gapAbove(parts()[1]), 10);
      EXPECT_TRUE(probe.exists("settings.account.tryAgain"));
    }
    EXPECT_EQ(gapAbove(parts().back()), 14);
    EXPECT_EQ(identifiers(parts().back()), std::vector<std::string>{"settings.profession.ownWords"});
    EXPECT_TRUE(probe.press("settings.profession.ownWords"));
    EXPECT_EQ(sent, std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::openDictionary{}}});
  }
}

}  // namespace
}  // namespace VelunorPresentation::settings_panes_test
