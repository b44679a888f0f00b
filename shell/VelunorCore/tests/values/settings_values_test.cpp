// The settings screen's state, intents, key recording and port values, the
// device preference selectors and the microphone screen, as the shell writes
// and reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/screen_shared_converters.hpp"
#include "VelunorCore/generated/settings_ports_converters.hpp"
#include "VelunorCore/generated/settings_screen_converters.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/settings_cases.hpp"

namespace VelunorCore::settingsValues {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::text;
using testing::written;
namespace cases = velunor::ffi::value_cases::settings;

SettingsToggle toggle(const std::string& id) {
  return {id,
          "L",
          std::nullopt,
          false,
          true,
          false,
          SettingsIntent{SettingsIntent::sounds{true}},
          SettingsIntent{SettingsIntent::sounds{false}}};
}
SettingsChoice choice(const std::string& id) {
  return {
      id,   "C",   std::nullopt, {ChoiceOption{"Top", SettingsIntent{SettingsIntent::position{BarEdge::top}}, true}},
      true, false, std::nullopt};
}
SettingsControl control(const std::string& id) {
  return {id, "B", ControlRole{ControlRole::primary{}}, SettingsIntent{SettingsIntent::add{}}, true, false};
}

TEST(SettingsValues, IntentsAsTheirBytes) {
  expectGolden(SettingsIntent{SettingsIntent::select{SettingsPane::privacy}}, cases::select_privacy);
  expectGolden(SettingsIntent{SettingsIntent::writing{WritingSwitch::allowEmoji, true}}, cases::allow_emoji_on);
  expectGolden(SettingsIntent{SettingsIntent::appContext{"x", false}}, cases::app_context_x_off);
  expectGolden(SettingsIntent{SettingsIntent::moveToApplications{}}, cases::move_to_applications);
  expectGolden(SettingsIntent{SettingsIntent::changeKey{HoldKey::f2}}, cases::change_key_f2);
  expectGolden(SettingsIntent{SettingsIntent::updateWindowOpened{true}}, cases::update_window_opened);
  expectGolden(KeyRecordingIntent::use, cases::key_recording_use);
  for (const auto& row : cases::intent_reads) EXPECT_EQ(readFailure<SettingsIntent>(row.bytes), row.shell);
}

TEST(SettingsValues, ControlsAndSections) {
  expectGolden(toggle("t"), cases::toggle("t"));
  SettingsToggle hinted = toggle("t");
  hinted.hint = "H";
  expectGolden(hinted, cases::hinted_toggle);
  expectGolden(choice("c"), cases::choice("c"));
  expectGolden(control("b"), cases::control("b"));
  expectGolden(WritingStyleSettings{false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}},
               cases::writing_style_bare);
  expectGolden(
      WritingStyleSettings{
          true, choice("tone"), {toggle("emoji")}, choice("swear"), "M", control("n"), {AppTone{"com.a", "A", true}}},
      cases::writing_style_full);

  EXPECT_EQ(readBack<UpdateWindowState>(cases::update_window_manual),
            (UpdateWindowState{std::nullopt, true, false, "", {}, {}, std::nullopt}));
  EXPECT_EQ(
      readBack<KeyRecordingState>(cases::key_recording_with_chip),
      (KeyRecordingState{"",
                         "",
                         "",
                         "",
                         std::nullopt,
                         {"fn"},
                         RecordingChip{"fn", true},
                         {RecordingControl{"k", "Use", ControlRole{ControlRole::primary{}}, KeyRecordingIntent::use}},
                         false}));
}

