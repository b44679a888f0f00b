// The settings screen's state, intents, key recording and port values, the
// device preference selectors and the microphone screen, as the core writes
// and reads them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/generated/screen_shared_converters.hpp"
#include "velunor/ffi/generated/settings_ports_converters.hpp"
#include "velunor/ffi/generated/settings_screen_converters.hpp"

namespace velunor::ffi::settings_values {
namespace {

using namespace features::generated;
using testing::bytes;
using testing::Bytes;
using testing::expect_bytes_round_trip;
using testing::expect_golden;
using testing::i64;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::text;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;

const Bytes absent{0};
const Bytes empty{0, 0, 0, 0};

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
Bytes toggle_bytes(const std::string& id) {
  return bytes({text(id), text("L"), absent, {0, 1, 0}, {0, 0, 0, 16, 1}, {0, 0, 0, 16, 0}});
}
SettingsChoice choice(const std::string& id) {
  return {
      id,   "C",   std::nullopt, {ChoiceOption{"Top", SettingsIntent{SettingsIntent::position{BarEdge::top}}, true}},
      true, false, std::nullopt};
}
Bytes choice_bytes(const std::string& id) {
  return bytes(
      {text(id), text("C"), absent, {0, 0, 0, 1}, text("Top"), {0, 0, 0, 17, 0, 0, 0, 2}, {1}, {1, 0}, absent});
}
SettingsControl control(const std::string& id) {
  return {id, "B", ControlRole{ControlRole::primary{}}, SettingsIntent{SettingsIntent::add{}}, true, false};
}
Bytes control_bytes(const std::string& id) { return bytes({text(id), text("B"), {0, 0, 0, 1}, {0, 0, 0, 25}, {1, 0}}); }

TEST(SettingsValues, IntentsAsTheirBytes) {
  expect_golden(SettingsIntent{SettingsIntent::select{SettingsPane::privacy}}, {0, 0, 0, 1, 0, 0, 0, 7});
  expect_golden(SettingsIntent{SettingsIntent::writing{WritingSwitch::allowEmoji, true}},
                {0, 0, 0, 0x20, 0, 0, 0, 6, 1});
  expect_golden(SettingsIntent{SettingsIntent::appContext{"x", false}}, {0, 0, 0, 0x25, 0, 0, 0, 1, 'x', 0});
  expect_golden(SettingsIntent{SettingsIntent::moveToApplications{}}, {0, 0, 0, 0x34});
  expect_golden(SettingsIntent{SettingsIntent::changeKey{HoldKey::f2}}, {0, 0, 0, 26, 0, 0, 0, 14});
  expect_golden(SettingsIntent{SettingsIntent::updateWindowOpened{true}}, {0, 0, 0, 46, 1});
  expect_golden(KeyRecordingIntent::use, {0, 0, 0, 3});
}

TEST(SettingsValues, IntentReadsThatFail) {
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<SettingsIntent>({0, 0, 0, 0x34, 0}), "junk data left in buffer after lifting (count: 1)"},
      {lift_failure<SettingsIntent>({0, 0, 0, 53}), "Invalid SettingsIntent enum value: 53"},
      {lift_failure<SettingsIntent>({0, 0, 0, 0}), "Invalid SettingsIntent enum value: 0"},
      {lift_failure<SettingsIntent>({0, 0, 0, 1, 0, 0, 0, 8}), "Invalid SettingsPane enum value: 8"},
      {lift_failure<SettingsIntent>({0, 0, 0, 0x20, 0, 0, 0, 7, 1}), "Invalid WritingSwitch enum value: 7"},
      {lift_failure<SettingsIntent>({0, 0, 0, 27, 0, 0, 0, 0x21}), "Invalid HoldKey enum value: 33"},
      // The application's id is read and then released when the style fails.
      {lift_failure<SettingsIntent>({0, 0, 0, 36, 0, 0, 0, 3, 'a', 'p', 'p', 0, 0, 0, 9}),
       "Invalid AppStyle enum value: 9"},
      {lift_failure<SettingsIntent>({0, 0, 0, 37, 0, 0, 0, 3, 'a', 'p', 'p', 2}), "unexpected byte for Boolean"},
      {lift_failure<KeyRecordingIntent>({0, 0, 0, 4}), "Invalid KeyRecordingIntent enum value: 4"},
      {lift_failure<ChoiceOption>(bytes({text("T"), {0, 0, 0, 2}, {2}})), "unexpected byte for Boolean"},
      {lift_failure<SettingsToggle>(bytes({text("t"), text("L"), absent, {0, 1, 0}, {0, 0, 0, 16, 1}, {0, 0, 0, 99}})),
       "Invalid SettingsIntent enum value: 99"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(SettingsValues, ControlsAndSections) {
  // Without a hint the single byte 0; with one the byte 1 and the string.
  expect_golden(toggle("t"), toggle_bytes("t"));
  SettingsToggle hinted = toggle("t");
  hinted.hint = "H";
  expect_golden(hinted, bytes({text("t"), text("L"), {1}, text("H"), {0, 1, 0}, {0, 0, 0, 16, 1}, {0, 0, 0, 16, 0}}));
  expect_golden(choice("c"), choice_bytes("c"));
  expect_golden(control("b"), control_bytes("b"));

  // Written and read back by the core, with empty sequences: equal.
  const WritingStyleSettings bare{false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}};
  expect_golden(bare, bytes({{0}, absent, empty, absent, absent, absent, empty}));
  const WritingStyleSettings full{
      true, choice("tone"), {toggle("emoji")}, choice("swear"), "M", control("n"), {AppTone{"com.a", "A", true}}};
  expect_golden(full, bytes({{1},
                             {1},
                             choice_bytes("tone"),
                             {0, 0, 0, 1},
                             toggle_bytes("emoji"),
                             {1},
                             choice_bytes("swear"),
                             {1},
                             text("M"),
                             {1},
                             control_bytes("n"),
                             {0, 0, 0, 1},
                             text("com.a"),
                             text("A"),
                             {1}}));

  // Without an updater state: the byte 0, then manual.
  EXPECT_EQ(lowered(UpdateWindowState{std::nullopt, true, false, "", {}, {}, std::nullopt}),
            bytes({absent, {1, 0}, empty, empty, empty, absent}));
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
            bytes({empty,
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
                   {0}}));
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
  EXPECT_EQ(lowered(state), bytes({{0, 0, 0, 7},
                                   toggle_bytes("login"),
                                   absent,
                                   absent,
                                   absent,
                                   absent,
                                   toggle_bytes("sounds"),
                                   empty,
                                   choice_bytes("position"),
                                   toggle_bytes("words"),
                                   toggle_bytes("idle"),
                                   absent,
                                   choice_bytes("profession"),
                                   absent,
                                   control_bytes("own"),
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
                                   control_bytes("change"),
                                   control_bytes("remove"),
                                   absent,
                                   {0},
                                   absent,
                                   control_bytes("add"),
                                   absent,
                                   absent,
                                   {0},
                                   absent,
                                   absent,
                                   {0},
                                   // The microphone section ends with meters right after its toggle.
                                   toggle_bytes("back"),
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
                                   toggle_bytes("clip"),
                                   toggle_bytes("prefer"),
                                   absent,
                                   absent,
                                   absent,
                                   absent,
                                   absent,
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
                                   toggle_bytes("pwords"),
                                   toggle_bytes("psounds")}));
  // A catalogue entry: its id, the state, then the sheet's tag and the sheet.
  const KeyRecordingState sheet{"H", "B", "K", "F", "hint", {"fn"}, RecordingChip{"fn", false}, {}, false};
  EXPECT_EQ(lowered(SettingsCatalogueEntry{"e", state, std::nullopt}), bytes({text("e"), lowered(state), absent}));
  EXPECT_EQ(lowered(SettingsCatalogueEntry{"f", state, sheet}),
            bytes({text("f"), lowered(state), {1}, lowered(sheet)}));
}

TEST(SettingsValues, PanesTogglesRegistrationsAndUpdates) {
  expect_golden(SettingsPane::privacy, {0, 0, 0, 7});
  expect_golden(SettingsIntent{SettingsIntent::shown{}}, {0, 0, 0, 2});
  expect_golden(SettingsIntent{SettingsIntent::writing{WritingSwitch::allowEmoji, false}},
                {0, 0, 0, 0x20, 0, 0, 0, 6, 0});
  expect_golden(SettingsIntent{SettingsIntent::appStyle{"abc", protocol::generated::AppStyle::off}},
                {0, 0, 0, 0x24, 0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 7});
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
  const Bytes intents{0, 0, 0, 16, 1, 0, 0, 0, 16, 0};
  expect_golden(ab, bytes({{0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b', 0, 1, 1, 0}, intents}));
  ab.hint = "";
  expect_golden(ab, bytes({{0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b', 1, 0, 0, 0, 0, 1, 1, 0}, intents}));
  EXPECT_EQ(lift_failure<SettingsPane>({0, 0, 0}), "not enough bytes remaining in buffer (3 < 4)");

  expect_golden(KeyRegistration{KeyRegistration::signedOut{}}, {0, 0, 0, 1});
  expect_golden(KeyRegistration{KeyRegistration::registered{HoldKey::f20}}, {0, 0, 0, 8, 0, 0, 0, 32});
  expect_golden(
      RegistrationReading{
          KeyRegistration{KeyRegistration::noKey{}}, {}, ReplacementShortcut{ReplacementShortcut::unavailable{}}},
      {0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1});
  expect_golden(
      RegistrationReading{KeyRegistration{KeyRegistration::registered{HoldKey::f20}},
                          {HeldRegistration{HoldKey::f20, KeyRegistration{KeyRegistration::registered{HoldKey::f20}}}},
                          ReplacementShortcut{ReplacementShortcut::registered{HoldKey::f1}}},
      {0, 0, 0, 8, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0, 8, 0, 0, 0, 32, 0, 0, 0, 3, 0, 0, 0, 13});
  expect_golden(LocalSettingsValues{{}, true, BarEdge::top, false, true, false, true, false, true},
                {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1});
  expect_golden(LocalSettingChange{LocalSettingChange::barEdge{BarEdge::top}}, {0, 0, 0, 4, 0, 0, 0, 2});
  expect_golden(LocalSettingChange{LocalSettingChange::holdKeys{{HoldKey::fn, HoldKey::f5}}},
                {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 17});
  expect_golden(UpdaterState{UpdaterState::idle{1000}}, {0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 3, 0xE8});
  expect_golden(UpdaterState{UpdaterState::checking{}}, {0, 0, 0, 3});
  expect_golden(UpdaterState{UpdaterState::failed{UpdaterFailure::runningFromDiskImage}}, {0, 0, 0, 8, 0, 0, 0, 6});
  EXPECT_EQ(lift<RecordedKey>({0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 1, 0, 0, 0, 4}),
            (RecordedKey{RecordedKey::other{{ChordModifier::shift, ChordModifier::command}, ChordKey::tab}}));
  EXPECT_EQ(lift<KeyEvent>({0, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0, 2}),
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
                bytes({{0, 0, 0, 1}, {0, 0, 0, 1}, {0}, {0, 0, 0, 1}, {0, 0, 0, 0, 0, 0}}));
  expect_golden(LocalSettingChange{LocalSettingChange::holdKeys{{HoldKey::fn, HoldKey::f20}}},
                {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0x20});
  expect_golden(LocalSettingChange{LocalSettingChange::reliabilityDiagnostics{true}}, {0, 0, 0, 10, 1});
  expect_golden(KeyRegistration{KeyRegistration::rejected{HoldKey::fn, KeyConflict::systemShortcut}},
                {0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 5});
  expect_golden(KeyRegistration{KeyRegistration::noKey{}}, {0, 0, 0, 4});
  expect_golden(KeyRegistration{KeyRegistration::registered{HoldKey::rightCommand}}, {0, 0, 0, 8, 0, 0, 0, 2});
  expect_golden(ReplacementShortcut{ReplacementShortcut::unavailable{}}, {0, 0, 0, 1});
  expect_golden(ReplacementShortcut{ReplacementShortcut::registered{HoldKey::f1}}, {0, 0, 0, 3, 0, 0, 0, 0x0D});
  expect_golden(
      RegistrationReading{
          KeyRegistration{KeyRegistration::paused{}},
          {HeldRegistration{HoldKey::fn, KeyRegistration{KeyRegistration::untrusted{HoldKey::fn}}}},
          ReplacementShortcut{ReplacementShortcut::rejected{HoldKey::f1, KeyConflict::globeShowsEmoji}}},
      {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x0D, 0, 0, 0, 2});
  expect_golden(LoginStatus::needsApproval, {0, 0, 0, 3});
  expect_golden(PlatformSettingsPane::microphone, {0, 0, 0, 3});
  expect_golden(UpdaterState{UpdaterState::idle{std::nullopt}}, {0, 0, 0, 2, 0});
  expect_golden(UpdaterState{UpdaterState::idle{1700000000000}}, bytes({{0, 0, 0, 2, 1}, i64(1700000000000)}));
  expect_golden(UpdaterState{UpdaterState::failed{UpdaterFailure::other}}, {0, 0, 0, 8, 0, 0, 0, 7});
  // The version is exactly a string.
  expect_golden(UpdaterState{UpdaterState::ready{UpdaterVersion{"2.1"}}}, bytes({{0, 0, 0, 6}, text("2.1")}));
  expect_golden(BarEdge::top, {0, 0, 0, 2});

  EXPECT_EQ(lift<RecordedKey>({0, 0, 0, 4, 0, 0, 0, 0, 0}), (RecordedKey{RecordedKey::other{{}, std::nullopt}}));
  EXPECT_EQ(lift<KeyEvent>({0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 5, 1, 0, 0, 0, 2, 0, 0, 0, 2}),
            (KeyEvent{RecordedKey{RecordedKey::other{{ChordModifier::function}, ChordKey::return_}}, KeyPhase::up}));
  EXPECT_EQ(lift<KeyEvent>({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}),
            (KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::fn}}, KeyPhase::down}));
  EXPECT_EQ(lift<AppMoveOutcome>({0, 0, 0, 2}), AppMoveOutcome::failed);
  EXPECT_EQ(lift<PreferenceFlag>({0, 0, 0, 0x0B}), PreferenceFlag::keyboardTrip);
  EXPECT_EQ(lift<PreferenceKeys>({0, 0, 0, 2}), PreferenceKeys::iphone);
}

TEST(SettingsPortValues, ReadsThatFail) {
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      // A bad key inside a keyed registration names the key, not the outer enum.
      {lift_failure<KeyRegistration>({0, 0, 0, 6, 0, 0, 0, 0x21}), "Invalid HoldKey enum value: 33"},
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
      {lift_failure<UpdaterState>({0, 0, 0, 8, 0, 0, 0, 8}), "Invalid UpdaterFailure enum value: 8"},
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
                {0, 0, 0, 5, 0, 0, 0, 1});
  expect_golden(MicrophoneInputsIntent{MicrophoneInputsIntent::openMicrophoneSettings{}}, {0, 0, 0, 7});
  EXPECT_EQ(lift_failure<MicrophoneInputsIntent>({0, 0, 0, 5, 0, 0, 0, 3}), "Invalid MicrophonePick enum value: 3");
  EXPECT_EQ(lift_failure<MicrophoneInputsIntent>({0, 0, 0, 8}), "Invalid MicrophoneInputsIntent enum value: 8");
  EXPECT_EQ(lift<MicrophoneInputsHost>({0, 0, 0, 2}), MicrophoneInputsHost::setup);

  // The system default selected and no notice: ends with the selection, the
  // metering byte and the byte 0.
  const MicrophonePickerOption named{MicrophonePick{MicrophonePick::input{"uid"}}, "USB", true};
  expect_golden(named, bytes({{0, 0, 0, 2}, text("uid"), text("USB"), {1}}));
  expect_golden(
      MicrophoneInputsState{
          "Use", "Level", "", {named}, MicrophonePick{MicrophonePick::systemDefault{}}, true, std::nullopt},
      bytes({text("Use"),
             text("Level"),
             empty,
             {0, 0, 0, 1},
             {0, 0, 0, 2},
             text("uid"),
             text("USB"),
             {1},
             {0, 0, 0, 1},
             {1},
             absent}));
  expect_golden(
      MicrophoneInputNotice{
          "Gone", MicrophoneInputControl{"again", "Try again", ControlRole{ControlRole::secondary{}},
                                         MicrophoneInputsIntent{MicrophoneInputsIntent::tryAgain{}}, true, false}},
      bytes({text("Gone"), {1}, text("again"), text("Try again"), {0, 0, 0, 2}, {0, 0, 0, 6}, {1, 0}}));
  EXPECT_EQ(lowered(MeterSpeech{"Level", "40%"}), bytes({text("Level"), text("40%")}));
}

}  // namespace
}  // namespace velunor::ffi::settings_values
