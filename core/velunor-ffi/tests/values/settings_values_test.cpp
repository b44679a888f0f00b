// The settings screen's state, intents, key recording and port values, the
// device preference selectors and the microphone screen, as the core writes
// and reads them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/settings_cases.hpp"
#include "velunor/ffi/generated/screen_shared_converters.hpp"
#include "velunor/ffi/generated/settings_ports_converters.hpp"
#include "velunor/ffi/generated/settings_screen_converters.hpp"

namespace velunor::ffi::settings_values {
namespace {

using namespace features::generated;
using testing::absent;
using testing::bytes;
using testing::Bytes;
using testing::empty;
using testing::expect_bytes_round_trip;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::text;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;
namespace cases = value_cases::settings;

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
  expect_golden(SettingsIntent{SettingsIntent::select{SettingsPane::privacy}}, cases::select_privacy);
  expect_golden(SettingsIntent{SettingsIntent::writing{WritingSwitch::allowEmoji, true}}, cases::allow_emoji_on);
  expect_golden(SettingsIntent{SettingsIntent::appContext{"x", false}}, cases::app_context_x_off);
  expect_golden(SettingsIntent{SettingsIntent::moveToApplications{}}, cases::move_to_applications);
  expect_golden(SettingsIntent{SettingsIntent::changeKey{HoldKey::f2}}, cases::change_key_f2);
  expect_golden(SettingsIntent{SettingsIntent::updateWindowOpened{true}}, cases::update_window_opened);
  expect_golden(KeyRecordingIntent::use, cases::key_recording_use);
}

TEST(SettingsValues, IntentReadsThatFail) {
  for (const auto& row : cases::intent_reads) EXPECT_EQ(lift_failure<SettingsIntent>(row.bytes), row.core);
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<KeyRecordingIntent>({0, 0, 0, 4}), "Invalid KeyRecordingIntent enum value: 4"},
      {lift_failure<ChoiceOption>(bytes({text("T"), {0, 0, 0, 2}, {2}})), "unexpected byte for Boolean"},
      {lift_failure<SettingsToggle>(bytes({text("t"), text("L"), absent, {0, 1, 0}, {0, 0, 0, 16, 1}, {0, 0, 0, 99}})),
       "Invalid SettingsIntent enum value: 99"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(SettingsValues, ControlsAndSections) {
  // Without a hint the single byte 0; with one the byte 1 and the string.
  expect_golden(toggle("t"), cases::toggle("t"));
  SettingsToggle hinted = toggle("t");
  hinted.hint = "H";
  expect_golden(hinted, cases::hinted_toggle);
  expect_golden(choice("c"), cases::choice("c"));
  expect_golden(control("b"), cases::control("b"));

  // Written and read back by the core, with empty sequences: equal.
  const WritingStyleSettings bare{false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}};
  expect_golden(bare, cases::writing_style_bare);
  const WritingStyleSettings full{
      true, choice("tone"), {toggle("emoji")}, choice("swear"), "M", control("n"), {AppTone{"com.a", "A", true}}};
  expect_golden(full, cases::writing_style_full);

  // Without an updater state: the byte 0, then manual.
  EXPECT_EQ(lowered(UpdateWindowState{std::nullopt, true, false, "", {}, {}, std::nullopt}),
            cases::update_window_manual);
  EXPECT_EQ(lowered(KeyRecordingState{"", "", "", "", std::nullopt, {}, std::nullopt, {}, true}),
            bytes({empty, empty, empty, empty, absent, empty, absent, empty, {1}}));
  EXPECT_EQ(lowered(KeyRecordingState{
                "",
                "",
                "",
                "",
                std::nullopt,
                {"fn"},
                RecordingChip{"fn", true},
                {RecordingControl{"k", "Use", ControlRole{ControlRole::primary{}}, KeyRecordingIntent::use}},
                false}),
            cases::key_recording_with_chip);
}

TEST(SettingsValues, AWholeSettingsState) {
  const SettingsState state{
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
      UpdateWindowState{std::nullopt, false, false, "", {}, {}, std::nullopt},
      MoveWindowState{
          false,
          "",
          "",
          {MoveWindowControl{"m", "Move", ControlRole{ControlRole::primary{}}, MoveWindowIntent::move, true, false}}},
      PhoneSettings{"", "", std::nullopt, "", "", toggle("pwords"), toggle("psounds")}};
  EXPECT_EQ(lowered(state), cases::whole_state());
  // A catalogue entry: its id, the state, then the sheet's tag and the sheet.
  const KeyRecordingState sheet{"H", "B", "K", "F", "hint", {"fn"}, RecordingChip{"fn", false}, {}, false};
  EXPECT_EQ(lowered(SettingsCatalogueEntry{"e", state, std::nullopt}), bytes({text("e"), lowered(state), absent}));
  EXPECT_EQ(lowered(SettingsCatalogueEntry{"f", state, sheet}),
            bytes({text("f"), lowered(state), {1}, lowered(sheet)}));
}

TEST(SettingsValues, PanesTogglesRegistrationsAndUpdates) {
  expect_golden(SettingsPane::privacy, cases::pane_privacy);
  expect_golden(SettingsIntent{SettingsIntent::shown{}}, cases::shown);
  expect_golden(SettingsIntent{SettingsIntent::writing{WritingSwitch::allowEmoji, false}}, cases::allow_emoji_off);
  expect_golden(SettingsIntent{SettingsIntent::appStyle{"abc", protocol::generated::AppStyle::off}},
                cases::app_style_abc_off);
  // The payload byte 2 of a Boolean is refused here; the shell reads it as true.
  EXPECT_EQ(lift_failure<SettingsIntent>({0, 0, 0, 46, 2}), "unexpected byte for Boolean");
  SettingsToggle ab{"a",
                    "b",
                    std::nullopt,
                    true,
                    true,
                    false,
                    SettingsIntent{SettingsIntent::sounds{true}},
                    SettingsIntent{SettingsIntent::sounds{false}}};
  expect_golden(ab, cases::toggle_ab);
  ab.hint = "";
  expect_golden(ab, cases::toggle_ab_empty_hint);
  EXPECT_EQ(lift_failure<SettingsPane>({0, 0, 0}), "not enough bytes remaining in buffer (3 < 4)");

  expect_golden(KeyRegistration{KeyRegistration::signedOut{}}, cases::registration_signed_out);
  expect_golden(KeyRegistration{KeyRegistration::registered{HoldKey::f20}}, cases::registration_f20);
  expect_golden(
      RegistrationReading{
          KeyRegistration{KeyRegistration::noKey{}}, {}, ReplacementShortcut{ReplacementShortcut::unavailable{}}},
      cases::reading_none);
  expect_golden(
      RegistrationReading{KeyRegistration{KeyRegistration::registered{HoldKey::f20}},
                          {HeldRegistration{HoldKey::f20, KeyRegistration{KeyRegistration::registered{HoldKey::f20}}}},
                          ReplacementShortcut{ReplacementShortcut::registered{HoldKey::f1}}},
      cases::reading_f20);
  expect_golden(LocalSettingsValues{{}, true, BarEdge::top, false, true, false, true, false, true},
                cases::local_values_example);
  expect_golden(LocalSettingChange{LocalSettingChange::barEdge{BarEdge::top}}, cases::change_bar_edge_top);
  expect_golden(LocalSettingChange{LocalSettingChange::holdKeys{{HoldKey::fn, HoldKey::f5}}},
                cases::change_hold_keys_fn_f5);
  expect_golden(UpdaterState{UpdaterState::idle{1000}}, cases::updater_idle_1000);
  expect_golden(UpdaterState{UpdaterState::checking{}}, cases::updater_checking);
  expect_golden(UpdaterState{UpdaterState::failed{UpdaterFailure::runningFromDiskImage}},
                cases::updater_failed_disk_image);
  EXPECT_EQ(lift<RecordedKey>(cases::recorded_key_shift_command_tab),
            (RecordedKey{RecordedKey::other{{ChordModifier::shift, ChordModifier::command}, ChordKey::tab}}));
  EXPECT_EQ(lift<KeyEvent>(cases::key_event_f20_up),
            (KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::f20}}, KeyPhase::up}));
  EXPECT_EQ(lift_failure<RecordedKey>({0, 0, 0, 4, 0, 0, 0, 0, 2}), "unexpected tag byte for Option");

  // Every hold key by its case number, and none past the last.
  for (std::uint8_t number = 1; number <= 32; ++number) {
    SCOPED_TRACE(static_cast<int>(number));
    expect_bytes_round_trip<HoldKey>({0, 0, 0, number});
  }
  EXPECT_EQ(lift_failure<HoldKey>({0, 0, 0, 33}), "Invalid HoldKey enum value: 33");
}