// Every section, the update window holding `updater`.
SettingsState wholeState(std::optional<UpdaterState> updater = std::nullopt) {
  return SettingsState{
      SettingsPane::privacy,
      GeneralSettings{toggle("login"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, toggle("sounds"), "",
                      choice("position"), toggle("words"), toggle("idle"), std::nullopt},
      ProfessionSettings{choice("profession"), std::nullopt, control("own"), std::nullopt, std::nullopt},
      ShortcutSettings{
          "",
          "",
          "",
          "",
          {ShortcutRow{
              HoldKey::fn, "fn", {"fn"}, control("change"), control("remove"), std::nullopt, false, std::nullopt}},
          control("add"),
          std::nullopt,
          std::nullopt,
          false,
          std::nullopt,
          std::nullopt,
          false},
      MicrophoneSettings{toggle("back"), false},
      WritingStyleSettings{false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}},
      AppsSettings{false, "", "", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      PrivacySettings{"", "", "", "", false, std::nullopt, toggle("clip"), toggle("prefer"), std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt},
      UpdateWindowState{std::move(updater), false, false, "", {}, {}, std::nullopt},
      MoveWindowState{
          false,
          "",
          "",
          {MoveWindowControl{"m", "Move", ControlRole{ControlRole::primary{}}, MoveWindowIntent::move, true, false}}},
      PhoneSettings{"", "", std::nullopt, "", "", toggle("pwords"), toggle("psounds")}};
}

TEST(SettingsValues, AWholeSettingsState) {
  const SettingsState state = wholeState();
  const SettingsState back = readBack<SettingsState>(cases::whole_state());
  // Section by section, so that a difference names its section.
  EXPECT_EQ(back.selection, state.selection);
  EXPECT_EQ(back.general, state.general);
  EXPECT_EQ(back.profession, state.profession);
  EXPECT_EQ(back.shortcuts, state.shortcuts);
  EXPECT_EQ(back.microphone, state.microphone);
  EXPECT_EQ(back.writingStyle, state.writingStyle);
  EXPECT_EQ(back.apps, state.apps);
  EXPECT_EQ(back.privacy, state.privacy);
  EXPECT_EQ(back.update, state.update);
  EXPECT_EQ(back.moveWindow, state.moveWindow);
  EXPECT_EQ(back.phone, state.phone);
}

TEST(SettingsPortValues, PortValuesAsTheirBytes) {
  expectGolden(LocalSettingsValues{{HoldKey::fn}, false, BarEdge::bottom, false, false, false, false, false, false},
               cases::local_values_fn_bottom);
  expectGolden(LocalSettingChange{LocalSettingChange::holdKeys{{HoldKey::fn, HoldKey::f20}}},
               cases::change_hold_keys_fn_f20);
  expectGolden(LocalSettingChange{LocalSettingChange::reliabilityDiagnostics{true}},
               cases::change_reliability_diagnostics_on);
  expectGolden(KeyRegistration{KeyRegistration::rejected{HoldKey::fn, KeyConflict::systemShortcut}},
               cases::registration_rejected_system_shortcut);
  expectGolden(KeyRegistration{KeyRegistration::noKey{}}, cases::registration_no_key);
  expectGolden(KeyRegistration{KeyRegistration::registered{HoldKey::rightCommand}}, cases::registration_right_command);
  expectGolden(ReplacementShortcut{ReplacementShortcut::unavailable{}}, cases::replacement_unavailable);
  expectGolden(ReplacementShortcut{ReplacementShortcut::registered{HoldKey::f1}}, cases::replacement_f1);
  expectGolden(
      RegistrationReading{
          KeyRegistration{KeyRegistration::paused{}},
          {HeldRegistration{HoldKey::fn, KeyRegistration{KeyRegistration::untrusted{HoldKey::fn}}}},
          ReplacementShortcut{ReplacementShortcut::rejected{HoldKey::f1, KeyConflict::globeShowsEmoji}}},
      cases::reading_paused_untrusted_fn);
  expectGolden(LoginStatus::needsApproval, cases::login_needs_approval);
  expectGolden(PlatformSettingsPane::microphone, cases::platform_pane_microphone);
  expectGolden(UpdaterState{UpdaterState::idle{std::nullopt}}, cases::updater_idle_never);
  expectGolden(UpdaterState{UpdaterState::idle{1700000000000}}, cases::updater_idle_1700000000000);
  expectGolden(UpdaterState{UpdaterState::failed{UpdaterFailure::other}}, cases::updater_failed_other);
  expectGolden(UpdaterState{UpdaterState::ready{UpdaterVersion{"2.1"}}}, cases::updater_ready_2_1);
  expectGolden(BarEdge::top, cases::bar_edge_top);

  EXPECT_EQ(written(RecordedKey{RecordedKey::other{{}, std::nullopt}}), cases::recorded_key_other_bare);
  EXPECT_EQ(
      written(KeyEvent{RecordedKey{RecordedKey::other{{ChordModifier::function}, ChordKey::return_}}, KeyPhase::up}),
      cases::key_event_function_return_up);
  EXPECT_EQ(written(KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::fn}}, KeyPhase::down}), cases::key_event_fn_down);
  EXPECT_EQ(written(AppMoveOutcome::failed), cases::app_move_failed);
  EXPECT_EQ(written(PreferenceFlag::keyboardTrip), cases::preference_keyboard_trip);
  EXPECT_EQ(written(PreferenceKeys::iphone), cases::preference_keys_iphone);

  EXPECT_EQ(readFailure<KeyRegistration>(cases::registration_bad_key.bytes), cases::registration_bad_key.shell);
  EXPECT_EQ(readFailure<UpdaterState>(cases::updater_bad_failure.bytes), cases::updater_bad_failure.shell);
}

