// The settings window as visible text: pane lines and strings from hand-made
// states, the key-recording sheet over a pane, the two small windows chosen
// by the example's id, and the row forms with their marks.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "velunor/ffi/testing/screens/visible/settings.hpp"

namespace velunor::ffi::testing::screens::visible {
namespace {

namespace records = features::generated;
using records::KeyRecordingState;
using records::SettingsPane;
using records::SettingsState;
using Lines = std::vector<std::string>;

const std::string pane_note = "SettingsPane.title (shell heading, cycle f)";
const std::string overlay_note = "ShortcutView under recording overlay (cycle e)";

records::SettingsToggle toggle(std::string label, bool on, bool enabled = true, bool busy = false,
                               std::optional<std::string> hint = std::nullopt) {
  records::SettingsToggle made{};
  made.label = std::move(label);
  made.hint = std::move(hint);
  made.on = on;
  made.enabled = enabled;
  made.busy = busy;
  return made;
}

records::SettingsControl control(std::string id, std::string title, bool enabled = true, bool busy = false) {
  records::SettingsControl made{};
  made.id = std::move(id);
  made.title = std::move(title);
  made.enabled = enabled;
  made.busy = busy;
  return made;
}

records::SettingsChoice choice(std::string label, std::vector<std::pair<std::string, bool>> options) {
  records::SettingsChoice made{};
  made.label = std::move(label);
  made.enabled = true;
  for (auto& [title, selected] : options) {
    records::ChoiceOption option{};
    option.title = std::move(title);
    option.selected = selected;
    made.options.push_back(std::move(option));
  }
  return made;
}

// A general pane with the fields every general example has.
SettingsState general() {
  SettingsState state{};
  state.selection = SettingsPane::general;
  auto& pane = state.general;
  pane.login = toggle("Open at login", false);
  pane.sounds = toggle("Sounds", true);
  pane.the_bar = "The bar";
  pane.position = choice("Position", {{"Top", false}, {"Bottom", true}});
  pane.shows_words = toggle("Show words", true);
  pane.hides_when_idle = toggle("Hide when idle", false);
  return state;
}

const Lines general_lines{"# General",
                          "row Open at login | (off)",
                          "row Sounds | (on)",
                          "## The bar",
                          "row Position | Top <Bottom>",
                          "row Show words | (on)",
                          "row Hide when idle | (off)"};
const Lines general_strings{"Open at login", "Sounds", "The bar",    "Position",
                            "Top",           "Bottom", "Show words", "Hide when idle"};

SettingsState apps(std::size_t rows, bool loading) {
  SettingsState state{};
  state.selection = SettingsPane::apps;
  state.apps.loading = loading;
  for (std::size_t at = 1; at <= rows; ++at) {
    records::AppSettingsRow row{};
    row.name = "App " + std::to_string(at);
    row.style = choice("Style", {{"Casual", true}, {"Formal", false}});
    row.context = toggle("Context", true);
    state.apps.rows.push_back(std::move(row));
  }
  return state;
}

KeyRecordingState sheet() {
  KeyRecordingState made{};
  made.heading = "Record a key";
  made.body = "Press a key";
  made.supported_keys = "Keys";
  made.function_key_hint = "";
  made.caps = {"fn", "F5"};
  made.chip = records::RecordingChip{"taken", true};
  records::RecordingControl cancel{};
  cancel.id = "sheet.cancel";
  cancel.title = "Cancel";
  made.controls.push_back(cancel);
  return made;
}

const Lines sheet_lines{"sheet Record a key",
                        "sheet Press a key",
                        "sheet Keys",
                        "sheet ",
                        "sheet caps fn + F5",
                        "sheet chip refused taken",
                        "sheet [x] Cancel (sheet.cancel)"};
// Empty texts stay in a sheet's strings.
const Lines sheet_strings{"Record a key", "Press a key", "Keys", "", "fn", "F5", "taken", "Cancel"};

SettingsState with_windows(SettingsState state) {
  state.move_window.heading = "Move";
  state.move_window.sentence = "";
  records::MoveWindowControl move{};
  move.id = "move.go";
  move.title = "Move it";
  move.enabled = false;
  state.move_window.controls.push_back(move);
  state.update.heading = "Update";
  state.update.sentences = {"A new version", "Restart"};
  records::UpdateWindowControl later{};
  later.id = "update.later";
  later.title = "Later";
  later.enabled = true;
  state.update.controls.push_back(later);
  return state;
}

TEST(SettingsVisible, AGeneralPaneAsLinesAndStrings) {
  const auto entry = settings("general-plain", general(), std::nullopt);
  EXPECT_EQ(entry.id, "general-plain");
  EXPECT_EQ(entry.snapshot_lines, general_lines);
  EXPECT_EQ(entry.strings, general_strings);
  EXPECT_EQ(entry.headings, Lines{});
  EXPECT_EQ(entry.shell_owned, Lines{pane_note});
}

TEST(SettingsVisible, TheAppsListIsCutAfterSixEntries) {
  struct Case {
    std::size_t rows;
    bool loading;
    std::size_t row_lines;
    std::optional<std::string> cut;
  };
  const Case cases[] = {
      {6, false, 6, std::nullopt},
      {7, false, 6, "\u2026 7 rows"},
      // The spinner takes one of the six places.
      {7, true, 5, "\u2026 7 rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + (c.loading ? " loading" : ""));
    const auto lines = settings("apps", apps(c.rows, c.loading), std::nullopt).snapshot_lines;
    Lines expected{"# Apps"};
    if (c.loading) expected.push_back("spinner");
    for (std::size_t at = 1; at <= c.row_lines; ++at) {
      expected.push_back("row App " + std::to_string(at) + " | menu <Casual> (on) [Context]");
    }
    if (c.cut) expected.push_back(*c.cut);
    EXPECT_EQ(lines, expected);
  }
}

TEST(SettingsVisible, AnAppRowWithEveryMark) {
  auto state = apps(1, false);
  auto& row = state.apps.rows[0];
  row.status = "Learning";
  row.off = true;
  row.busy = true;
  row.style.enabled = false;
  row.style.options[0].selected = false;
  row.context = toggle("Context", false, false);
  state.apps.choose_app = control("apps.choose", "Choose", true, true);
  state.apps.add_app = "Add an app";
  state.apps.add_app_hint = "Any app";
  state.apps.context_off_line = "Context is off";
  const auto entry = settings("apps", state, std::nullopt);
  EXPECT_EQ(entry.snapshot_lines,
            (Lines{"# Apps", "row App 1 \u2014 Learning | chip <> disabled spinner (off) disabled [Context]",
                   "line Context is off", "row Add an app \u2014 Any app | [x] Choose spinner (apps.choose)"}));
  // No option is selected, so the style lists none.
  EXPECT_EQ(entry.strings,
            (Lines{"App 1", "Learning", "Style", "Context", "Context is off", "Add an app", "Any app", "Choose"}));
}

TEST(SettingsVisible, TheSheetShowsOverThreePanesAndOwnsTheEntryOverEveryPane) {
  auto over_general = settings("general-recording", general(), sheet());
  Lines expected = general_lines;
  expected.insert(expected.end(), sheet_lines.begin(), sheet_lines.end());
  EXPECT_EQ(over_general.snapshot_lines, expected);
  EXPECT_EQ(over_general.strings, sheet_strings);
  EXPECT_EQ(over_general.headings, Lines{"Record a key"});
  EXPECT_EQ(over_general.shell_owned, Lines{pane_note});

  // Over the apps pane the sheet adds no lines, but the strings are still
  // the sheet's.
  const auto over_apps = settings("apps-recording", apps(1, false), sheet());
  EXPECT_EQ(over_apps.snapshot_lines, (Lines{"# Apps", "row App 1 | menu <Casual> (on) [Context]"}));
  EXPECT_EQ(over_apps.strings, sheet_strings);
  EXPECT_EQ(over_apps.headings, Lines{"Record a key"});
}

TEST(SettingsVisible, TheSetupSheetAloneAndWithoutItsSheet) {
  const auto recording = settings("setup-set-your-own", general(), sheet());
  EXPECT_EQ(recording.snapshot_lines, sheet_lines);
  EXPECT_EQ(recording.strings, sheet_strings);
  EXPECT_EQ(recording.shell_owned, (Lines{pane_note, overlay_note}));

  const auto plain = settings("setup-set-your-own", general(), std::nullopt);
  EXPECT_EQ(plain.snapshot_lines, general_lines);
  EXPECT_EQ(plain.strings, general_strings);
  EXPECT_EQ(plain.shell_owned, Lines{pane_note});
}

TEST(SettingsVisible, WindowEntriesByIdUnlessASheetIsOpen) {
  const auto state = with_windows(apps(1, false));
  const auto moved = settings("move-offered", state, std::nullopt);
  EXPECT_EQ(moved.snapshot_lines, (Lines{"# Move", "body ", "[ ] Move it (move.go)"}));
  // The empty sentence stays among a window's strings.
  EXPECT_EQ(moved.strings, (Lines{"Move", "", "Move it"}));
  EXPECT_EQ(moved.headings, Lines{"Move"});
  EXPECT_EQ(moved.shell_owned, Lines{});

  for (const std::string id : {"update-window-available", "manual-check"}) {
    SCOPED_TRACE(id);
    const auto updating = settings(id, state, std::nullopt);
    EXPECT_EQ(updating.snapshot_lines,
              (Lines{"# Update", "body A new version", "body Restart", "[x] Later (update.later)"}));
    EXPECT_EQ(updating.strings, (Lines{"Update", "A new version", "Restart", "Later"}));
    EXPECT_EQ(updating.headings, Lines{"Update"});
  }

  for (const std::string id : {"move-offered", "update-window-available"}) {
    SCOPED_TRACE(id);
    const auto covered = settings(id, state, sheet());
    EXPECT_EQ(covered.strings, sheet_strings);
    EXPECT_EQ(covered.headings, Lines{"Record a key"});
    EXPECT_EQ(covered.snapshot_lines.front(), "# Apps");
  }
}

TEST(SettingsVisible, ToggleAndChoiceForms) {
  auto state = general();
  state.general.login = toggle("Open at login", true, false, true, "At start");
  state.general.locale = choice("Language", {{"English", true}, {"Deutsch", false}, {"Français", true}});
  state.general.locale->busy = true;
  state.general.locale->enabled = false;
  state.selection = SettingsPane::general;
  const auto general_entry = settings("g", state, std::nullopt);
  // The pane's own toggle never shows it is busy; a choice is never marked
  // disabled.
  EXPECT_EQ(general_entry.snapshot_lines[1], "row Open at login \u2014 At start | (on) disabled");
  EXPECT_EQ(general_entry.snapshot_lines[2], "row Language | <English> Deutsch <Français> spinner");
  EXPECT_EQ(Lines(general_entry.strings.begin(), general_entry.strings.begin() + 5),
            (Lines{"Open at login", "At start", "Language", "English", "Français"}));

  SettingsState privacy{};
  privacy.selection = SettingsPane::privacy;
  privacy.privacy.voice_heading = "Your voice";
  privacy.privacy.fact_where = "Where";
  privacy.privacy.fact_kept = "Kept";
  privacy.privacy.fact_notes = "Notes";
  privacy.privacy.loading = true;
  privacy.privacy.clipboard = toggle("Clipboard", true, false, true);
  privacy.privacy.prefer_clipboard = toggle("Prefer clipboard", false, true, false, "");
  privacy.privacy.message = "Saved";
  privacy.privacy.notice_action = control("privacy.retry", "Retry", false, true);
  const auto privacy_entry = settings("p", privacy, std::nullopt);
  EXPECT_EQ(privacy_entry.snapshot_lines,
            (Lines{"# Privacy", "block Your voice \u2014 Where / Kept / Notes", "spinner",
                   "row Clipboard | (on) disabled spinner", "row Prefer clipboard \u2014  | (off)", "notice Saved",
                   "[ ] Retry spinner (privacy.retry)"}));
  // A pane's empty texts are dropped.
  EXPECT_EQ(privacy_entry.strings,
            (Lines{"Your voice", "Where", "Kept", "Notes", "Clipboard", "Prefer clipboard", "Saved", "Retry"}));
}

TEST(SettingsVisible, ProfessionAndWritingStyle) {
  SettingsState profession{};
  profession.selection = SettingsPane::profession;
  profession.profession.profession = choice("Profession", {{"Law", false}, {"Medicine", true}});
  profession.profession.profession.enabled = false;
  profession.profession.profession.hint = "Never shown in the row";
  profession.profession.own_words = control("profession.words", "Your words", true, true);
  // An action without a message still has its line, but not its string.
  profession.profession.notice_action = control("profession.retry", "Retry");
  const auto entry = settings("prof", profession, std::nullopt);
  EXPECT_EQ(entry.snapshot_lines, (Lines{"# Profession", "row Profession | Law <Medicine> disabled",
                                         "[x] Your words spinner (profession.words)", "[x] Retry (profession.retry)"}));
  EXPECT_EQ(entry.strings, (Lines{"Profession", "Never shown in the row", "Medicine", "Your words"}));

  SettingsState style{};
  style.selection = SettingsPane::writingStyle;
  style.writing_style.toggles = {toggle("Punctuation", true, true, true)};
  style.writing_style.default_tone = choice("Tone", {{"Plain", true}, {"Warm", false}});
  const auto without_swearing = settings("ws", style, std::nullopt);
  EXPECT_EQ(without_swearing.snapshot_lines, (Lines{"# Writing style", "row Punctuation | (on) spinner"}));
  // The rows' texts come only once the swearing choice is there too.
  EXPECT_EQ(without_swearing.strings, Lines{});
  style.writing_style.swearing = choice("Swearing", {{"Keep", false}, {"Mask", true}});
  EXPECT_EQ(settings("ws", style, std::nullopt).strings,
            (Lines{"Tone", "Plain", "Punctuation", "Swearing", "Keep", "Mask"}));
}

TEST(SettingsVisible, ShortcutRowsCarryTheSectionLabel) {
  SettingsState state{};
  state.selection = SettingsPane::shortcuts;
  auto& pane = state.shortcuts;
  pane.hold_to_talk = "Hold to talk";
  pane.hold_to_talk_hint = "Hold it";
  pane.stop_and_throw_away = "Stop";
  pane.esc = "esc";
  pane.add = control("shortcuts.add", "Add");
  for (const std::string name : {"fn", "F5"}) {
    pane.rows.push_back({protocol::generated::ReliabilityHotkeyKey::fn,
                         name,
                         {name, "shift"},
                         control("change." + name, "Change"),
                         control("remove." + name, "Remove", name == "fn"),
                         std::nullopt,
                         false,
                         std::nullopt});
  }
  pane.rows[1].notice = "Taken";
  pane.rows[1].notice_refuses = true;
  pane.rows[1].action = control("row.fix", "Fix");
  pane.notice = "Saved";
  pane.notice_action = control("shortcuts.undo", "Undo");
  const auto entry = settings("shortcuts", state, std::nullopt);
  EXPECT_EQ(entry.snapshot_lines,
            (Lines{"# Shortcuts",
                   "row Hold to talk \u2014 Hold it | fn + shift [x] Change (change.fn) [x] Remove (remove.fn)",
                   "row Hold to talk | F5 + shift [x] Change (change.F5) [ ] Remove (remove.F5)", "chip Taken",
                   "[x] Fix (row.fix)", "[x] Add (shortcuts.add)", "row Stop | esc", "notice Saved",
                   "[x] Undo (shortcuts.undo)"}));
  // Each row's name is shown twice, beside each of its controls, and listed
  // twice.
  EXPECT_EQ(entry.strings, (Lines{"Hold to talk", "Hold it", "fn",    "shift",  "Change", "fn",     "Remove", "fn",
                                  "Hold to talk", "F5",      "shift", "Change", "F5",     "Remove", "F5",     "Taken",
                                  "Fix",          "Add",     "Stop",  "esc",    "Saved",  "Undo"}));
}

TEST(SettingsVisible, LabelsWithLineBreaksSplitIntoLines) {
  SettingsState state{};
  state.selection = SettingsPane::microphone;
  state.microphone.switch_back = toggle("Switch back\r\nto the built-in\nmicrophone", true);
  const auto entry = settings("mic", state, std::nullopt);
  EXPECT_EQ(entry.snapshot_lines, (Lines{"# Microphone", "row Switch back", "to the built-in", "microphone | (on)"}));
  EXPECT_EQ(entry.strings, (Lines{"Switch back\r\nto the built-in\nmicrophone"}));

  // A line feed at the very end starts no further line; a carriage return
  // not followed by a line feed stays.
  state.microphone.switch_back = toggle("Back\r", false, true, false, "hint\n");
  EXPECT_EQ(settings("mic", state, std::nullopt).snapshot_lines,
            (Lines{"# Microphone", "row Back\r \u2014 hint", " | (off)"}));
}

}  // namespace
}  // namespace velunor::ffi::testing::screens::visible
