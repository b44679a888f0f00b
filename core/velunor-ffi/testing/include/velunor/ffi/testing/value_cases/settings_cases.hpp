#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/generated/screen_shared.hpp"
#include "velunor/ffi/testing/value_cases/generated/settings_ports.hpp"
#include "velunor/ffi/testing/value_cases/generated/settings_screen.hpp"

// The settings screen's state, intents, key recording and port values, and
// the microphone screen.
namespace velunor::ffi::value_cases::settings {

// The sample controls: a toggle "L" that is on and enabled, a choice "C"
// with one selected option "Top", a primary button "B" that adds.
inline Bytes toggle(std::string_view id) {
  return bytes({text(id), text("L"), absent, {0, 1, 0}, {0, 0, 0, 16, 1}, {0, 0, 0, 16, 0}});
}
inline Bytes choice(std::string_view id) {
  return bytes(
      {text(id), text("C"), absent, {0, 0, 0, 1}, text("Top"), {0, 0, 0, 17, 0, 0, 0, 2}, {1}, {1, 0}, absent});
}
inline Bytes control(std::string_view id) { return bytes({text(id), text("B"), {0, 0, 0, 1}, {0, 0, 0, 25}, {1, 0}}); }
// The toggle "t" with the hint "H": the byte 1, then the string.
inline const Bytes hinted_toggle =
    bytes({text("t"), text("L"), {1}, text("H"), {0, 1, 0}, {0, 0, 0, 16, 1}, {0, 0, 0, 16, 0}});

inline const Bytes select_privacy{0, 0, 0, 1, 0, 0, 0, 7};
inline const Bytes allow_emoji_on{0, 0, 0, 0x20, 0, 0, 0, 6, 1};
inline const Bytes app_context_x_off{0, 0, 0, 0x25, 0, 0, 0, 1, 'x', 0};
inline const Bytes move_to_applications{0, 0, 0, 0x34};
inline const Bytes change_key_f2{0, 0, 0, 26, 0, 0, 0, 14};
inline const Bytes update_window_opened{0, 0, 0, 46, 1};
inline const Bytes key_recording_use{0, 0, 0, 3};

// Reads of an intent that fail.
inline const RefusedRead intent_reads[] = {
    {{0, 0, 0, 0x34, 0}, refusal::core_left_over_one, refusal::shell_left_over},
    {{0, 0, 0, 53}, "Invalid SettingsIntent enum value: 53", refusal::shell_bad_case},
    {{0, 0, 0, 0}, "Invalid SettingsIntent enum value: 0", refusal::shell_bad_case},
    {{0, 0, 0, 1, 0, 0, 0, 8}, "Invalid SettingsPane enum value: 8", refusal::shell_bad_case},
    {{0, 0, 0, 0x20, 0, 0, 0, 7, 1}, "Invalid WritingSwitch enum value: 7", refusal::shell_bad_case},
    {{0, 0, 0, 27, 0, 0, 0, 0x21}, "Invalid HoldKey enum value: 33", refusal::shell_bad_case},
    // The application's id is read and then released when the style fails.
    {{0, 0, 0, 36, 0, 0, 0, 3, 'a', 'p', 'p', 0, 0, 0, 9}, "Invalid AppStyle enum value: 9", refusal::shell_bad_case},
    // The shell reads a Boolean byte other than 0 as true.
    {{0, 0, 0, 37, 0, 0, 0, 3, 'a', 'p', 'p', 2}, refusal::core_bad_bool, "read"},
};

// The writing style section: bare, and with every part.
inline const Bytes writing_style_bare = bytes({{0}, absent, empty, absent, absent, absent, empty});
inline const Bytes writing_style_full = bytes({{1},
                                               {1},
                                               choice("tone"),
                                               {0, 0, 0, 1},
                                               toggle("emoji"),
                                               {1},
                                               choice("swear"),
                                               {1},
                                               text("M"),
                                               {1},
                                               control("n"),
                                               {0, 0, 0, 1},
                                               text("com.a"),
                                               text("A"),
                                               {1}});
// Without an updater state: the byte 0, then manual.
inline const Bytes update_window_manual = bytes({absent, {1, 0}, empty, empty, empty, absent});
// The key recording sheet with the chip "fn" and one "Use" control.
inline const Bytes key_recording_with_chip = bytes({empty,
                                                    empty,
                                                    empty,
                                                    empty,
                                                    absent,
                                                    {0, 0, 0, 1},
                                                    text("fn"),
                                                    {1},
                                                    text("fn"),
                                                    {1},
                                                    {0, 0, 0, 1},
                                                    text("k"),
                                                    text("Use"),
                                                    {0, 0, 0, 1},
                                                    {0, 0, 0, 3},
                                                    {0}});

// The whole settings state both sides build, its update window holding the
// bytes `updater` of its optional updater state.
inline Bytes whole_state(const Bytes& updater = absent) {
  return bytes({{0, 0, 0, 7},
                toggle("login"),
                absent,
                absent,
                absent,
                absent,
                toggle("sounds"),
                empty,
                choice("position"),
                toggle("words"),
                toggle("idle"),
                absent,
                choice("profession"),
                absent,
                control("own"),
                absent,
                absent,
                empty,
                empty,
                empty,
                empty,
                {0, 0, 0, 1},
                {0, 0, 0, 1},
                text("fn"),
                {0, 0, 0, 1},
                text("fn"),
                control("change"),
                control("remove"),
                absent,
                {0},
                absent,
                control("add"),
                absent,
                absent,
                {0},
                absent,
                absent,
                {0},
                // The microphone section ends with meters right after its toggle.
                toggle("back"),
                {0},
                {0},
                absent,
                empty,
                absent,
                absent,
                absent,
                empty,
                {0},
                empty,
                empty,
                empty,
                absent,
                absent,
                absent,
                absent,
                absent,
                empty,
                empty,
                empty,
                empty,
                {0},
                absent,
                toggle("clip"),
                toggle("prefer"),
                absent,
                absent,
                absent,
                absent,
                updater,
                {0, 0},
                empty,
                empty,
                empty,
                absent,
                {0},
                empty,
                empty,
                {0, 0, 0, 1},
                text("m"),
                text("Move"),
                {0, 0, 0, 1},
                {0, 0, 0, 2},
                {1, 0},
                empty,
                empty,
                absent,
                empty,
                empty,
                toggle("pwords"),
                toggle("psounds")});
}

// The port values.
// One hold key fn, the bar at the bottom and every flag off: 19 bytes.
inline const Bytes local_values_fn_bottom = bytes({{0, 0, 0, 1}, {0, 0, 0, 1}, {0}, {0, 0, 0, 1}, {0, 0, 0, 0, 0, 0}});
inline const Bytes change_hold_keys_fn_f20{0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0x20};
inline const Bytes change_reliability_diagnostics_on{0, 0, 0, 10, 1};
inline const Bytes registration_rejected_system_shortcut{0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 5};
inline const Bytes registration_no_key{0, 0, 0, 4};
inline const Bytes registration_right_command{0, 0, 0, 8, 0, 0, 0, 2};
inline const Bytes replacement_unavailable{0, 0, 0, 1};
inline const Bytes replacement_f1{0, 0, 0, 3, 0, 0, 0, 0x0D};
inline const Bytes reading_paused_untrusted_fn{0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1,    0, 0, 0, 6,
                                               0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x0D, 0, 0, 0, 2};
inline const Bytes login_needs_approval{0, 0, 0, 3};
inline const Bytes platform_pane_microphone{0, 0, 0, 3};
inline const Bytes updater_idle_never{0, 0, 0, 2, 0};
inline const Bytes updater_idle_1700000000000 = bytes({{0, 0, 0, 2, 1}, i64(1700000000000)});
inline const Bytes updater_failed_other{0, 0, 0, 8, 0, 0, 0, 7};
// The version is exactly a string.
inline const Bytes updater_ready_2_1 = bytes({{0, 0, 0, 6}, text("2.1")});
inline const Bytes bar_edge_top{0, 0, 0, 2};
inline const Bytes recorded_key_other_bare{0, 0, 0, 4, 0, 0, 0, 0, 0};
inline const Bytes key_event_function_return_up{0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 5, 1, 0, 0, 0, 2, 0, 0, 0, 2};
inline const Bytes key_event_fn_down{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
inline const Bytes app_move_failed{0, 0, 0, 2};
inline const Bytes preference_keyboard_trip{0, 0, 0, 0x0B};
inline const Bytes preference_keys_iphone{0, 0, 0, 2};
// A bad key inside a keyed registration names the key, not the outer enum.
inline const RefusedRead registration_bad_key{
    {0, 0, 0, 6, 0, 0, 0, 0x21}, "Invalid HoldKey enum value: 33", refusal::shell_bad_case};
inline const RefusedRead updater_bad_failure{
    {0, 0, 0, 8, 0, 0, 0, 8}, "Invalid UpdaterFailure enum value: 8", refusal::shell_bad_case};

// Examples of each kind of value.
inline const Bytes pane_privacy{0, 0, 0, 7};
inline const Bytes shown{0, 0, 0, 2};
inline const Bytes allow_emoji_off{0, 0, 0, 0x20, 0, 0, 0, 6, 0};
inline const Bytes app_style_abc_off{0, 0, 0, 0x24, 0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 7};
// The toggle "a" and "b", on, enabled, not busy; without a hint and with an
// empty one.
inline const Bytes toggle_ab_intents{0, 0, 0, 16, 1, 0, 0, 0, 16, 0};
inline const Bytes toggle_ab = bytes({{0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b', 0, 1, 1, 0}, toggle_ab_intents});
inline const Bytes toggle_ab_empty_hint =
    bytes({{0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b', 1, 0, 0, 0, 0, 1, 1, 0}, toggle_ab_intents});
inline const Bytes registration_signed_out{0, 0, 0, 1};
inline const Bytes registration_f20{0, 0, 0, 8, 0, 0, 0, 32};
inline const Bytes reading_none{0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1};
inline const Bytes reading_f20{0, 0, 0, 8, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0, 32,
                               0, 0, 0, 8, 0, 0, 0, 32, 0, 0, 0, 3, 0, 0, 0, 13};
inline const Bytes local_values_example{0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1};
inline const Bytes change_bar_edge_top{0, 0, 0, 4, 0, 0, 0, 2};
inline const Bytes change_hold_keys_fn_f5{0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 17};
inline const Bytes updater_idle_1000{0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 3, 0xE8};
inline const Bytes updater_checking{0, 0, 0, 3};
inline const Bytes updater_failed_disk_image{0, 0, 0, 8, 0, 0, 0, 6};
inline const Bytes recorded_key_shift_command_tab{0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 1, 0, 0, 0, 4};
inline const Bytes key_event_f20_up{0, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0, 2};

// The microphone screen.
inline const Bytes microphone_select_default{0, 0, 0, 5, 0, 0, 0, 1};
inline const Bytes microphone_open_settings{0, 0, 0, 7};
inline const RefusedRead microphone_bad_pick{
    {0, 0, 0, 5, 0, 0, 0, 3}, "Invalid MicrophonePick enum value: 3", refusal::shell_bad_case};
inline const Bytes microphone_host_setup{0, 0, 0, 2};
inline const Bytes microphone_usb = bytes({{0, 0, 0, 2}, text("uid"), text("USB"), {1}});
// The system default selected and no notice: ends with the selection, the
// metering byte and the byte 0.
inline const Bytes microphone_state =
    bytes({text("Use"), text("Level"), empty, {0, 0, 0, 1}, microphone_usb, {0, 0, 0, 1}, {1}, absent});
inline const Bytes microphone_notice =
    bytes({text("Gone"), {1}, text("again"), text("Try again"), {0, 0, 0, 2}, {0, 0, 0, 6}, {1, 0}});
inline const Bytes meter_speech = bytes({text("Level"), text("40%")});

// The key recording sheet with no part but the finished flag.
inline const Bytes key_recording_bare = bytes({empty, empty, empty, empty, absent, empty, absent, empty, {1}});
// The sheet of the catalogue entry "f": headings, hint, the chip "fn" not
// held, no control.
inline const Bytes catalogue_sheet = bytes({text("H"),
                                            text("B"),
                                            text("K"),
                                            text("F"),
                                            {1},
                                            text("hint"),
                                            {0, 0, 0, 1},
                                            text("fn"),
                                            {1},
                                            text("fn"),
                                            {0},
                                            empty,
                                            {0}});

// The values, written once for both sides: the sample controls and the
// whole state of the bytes above.
namespace values {
using namespace neutral;

inline SettingsToggle toggle(const std::string& id) {
  return {id,
          "L",
          std::nullopt,
          false,
          true,
          false,
          SettingsIntent{SettingsIntent::sounds{true}},
          SettingsIntent{SettingsIntent::sounds{false}}};
}
inline SettingsChoice choice(const std::string& id) {
  return {
      id,   "C",   std::nullopt, {ChoiceOption{"Top", SettingsIntent{SettingsIntent::position{BarEdge::top}}, true}},
      true, false, std::nullopt};
}
inline SettingsControl control(const std::string& id) {
  return {id, "B", ControlRole{ControlRole::primary{}}, SettingsIntent{SettingsIntent::add{}}, true, false};
}

inline SettingsState whole_state() {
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
      UpdateWindowState{std::nullopt, false, false, "", {}, {}, std::nullopt},
      MoveWindowState{
          false,
          "",
          "",
          {MoveWindowControl{"m", "Move", ControlRole{ControlRole::primary{}}, MoveWindowIntent::move, true, false}}},
      PhoneSettings{"", "", std::nullopt, "", "", toggle("pwords"), toggle("psounds")}};
}

}  // namespace values

// Every value of the family that both sides check, with its bytes: check
// is called with each neutral value and its bytes, and each side makes,
// writes and reads its own value from them.
inline constexpr auto each_case = [](auto&& check) {
  using namespace neutral;
  using values::choice;
  using values::control;
  using values::toggle;
  using values::whole_state;

  // The intents.
  check(SettingsIntent{SettingsIntent::select{SettingsPane::privacy}}, select_privacy);
  check(SettingsIntent{SettingsIntent::writing{WritingSwitch::allowEmoji, true}}, allow_emoji_on);
  check(SettingsIntent{SettingsIntent::appContext{"x", false}}, app_context_x_off);
  check(SettingsIntent{SettingsIntent::moveToApplications{}}, move_to_applications);
  check(SettingsIntent{SettingsIntent::changeKey{HoldKey::f2}}, change_key_f2);
  check(SettingsIntent{SettingsIntent::updateWindowOpened{true}}, update_window_opened);
  check(KeyRecordingIntent::use, key_recording_use);
  check(SettingsPane::privacy, pane_privacy);
  check(SettingsIntent{SettingsIntent::shown{}}, shown);
  check(SettingsIntent{SettingsIntent::writing{WritingSwitch::allowEmoji, false}}, allow_emoji_off);
  check(SettingsIntent{SettingsIntent::appStyle{"abc", AppStyle::off}}, app_style_abc_off);

  // The controls and sections. Without a hint the single byte 0; with one
  // the byte 1 and the string.
  check(toggle("t"), settings::toggle("t"));
  SettingsToggle hinted = toggle("t");
  hinted.hint = "H";
  check(hinted, hinted_toggle);
  check(choice("c"), settings::choice("c"));
  check(control("b"), settings::control("b"));
  // The toggle of the examples: "a" and "b", on, enabled, not busy; without
  // a hint and with an empty one.
  SettingsToggle ab = toggle("a");
  ab.label = "b";
  ab.on = true;
  check(ab, toggle_ab);
  ab.hint = "";
  check(ab, toggle_ab_empty_hint);
  check(WritingStyleSettings{false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}},
        writing_style_bare);
  check(
      WritingStyleSettings{
          true, choice("tone"), {toggle("emoji")}, choice("swear"), "M", control("n"), {AppTone{"com.a", "A", true}}},
      writing_style_full);
  check(UpdateWindowState{std::nullopt, true, false, "", {}, {}, std::nullopt}, update_window_manual);
  check(KeyRecordingState{"", "", "", "", std::nullopt, {}, std::nullopt, {}, true}, key_recording_bare);
  check(KeyRecordingState{"",
                          "",
                          "",
                          "",
                          std::nullopt,
                          {"fn"},
                          RecordingChip{"fn", true},
                          {RecordingControl{"k", "Use", ControlRole{ControlRole::primary{}}, KeyRecordingIntent::use}},
                          false},
        key_recording_with_chip);

  // A whole state, and catalogue entries: the id, the state, then the
  // sheet's tag and the sheet.
  check(whole_state(), settings::whole_state());
  check(SettingsCatalogueEntry{"e", whole_state(), std::nullopt}, bytes({text("e"), settings::whole_state(), absent}));
  check(SettingsCatalogueEntry{"f", whole_state(),
                               KeyRecordingState{
                                   "H", "B", "K", "F", "hint", {"fn"}, RecordingChip{"fn", false}, {}, false}},
        bytes({text("f"), settings::whole_state(), {1}, catalogue_sheet}));

  // The port values. One hold key fn, the bar at the bottom and every flag
  // off: 19 bytes.
  check(LocalSettingsValues{{HoldKey::fn}, false, BarEdge::bottom, false, false, false, false, false, false},
        local_values_fn_bottom);
  check(LocalSettingsValues{{}, true, BarEdge::top, false, true, false, true, false, true}, local_values_example);
  check(LocalSettingChange{LocalSettingChange::holdKeys{{HoldKey::fn, HoldKey::f20}}}, change_hold_keys_fn_f20);
  check(LocalSettingChange{LocalSettingChange::holdKeys{{HoldKey::fn, HoldKey::f5}}}, change_hold_keys_fn_f5);
  check(LocalSettingChange{LocalSettingChange::reliabilityDiagnostics{true}}, change_reliability_diagnostics_on);
  check(LocalSettingChange{LocalSettingChange::barEdge{BarEdge::top}}, change_bar_edge_top);
  check(KeyRegistration{KeyRegistration::rejected{HoldKey::fn, KeyConflict::systemShortcut}},
        registration_rejected_system_shortcut);
  check(KeyRegistration{KeyRegistration::noKey{}}, registration_no_key);
  check(KeyRegistration{KeyRegistration::registered{HoldKey::rightCommand}}, registration_right_command);
  check(KeyRegistration{KeyRegistration::signedOut{}}, registration_signed_out);
  check(KeyRegistration{KeyRegistration::registered{HoldKey::f20}}, registration_f20);
  check(ReplacementShortcut{ReplacementShortcut::unavailable{}}, replacement_unavailable);
  check(ReplacementShortcut{ReplacementShortcut::registered{HoldKey::f1}}, replacement_f1);
  check(RegistrationReading{KeyRegistration{KeyRegistration::paused{}},
                            {HeldRegistration{HoldKey::fn, KeyRegistration{KeyRegistration::untrusted{HoldKey::fn}}}},
                            ReplacementShortcut{
                                ReplacementShortcut::rejected{HoldKey::f1, KeyConflict::globeShowsEmoji}}},
        reading_paused_untrusted_fn);
  check(
      RegistrationReading{
          KeyRegistration{KeyRegistration::noKey{}}, {}, ReplacementShortcut{ReplacementShortcut::unavailable{}}},
      reading_none);
  check(
      RegistrationReading{KeyRegistration{KeyRegistration::registered{HoldKey::f20}},
                          {HeldRegistration{HoldKey::f20, KeyRegistration{KeyRegistration::registered{HoldKey::f20}}}},
                          ReplacementShortcut{ReplacementShortcut::registered{HoldKey::f1}}},
      reading_f20);
  check(LoginStatus::needsApproval, login_needs_approval);
  check(PlatformSettingsPane::microphone, platform_pane_microphone);
  check(UpdaterState{UpdaterState::idle{std::nullopt}}, updater_idle_never);
  check(UpdaterState{UpdaterState::idle{1700000000000}}, updater_idle_1700000000000);
  check(UpdaterState{UpdaterState::idle{1000}}, updater_idle_1000);
  check(UpdaterState{UpdaterState::checking{}}, updater_checking);
  check(UpdaterState{UpdaterState::failed{UpdaterFailure::other}}, updater_failed_other);
  check(UpdaterState{UpdaterState::failed{UpdaterFailure::runningFromDiskImage}}, updater_failed_disk_image);
  check(UpdaterState{UpdaterState::ready{UpdaterVersion{"2.1"}}}, updater_ready_2_1);
  check(BarEdge::top, bar_edge_top);
  check(RecordedKey{RecordedKey::other{{}, std::nullopt}}, recorded_key_other_bare);
  check(RecordedKey{RecordedKey::other{{ChordModifier::shift, ChordModifier::command}, ChordKey::tab}},
        recorded_key_shift_command_tab);
  check(KeyEvent{RecordedKey{RecordedKey::other{{ChordModifier::function}, ChordKey::return_}}, KeyPhase::up},
        key_event_function_return_up);
  check(KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::fn}}, KeyPhase::down}, key_event_fn_down);
  check(KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::f20}}, KeyPhase::up}, key_event_f20_up);
  check(AppMoveOutcome::failed, app_move_failed);
  check(PreferenceFlag::keyboardTrip, preference_keyboard_trip);
  check(PreferenceKeys::iphone, preference_keys_iphone);

  // The microphone screen.
  check(MicrophoneInputsIntent{MicrophoneInputsIntent::select{MicrophonePick{MicrophonePick::systemDefault{}}}},
        microphone_select_default);
  check(MicrophoneInputsIntent{MicrophoneInputsIntent::openMicrophoneSettings{}}, microphone_open_settings);
  check(MicrophoneInputsHost::setup, microphone_host_setup);
  const MicrophonePickerOption named{MicrophonePick{MicrophonePick::input{"uid"}}, "USB", true};
  check(named, microphone_usb);
  check(
      MicrophoneInputsState{
          "Use", "Level", "", {named}, MicrophonePick{MicrophonePick::systemDefault{}}, true, std::nullopt},
      microphone_state);
  check(
      MicrophoneInputNotice{
          "Gone", MicrophoneInputControl{"again", "Try again", ControlRole{ControlRole::secondary{}},
                                         MicrophoneInputsIntent{MicrophoneInputsIntent::tryAgain{}}, true, false}},
      microphone_notice);
  check(MeterSpeech{"Level", "40%"}, meter_speech);
};

}  // namespace velunor::ffi::value_cases::settings