TEST(MicrophoneScreenValues, StateAndIntents) {
  expectGolden(MicrophoneInputsIntent{MicrophoneInputsIntent::select{MicrophonePick{MicrophonePick::systemDefault{}}}},
               cases::microphone_select_default);
  expectGolden(MicrophoneInputsIntent{MicrophoneInputsIntent::openMicrophoneSettings{}},
               cases::microphone_open_settings);
  EXPECT_EQ(readFailure<MicrophoneInputsIntent>(cases::microphone_bad_pick.bytes), cases::microphone_bad_pick.shell);
  EXPECT_EQ(written(MicrophoneInputsHost::setup), cases::microphone_host_setup);

  const MicrophonePickerOption named{MicrophonePick{MicrophonePick::input{"uid"}}, "USB", true};
  expectGolden(named, cases::microphone_usb);
  expectGolden(
      MicrophoneInputsState{
          "Use", "Level", "", {named}, MicrophonePick{MicrophonePick::systemDefault{}}, true, std::nullopt},
      cases::microphone_state);
  expectGolden(
      MicrophoneInputNotice{
          "Gone", MicrophoneInputControl{"again", "Try again", ControlRole{ControlRole::secondary{}},
                                         MicrophoneInputsIntent{MicrophoneInputsIntent::tryAgain{}}, true, false}},
      cases::microphone_notice);
  EXPECT_EQ(readBack<MeterSpeech>(cases::meter_speech), (MeterSpeech{"Level", "40%"}));
}

// A payload-free enum's cases as a vector, for comparing with a listing.
template <typename E>
std::vector<E> casesOf() {
  const auto& all = allCases<E>();
  return {all.begin(), all.end()};
}

TEST(SettingsBinding, EveryIntentCaseRoundTrips) {
  // The payload of each case, in case-number order: b a Boolean, e an enum
  // (its second case, so that a case index passed as a number shows), s a
  // string.
  const std::vector<std::string> payloads{"e", "",  "b", "",  "b", "b",  "b", "",  "",  "b",  "",   "e", "",
                                          "",  "",  "b", "e", "b", "b",  "b", "e", "b", "",   "",   "",  "e",
                                          "e", "",  "",  "",  "b", "eb", "e", "e", "",  "se", "sb", "s", "",
                                          "",  "b", "b", "b", "b", "",   "b", "",  "",  "",   "",   "",  ""};
  ASSERT_EQ(payloads.size(), 52u);
  for (std::size_t index = 0; index < payloads.size(); ++index) {
    Bytes wire{0, 0, 0, static_cast<std::uint8_t>(index + 1)};
    for (const char kind : payloads[index]) {
      const Bytes part = kind == 'b' ? Bytes{1} : kind == 'e' ? Bytes{0, 0, 0, 2} : text("a\xc3\xa9");
      wire.insert(wire.end(), part.begin(), part.end());
    }
    SCOPED_TRACE(index + 1);
    const auto intent = readBack<SettingsIntent>(wire);
    EXPECT_EQ(intent.value.index(), index);
    EXPECT_EQ(written(intent), wire);
  }
  // The case numbers 0 and 53 are refused in IntentsAsTheirBytes' shared rows.
}

