#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelunorPresentation/key_recording_views.hpp"
#include "VelunorPresentation/settings_views.hpp"
#include "page_fixture.hpp"
#include "settings_screens.hpp"

namespace VelunorPresentation::settings_page_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;

// The shortcuts pane's and the key-recording sheet's pages, each written
// where the browser run of the view layer loads it and checked here by a
// strict parse.
class PageSettings : public ::testing::Test, protected PageFixture {
 protected:
  void pane(const std::string& state, ShortcutSettings shown, const std::vector<std::string>& texts) {
    writeChecked(
        "settings-shortcuts", state,
        [shown] {
          return ShortcutsPane{shown, {}}.body().frame(520, std::nullopt).padding(24);
        },
        {568, 520}, texts);
  }
  void sheet(const std::string& state, KeyRecordingState shown, const std::vector<std::string>& texts) {
    screen_ = std::make_shared<HeldSheet>(std::move(shown));
    store_ = recordingStore(queue_, screen_);
    writeChecked(
        "key-recording", state,
        [this] {
          return KeyRecordingOverlay{store_, false, nullptr}.body();
        },
        {560, 420}, texts);
  }

  std::shared_ptr<HeldSheet> screen_;
  std::shared_ptr<KeyRecordingStore> store_;
};

const SettingsControl openKeyboard = settingsControl("settings.shortcuts.openKeyboard", "Open Keyboard Settings",
                                                     {SettingsIntent::openKeyboardSettings{}});

TEST_F(PageSettings, ShortcutsOneKey) {
  pane("one-key", fnOnly(),
       {"Hold to talk", "Hold the key while you speak; let go to write.", "fn", "Add another key", "esc"});
}

TEST_F(PageSettings, ShortcutsThreeKeysWithNotices) {
  auto shown =
      shortcuts({shortcutRow(HoldKey::fn, "fn", {"fn"}), shortcutRow(HoldKey::rightCommand, "Right Command", {"⌘"}),
                 shortcutRow(HoldKey::optionSpace, "Option Space", {"⌥", "Space"})});
  shown.rows[1].notice = "The system keeps this key for itself.";
  shown.rows[1].noticeRefuses = true;
  shown.rows[1].action = openKeyboard;
  shown.rows[2].notice = "Listening for this key starts after the next sign-in.";
  shown.replaceSelected =
      ReplacementRow{"Replace the selection",
                     "Press while text is selected.",
                     {"⌃", "⌥", "R"},
                     "Another app uses this shortcut.",
                     settingsControl("settings.shortcuts.retry", "Try again", {SettingsIntent::retryRegistration{}})};
  shown.notice = "Velunor needs accessibility access to hear the key.";
  shown.noticeRefuses = true;
  shown.noticeAction = settingsControl("settings.shortcuts.openAccessibility", "Open Accessibility",
                                       {SettingsIntent::openAccessibility{}});
  pane("three-keys", shown,
       {"The system keeps this key for itself.", "Open Keyboard Settings",
        "Listening for this key starts after the next sign-in.", "Replace the selection",
        "Another app uses this shortcut.", "Try again", "Open Accessibility"});
}

TEST_F(PageSettings, SheetAccepted) {
  sheet("accepted", sheetState({"⌥", "Space"}, RecordingChip{"That's your talk key", false}, true),
        {"Press the key you want to hold", "⌥", "Space", "That's your talk key", "Use this key", "Cancel"});
}

TEST_F(PageSettings, SheetRefused) {
  auto refused = sheetState({"⌘", "Space"}, RecordingChip{"The system keeps ⌘ Space for itself", true});
  refused.controls.push_back(recordingControl("keyRecording.tryAnother", "Try another key",
                                              KeyRecordingIntent::tryAnother, ControlRole{ControlRole::primary{}}));
  sheet("refused", refused, {"The system keeps ⌘ Space for itself", "Try another key", "Cancel"});
}

}  // namespace
}  // namespace VelunorPresentation::settings_page_test