TEST(SettingsPortValues, PortValuesAsTheirBytes) {
  // One hold key fn, the bar at the bottom and every flag off: 19 bytes.
  expect_golden(LocalSettingsValues{{HoldKey::fn}, false, BarEdge::bottom, false, false, false, false, false, false},
                cases::local_values_fn_bottom);
  expect_golden(LocalSettingChange{LocalSettingChange::holdKeys{{HoldKey::fn, HoldKey::f20}}},
                cases::change_hold_keys_fn_f20);
  expect_golden(LocalSettingChange{LocalSettingChange::reliabilityDiagnostics{true}},
                cases::change_reliability_diagnostics_on);
  expect_golden(KeyRegistration{KeyRegistration::rejected{HoldKey::fn, KeyConflict::systemShortcut}},
                cases::registration_rejected_system_shortcut);
  expect_golden(KeyRegistration{KeyRegistration::noKey{}}, cases::registration_no_key);
  expect_golden(KeyRegistration{KeyRegistration::registered{HoldKey::rightCommand}}, cases::registration_right_command);
  expect_golden(ReplacementShortcut{ReplacementShortcut::unavailable{}}, cases::replacement_unavailable);
  expect_golden(ReplacementShortcut{ReplacementShortcut::registered{HoldKey::f1}}, cases::replacement_f1);
  expect_golden(
      RegistrationReading{
          KeyRegistration{KeyRegistration::paused{}},
          {HeldRegistration{HoldKey::fn, KeyRegistration{KeyRegistration::untrusted{HoldKey::fn}}}},
          ReplacementShortcut{ReplacementShortcut::rejected{HoldKey::f1, KeyConflict::globeShowsEmoji}}},
      cases::reading_paused_untrusted_fn);
  expect_golden(LoginStatus::needsApproval, cases::login_needs_approval);
  expect_golden(PlatformSettingsPane::microphone, cases::platform_pane_microphone);
  expect_golden(UpdaterState{UpdaterState::idle{std::nullopt}}, cases::updater_idle_never);
  expect_golden(UpdaterState{UpdaterState::idle{1700000000000}}, cases::updater_idle_1700000000000);
  expect_golden(UpdaterState{UpdaterState::failed{UpdaterFailure::other}}, cases::updater_failed_other);
  expect_golden(UpdaterState{UpdaterState::ready{UpdaterVersion{"2.1"}}}, cases::updater_ready_2_1);
  expect_golden(BarEdge::top, cases::bar_edge_top);

  EXPECT_EQ(lift<RecordedKey>(cases::recorded_key_other_bare), (RecordedKey{RecordedKey::other{{}, std::nullopt}}));
  EXPECT_EQ(lift<KeyEvent>(cases::key_event_function_return_up),
            (KeyEvent{RecordedKey{RecordedKey::other{{ChordModifier::function}, ChordKey::return_}}, KeyPhase::up}));
  EXPECT_EQ(lift<KeyEvent>(cases::key_event_fn_down),
            (KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::fn}}, KeyPhase::down}));
  EXPECT_EQ(lift<AppMoveOutcome>(cases::app_move_failed), AppMoveOutcome::failed);
  EXPECT_EQ(lift<PreferenceFlag>(cases::preference_keyboard_trip), PreferenceFlag::keyboardTrip);
  EXPECT_EQ(lift<PreferenceKeys>(cases::preference_keys_iphone), PreferenceKeys::iphone);
}