TEST(SettingsBinding, ByteExamples) {
  expectGolden(SettingsPane::privacy, cases::pane_privacy);
  expectGolden(SettingsIntent{SettingsIntent::shown{}}, cases::shown);
  expectGolden(SettingsIntent{SettingsIntent::writing{WritingSwitch::allowEmoji, false}}, cases::allow_emoji_off);
  expectGolden(SettingsIntent{SettingsIntent::appStyle{"abc", AppStyle::off}}, cases::app_style_abc_off);
  // The toggle of the examples: "a" and "b", on, enabled, not busy.
  SettingsToggle ab{"a",
                    "b",
                    std::nullopt,
                    true,
                    true,
                    false,
                    SettingsIntent{SettingsIntent::sounds{true}},
                    SettingsIntent{SettingsIntent::sounds{false}}};
  expectGolden(ab, cases::toggle_ab);
  ab.hint = "";
  expectGolden(ab, cases::toggle_ab_empty_hint);
  expectGolden(KeyRegistration{KeyRegistration::signedOut{}}, cases::registration_signed_out);
  expectGolden(KeyRegistration{KeyRegistration::registered{HoldKey::f20}}, cases::registration_f20);
  const RegistrationReading none{
      KeyRegistration{KeyRegistration::noKey{}}, {}, ReplacementShortcut{ReplacementShortcut::unavailable{}}};
  expectGolden(none, cases::reading_none);
  expectGolden(
      RegistrationReading{KeyRegistration{KeyRegistration::registered{HoldKey::f20}},
                          {HeldRegistration{HoldKey::f20, KeyRegistration{KeyRegistration::registered{HoldKey::f20}}}},
                          ReplacementShortcut{ReplacementShortcut::registered{HoldKey::f1}}},
      cases::reading_f20);
  expectGolden(LocalSettingsValues{{}, true, BarEdge::top, false, true, false, true, false, true},
               cases::local_values_example);
  expectGolden(LocalSettingChange{LocalSettingChange::barEdge{BarEdge::top}}, cases::change_bar_edge_top);
  expectGolden(LocalSettingChange{LocalSettingChange::holdKeys{{HoldKey::fn, HoldKey::f5}}},
               cases::change_hold_keys_fn_f5);
  expectGolden(UpdaterState{UpdaterState::idle{1000}}, cases::updater_idle_1000);
  expectGolden(UpdaterState{UpdaterState::checking{}}, cases::updater_checking);
  expectGolden(UpdaterState{UpdaterState::failed{UpdaterFailure::runningFromDiskImage}},
               cases::updater_failed_disk_image);
  EXPECT_EQ(written(RecordedKey{RecordedKey::other{{ChordModifier::shift, ChordModifier::command}, ChordKey::tab}}),
            cases::recorded_key_shift_command_tab);
  EXPECT_EQ(written(KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::f20}}, KeyPhase::up}), cases::key_event_f20_up);

  // Every hold key, by the case number of its place in the list.
  const auto& keys = allCases<HoldKey>();
  ASSERT_EQ(keys.size(), 32u);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(caseName(keys[i]));
    expectGolden(keys[i], {0, 0, 0, static_cast<std::uint8_t>(i + 1)});
  }
  EXPECT_EQ(readFailure<HoldKey>({0, 0, 0, 0}), "Raw enum value doesn't match any cases");
  EXPECT_EQ(readFailure<HoldKey>({0, 0, 0, 33}), "Raw enum value doesn't match any cases");
}

TEST(SettingsBinding, ReadsOfOddBytes) {
  // A string's ill-formed byte becomes U+FFFD; a Boolean byte other than 0
  // reads as true; what is refused names why.
  EXPECT_EQ(readBack<SettingsIntent>({0, 0, 0, 38, 0, 0, 0, 3, 'a', 0xFF, 'b'}),
            (SettingsIntent{SettingsIntent::removeApp{"a\xEF\xBF\xBD"
                                                      "b"}}));
  EXPECT_EQ(readBack<SettingsIntent>({0, 0, 0, 46, 2}), (SettingsIntent{SettingsIntent::updateWindowOpened{true}}));
  const Bytes pane{0, 0, 0, 7};
  EXPECT_EQ(readFailure<SettingsPane>(bytes({pane, {0}})),
            "The buffer still has data after lifting its containing value");
  EXPECT_EQ(readFailure<SettingsPane>({0, 0, 0}), "Reading the requested value would read past the end of the buffer");
  EXPECT_EQ(readFailure<SettingsPane>({0, 0, 0, 8}), "Raw enum value doesn't match any cases");
  EXPECT_EQ(readFailure<SettingsIntent>({0, 0, 0, 12, 0, 0, 0, 3}), "Raw enum value doesn't match any cases");
  EXPECT_EQ(readFailure<SettingsToggle>(bytes({text("a"), text("b"), {2}})),
            "Unexpected optional tag; should be 0 or 1");
  EXPECT_EQ(readFailure<SettingsCatalogueEntry>(bytes({text("e"), cases::whole_state(), {2}})),
            "Unexpected optional tag; should be 0 or 1");
}

