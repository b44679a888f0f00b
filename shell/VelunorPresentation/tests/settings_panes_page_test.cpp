#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/microphone_input_store.hpp"
#include "VelunorPresentation/settings_pane_view.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "microphone_rows.hpp"
#include "page_fixture.hpp"
#include "settings_sections.hpp"

namespace VelunorPresentation::settings_panes_page_test {
namespace {

using namespace Testing;

// Each settings pane in the main window's detail column, beside the
// sidebar of the 820 by 500 window, written where the browser run of the
// view layer loads it and checked here by a strict parse.
class PagePanes : public ::testing::Test, protected PageFixture {
 protected:
  void pane(const std::string& state, SettingsState shown, const std::vector<std::string>& texts) {
    screen_ = std::make_shared<HeldSettings>(std::move(shown));
    section_ = SettingsSection::make(queue_, screen_, microphone_, nullptr);
    writeChecked(
        "settings-panes", state,
        [this] {
          return SettingsPaneView{section_, "Settings", &announcer_}.body();
        },
        {619, 500}, texts);
  }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::shared_ptr<MicrophoneInputStore> microphone_;
  std::shared_ptr<HeldSettings> screen_;
  std::shared_ptr<SettingsSection> section_;
};

const std::string unreachable = "Velunor can't reach your account settings right now.";

TEST_F(PagePanes, GeneralWithTheLanguageNotice) {
  auto state = everyPane(SettingsPane::general);
  state.general.locale = localeChoice();
  state.general.localeMessage = "Velunor can't change the language right now.";
  state.general.localeAction =
      settingsControl("settings.general.locale.tryAgain", "Try again", {SettingsIntent::localeTryAgain{}});
  state.general.updates = updatesToggle();
  pane("general", state,
       {"Settings", "Start at login", "Language", "Velunor can't change the language right now.", "The bar"});
  // Each row's control ends 14 points inside its row, and the rows' cards
  // stretch across the pane inside its 22-point margins: every control of
  // every card ends at one trailing edge.
  using VelunorPlatform::Views::Testing::Edge;
  using Rule = VelunorPlatform::Views::Testing::FrameRule;
  std::vector<Rule> rules;
  for (const char* control :
       {"settings.general.login", "settings.general.locale", "settings.general.sounds", "settings.general.position",
        "settings.general.showsWords", "settings.general.hidesWhenIdle", "settings.general.updates"}) {
    rules.push_back({control, Edge::maxX, Rule::Against::parent, Edge::maxX, 0});
    rules.push_back({control, Edge::maxX, Rule::Against::window, Edge::maxX, -22 - 14});
  }
  rules.push_back({"settings.general.locale.notice", Edge::minX, Rule::Against::window, Edge::minX, 22});
  expectFrames(rules);
}

TEST_F(PagePanes, MicrophoneWithLiveRows) {
  const auto level = MicrophoneLevelStore::make(queue_);
  microphone_ =
      std::make_shared<MicrophoneInputStore>(queue_, std::make_shared<HeldRows>(rowsState()), level, announcer_);
  level->observer()->level(0.6F);
  queue_.poll();
  pane("microphone", everyPane(SettingsPane::microphone),
       {"Use", "Input level", "Switch back to the built-in microphone"});
}

TEST_F(PagePanes, ProfessionWithItsNotice) {
  auto state = everyPane(SettingsPane::profession);
  state.profession.message = "Velunor can't save your profession right now.";
  state.profession.noticeAction = tryAgain();
  pane("profession", state,
       {"Profession", "Use the vet word list", "Velunor can't save your profession right now.", "Add your own words"});
}

TEST_F(PagePanes, ShortcutsWithTwoKeys) {
  auto state = everyPane(SettingsPane::shortcuts);
  state.shortcuts =
      shortcuts({shortcutRow(HoldKey::fn, "fn", {"fn"}), shortcutRow(HoldKey::rightCommand, "Right Command", {"⌘"})});
  pane("shortcuts", state, {"Hold to talk", "fn", "⌘", "Add another key", "esc"});
  using VelunorPlatform::Views::Testing::Edge;
  using Rule = VelunorPlatform::Views::Testing::FrameRule;
  expectFrames({{"settings.shortcuts.escape", Edge::maxX, Rule::Against::window, Edge::maxX, -22 - 14},
                {"settings.shortcuts.escape", Edge::maxX, Rule::Against::parent, Edge::maxX, 0}});
}

TEST_F(PagePanes, WritingStyleLoaded) {
  pane("writing-style", everyPane(SettingsPane::writingStyle),
       {"Default tone", "Remove filler words", "Add punctuation", "Swearing"});
}

TEST_F(PagePanes, WritingStyleLoading) {
  auto state = everyPane(SettingsPane::writingStyle);
  state.writingStyle = writingStyleLoading();
  pane("writing-style-loading", state, {"Settings"});
}

TEST_F(PagePanes, AppsWithABusyRowAnOffRowAndANotice) {
  auto state = everyPane(SettingsPane::apps);
  auto notes = appRow("com.example.notes", "Notes", AppStyle::casual);
  notes.busy = true;
  notes.status = "Saving…";
  auto chat = appRow("com.example.chat", "Chat", AppStyle::off);
  chat.off = true;
  state.apps = appsSettings({appRow("com.example.mail", "Mail"), notes, chat});
  state.apps.message = unreachable;
  state.apps.noticeAction = tryAgain();
  state.apps.compatibility = compatibility();
  pane("apps", state, {"Mail", "Notes", "Chat", "Add an app", unreachable, "Which apps work with Velunor"});
}

TEST_F(PagePanes, PrivacyWithEverySwitchAndANoticeLink) {
  auto state = everyPane(SettingsPane::privacy);
  state.privacy.context = contextToggle();
  state.privacy.reliability = reliabilityToggle();
  state.privacy.message = unreachable;
  state.privacy.noticeAction = tryAgain();
  state.privacy.noticeLink = privacyNotice();
  pane("privacy", state,
       {"What happens to your voice", "Send nearby text", "Prefer the clipboard", "Send reliability reports",
        unreachable, "Read the privacy notice"});
}

TEST_F(PagePanes, PrivacyLoading) {
  auto state = everyPane(SettingsPane::privacy);
  state.privacy.loading = true;
  pane("privacy-loading", state, {"What happens to your voice", "Use the clipboard when typing fails"});
}

}  // namespace
}  // namespace VelunorPresentation::settings_panes_page_test