TEST(SettingsPortValues, ReadsThatFail) {
  const struct {
    std::string failure;
    std::string_view expected;
  } rows[] = {
      {lift_failure<KeyRegistration>(cases::registration_bad_key.bytes), cases::registration_bad_key.core},
      {lift_failure<KeyRegistration>({0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 8}), "Invalid KeyConflict enum value: 8"},
      {lift_failure<KeyRegistration>({0, 0, 0, 9}), "Invalid KeyRegistration enum value: 9"},
      {lift_failure<ReplacementShortcut>({0, 0, 0, 4}), "Invalid ReplacementShortcut enum value: 4"},
      {lift_failure<LocalSettingChange>({0, 0, 0, 11}), "Invalid LocalSettingChange enum value: 11"},
      {lift_failure<LoginStatus>({0, 0, 0, 5}), "Invalid LoginStatus enum value: 5"},
      {lift_failure<RecordedKey>({0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 6, 0}), "Invalid ChordModifier enum value: 6"},
      {lift_failure<RecordedKey>({0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 7}), "Invalid ChordKey enum value: 7"},
      {lift_failure<KeyEvent>({0, 0, 0, 2, 0, 0, 0, 3}), "Invalid KeyPhase enum value: 3"},
      {lift_failure<PlatformSettingsPane>({0, 0, 0, 4}), "Invalid PlatformSettingsPane enum value: 4"},
      {lift_failure<UpdaterState>({0, 0, 0, 9}), "Invalid UpdaterState enum value: 9"},
      {lift_failure<UpdaterState>(cases::updater_bad_failure.bytes), cases::updater_bad_failure.core},
      {lift_failure<AppMoveOutcome>({0, 0, 0, 3}), "Invalid AppMoveOutcome enum value: 3"},
      {lift_failure<BarEdge>({0, 0, 0, 3}), "Invalid BarEdge enum value: 3"},
      {lift_failure<PreferenceFlag>({0, 0, 0, 0x0C}), "Invalid PreferenceFlag enum value: 12"},
      {lift_failure<PreferenceKeys>({0, 0, 0, 1, 0}), "junk data left in buffer after lifting (count: 1)"},
      {lift_failure<PreferenceKeys>({0, 0, 0, 3}), "Invalid PreferenceKeys enum value: 3"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(MicrophoneScreenValues, StateAndIntents) {
  expect_golden(MicrophoneInputsIntent{MicrophoneInputsIntent::select{MicrophonePick{MicrophonePick::systemDefault{}}}},
                cases::microphone_select_default);
  expect_golden(MicrophoneInputsIntent{MicrophoneInputsIntent::openMicrophoneSettings{}},
                cases::microphone_open_settings);
  EXPECT_EQ(lift_failure<MicrophoneInputsIntent>(cases::microphone_bad_pick.bytes), cases::microphone_bad_pick.core);
  EXPECT_EQ(lift_failure<MicrophoneInputsIntent>({0, 0, 0, 8}), "Invalid MicrophoneInputsIntent enum value: 8");
  EXPECT_EQ(lift<MicrophoneInputsHost>(cases::microphone_host_setup), MicrophoneInputsHost::setup);

  const MicrophonePickerOption named{MicrophonePick{MicrophonePick::input{"uid"}}, "USB", true};
  expect_golden(named, cases::microphone_usb);
  expect_golden(
      MicrophoneInputsState{
          "Use", "Level", "", {named}, MicrophonePick{MicrophonePick::systemDefault{}}, true, std::nullopt},
      cases::microphone_state);
  expect_golden(
      MicrophoneInputNotice{
          "Gone", MicrophoneInputControl{"again", "Try again", ControlRole{ControlRole::secondary{}},
                                         MicrophoneInputsIntent{MicrophoneInputsIntent::tryAgain{}}, true, false}},
      cases::microphone_notice);
  EXPECT_EQ(lowered(MeterSpeech{"Level", "40%"}), cases::meter_speech);
}

}  // namespace
}  // namespace velunor::ffi::settings_values