TEST(SettingsBinding, CatalogueEntriesWithAndWithoutASheet) {
  // Built from its id and state alone, an entry has no sheet and ends with
  // the byte 0.
  const SettingsCatalogueEntry bare{.id = "e", .state = wholeState()};
  EXPECT_EQ(bare.sheet, std::nullopt);
  EXPECT_EQ(readBack<SettingsCatalogueEntry>(bytes({text("e"), cases::whole_state(), {0}})), bare);

  const SettingsState updating = wholeState(UpdaterState{UpdaterState::available{UpdaterVersion{"2.0"}}});
  const KeyRecordingState sheet{
      "H",
      "B",
      "K",
      "F",
      "hint",
      {"fn"},
      RecordingChip{"fn", false},
      {RecordingControl{"c", "Cancel", ControlRole{ControlRole::quiet{}}, KeyRecordingIntent::cancel}},
      false};
  const SettingsCatalogueEntry full{"f", updating, sheet};
  const Bytes stateBytes = cases::whole_state(bytes({{1, 0, 0, 0, 4}, text("2.0")}));
  const SettingsCatalogueEntry back = readBack<SettingsCatalogueEntry>(
      bytes({text("f"),      stateBytes,   {1},          text("H"), text("B"),  text("K"), text("F"),    {1},
             text("hint"),   {0, 0, 0, 1}, text("fn"),   {1},       text("fn"), {0},       {0, 0, 0, 1}, text("c"),
             text("Cancel"), {0, 0, 0, 3}, {0, 0, 0, 1}, {0}}));
  EXPECT_EQ(back.id, full.id);
  EXPECT_EQ(back.state.update, full.state.update);
  EXPECT_EQ(back.state, full.state);
  EXPECT_EQ(back.sheet, full.sheet);
}

TEST(SettingsBinding, FieldsThatDefaultToAbsent) {
  const ShortcutRow row{.key = HoldKey::fn,
                        .name = "fn",
                        .caps = {"fn"},
                        .change = control("c"),
                        .remove = control("r"),
                        .notice = std::nullopt,
                        .noticeRefuses = false};
  EXPECT_EQ(row.action, std::nullopt);
  ShortcutRow acting = row;
  acting.action = control("a");
  EXPECT_NE(acting, row);
  const ShortcutSettings shortcuts{.holdToTalk = "",
                                   .holdToTalkHint = "",
                                   .stopAndThrowAway = "",
                                   .esc = "",
                                   .rows = {row, acting},
                                   .add = control("add"),
                                   .notice = std::nullopt,
                                   .noticeRefuses = false,
                                   .noticeAction = std::nullopt,
                                   .announcement = std::nullopt,
                                   .recording = false};
  EXPECT_EQ(shortcuts.replaceSelected, std::nullopt);
}

// Two values of one type that must differ, in equality and in hash.
struct Apart {
  std::string what;
  bool equal;
  std::size_t first;
  std::size_t second;
  std::size_t stdFirst;
  std::size_t stdSecond;
};

template <typename T>
Apart apart(std::string what, const T& first, const T& second) {
  return {std::move(what),      first == second,       boundaryHash(first),
          boundaryHash(second), std::hash<T>{}(first), std::hash<T>{}(second)};
}

TEST(SettingsBinding, EqualityAndHashingTakeEveryField) {
  SettingsState busy = wholeState();
  busy.privacy.clipboard.busy = true;
  SettingsToggle hinted = toggle("t");
  hinted.hint = "";
  ShortcutSettings recording = wholeState().shortcuts;
  recording.recording = true;
  ShortcutRow refusing = wholeState().shortcuts.rows.front();
  refusing.noticeRefuses = true;
  KeyRecordingState finished{"", "", "", "", std::nullopt, {}, std::nullopt, {}, false};
  KeyRecordingState notFinished = finished;
  finished.finished = true;
  const Apart rows[] = {
      apart("a toggle's busy flag deep in the state", wholeState(), busy),
      apart("a hint absent against empty", toggle("t"), hinted),
      apart("recording", wholeState().shortcuts, recording),
      apart("noticeRefuses", wholeState().shortcuts.rows.front(), refusing),
      apart("finished", notFinished, finished),
      apart("two rejections with different conflicts",
            KeyRegistration{KeyRegistration::rejected{HoldKey::fn, KeyConflict::systemShortcut}},
            KeyRegistration{KeyRegistration::rejected{HoldKey::fn, KeyConflict::globeShowsEmoji}}),
      apart("the same key, another case", SettingsIntent{SettingsIntent::changeKey{HoldKey::f5}},
            SettingsIntent{SettingsIntent::removeShortcut{HoldKey::f5}}),
      apart("the same flag, another change", LocalSettingChange{LocalSettingChange::sounds{true}},
            LocalSettingChange{LocalSettingChange::barShowsWords{true}}),
      apart("appContext on and off", SettingsIntent{SettingsIntent::appContext{"x", true}},
            SettingsIntent{SettingsIntent::appContext{"x", false}}),
      apart("a list's order",
            RegistrationReading{KeyRegistration{KeyRegistration::noKey{}},
                                {HeldRegistration{HoldKey::fn, KeyRegistration{KeyRegistration::paused{}}},
                                 HeldRegistration{HoldKey::f5, KeyRegistration{KeyRegistration::paused{}}}},
                                ReplacementShortcut{ReplacementShortcut::unavailable{}}},
            RegistrationReading{KeyRegistration{KeyRegistration::noKey{}},
                                {HeldRegistration{HoldKey::f5, KeyRegistration{KeyRegistration::paused{}}},
                                 HeldRegistration{HoldKey::fn, KeyRegistration{KeyRegistration::paused{}}}},
                                ReplacementShortcut{ReplacementShortcut::unavailable{}}}),
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(row.equal);
    EXPECT_NE(row.first, row.second);
    EXPECT_NE(row.stdFirst, row.stdSecond);
  }
  // Values built apart from the same fields are equal and hash equally.
  EXPECT_EQ(wholeState(), wholeState());
  EXPECT_EQ(boundaryHash(wholeState()), boundaryHash(wholeState()));
  EXPECT_EQ(std::hash<SettingsState>{}(wholeState()), std::hash<SettingsState>{}(wholeState()));
  EXPECT_NE(RecordedKey{RecordedKey::escape{}}, (RecordedKey{RecordedKey::other{{}, ChordKey::escape}}));
}

TEST(SettingsBinding, CaseListsInTheirOrder) {
  using enum SettingsPane;
  EXPECT_EQ(casesOf<SettingsPane>(),
            (std::vector<SettingsPane>{general, profession, shortcuts, microphone, writingStyle, apps, privacy}));
  EXPECT_EQ(casesOf<KeyConflict>(),
            (std::vector<KeyConflict>{KeyConflict::globeChangesInputSource, KeyConflict::globeShowsEmoji,
                                      KeyConflict::globeStartsDictation, KeyConflict::globeUnknown,
                                      KeyConflict::systemShortcut, KeyConflict::typesCharacters,
                                      KeyConflict::onlyWithAnotherKey}));
  EXPECT_EQ(casesOf<KeyRecordingIntent>(),
            (std::vector<KeyRecordingIntent>{KeyRecordingIntent::cancel, KeyRecordingIntent::tryAnother,
                                             KeyRecordingIntent::use}));
  EXPECT_EQ(casesOf<KeyPhase>(), (std::vector<KeyPhase>{KeyPhase::down, KeyPhase::up}));
  EXPECT_EQ(casesOf<ChordKey>(), (std::vector<ChordKey>{ChordKey::space, ChordKey::return_, ChordKey::escape,
                                                        ChordKey::tab, ChordKey::delete_, ChordKey::other}));
  EXPECT_EQ(casesOf<ChordModifier>(),
            (std::vector<ChordModifier>{ChordModifier::control, ChordModifier::option, ChordModifier::shift,
                                        ChordModifier::command, ChordModifier::function}));
  EXPECT_EQ(casesOf<WritingSwitch>(),
            (std::vector<WritingSwitch>{WritingSwitch::removeDisfluencies, WritingSwitch::addPunctuation,
                                        WritingSwitch::applySpokenCorrections, WritingSwitch::tidyGrammar,
                                        WritingSwitch::numbersAsDigits, WritingSwitch::allowEmoji}));
  EXPECT_EQ(casesOf<MoveWindowIntent>(),
            (std::vector<MoveWindowIntent>{MoveWindowIntent::notNow, MoveWindowIntent::move}));
  // The hold keys: the keys and chords first, then f1 to f20.
  const auto keys = casesOf<HoldKey>();
  EXPECT_EQ(std::vector<HoldKey>(keys.begin(), keys.begin() + 13),
            (std::vector<HoldKey>{HoldKey::fn, HoldKey::rightCommand, HoldKey::optionSpace, HoldKey::rightOption,
                                  HoldKey::rightControl, HoldKey::controlSpace, HoldKey::shiftSpace,
                                  HoldKey::leftCommand, HoldKey::leftOption, HoldKey::leftControl, HoldKey::leftShift,
                                  HoldKey::rightShift, HoldKey::f1}));
  EXPECT_EQ(caseName(keys.back()), "f20");
  EXPECT_EQ(caseName(ChordKey::return_), "return");
}

}  // namespace
}  // namespace VelunorCore::settingsValues
