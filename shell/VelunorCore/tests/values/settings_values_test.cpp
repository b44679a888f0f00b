// The settings screen's state, intents, key recording and port values, the
// device preference selectors and the microphone screen, as the shell writes
// and reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/settings_ports_converters.hpp"
#include "VelunorCore/generated/settings_screen_converters.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::settingsValues {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::i64;
using testing::readBack;
using testing::readFailure;
using testing::text;
using testing::written;

const Bytes absent{0};
const Bytes empty{0, 0, 0, 0};

SettingsToggle toggle(const std::string& id) {
  return {id, "L", std::nullopt, false, true, false, SettingsIntent{SettingsIntent::sounds{true}},
          SettingsIntent{SettingsIntent::sounds{false}}};
}
Bytes toggleBytes(const std::string& id) {
  return bytes({text(id), text("L"), absent, {0, 1, 0}, {0, 0, 0, 16, 1}, {0, 0, 0, 16, 0}});
}
SettingsChoice choice(const std::string& id) {
  return {id, "C", std::nullopt, {ChoiceOption{"Top", SettingsIntent{SettingsIntent::position{BarEdge::top}}, true}},
          true, false, std::nullopt};
}
Bytes choiceBytes(const std::string& id) {
  return bytes({text(id), text("C"), absent, {0, 0, 0, 1}, text("Top"), {0, 0, 0, 17, 0, 0, 0, 2}, {1}, {1, 0}, absent});
}
SettingsControl control(const std::string& id) {
  return {id, "B", ControlRole{ControlRole::primary{}}, SettingsIntent{SettingsIntent::add{}}, true, false};
}
Bytes controlBytes(const std::string& id) { return bytes({text(id), text("B"), {0, 0, 0, 1}, {0, 0, 0, 25}, {1, 0}}); }

TEST(SettingsValues, IntentsAsTheirBytes) {
  expectGolden(SettingsIntent{SettingsIntent::select{SettingsPane::privacy}}, {0, 0, 0, 1, 0, 0, 0, 7});
  expectGolden(SettingsIntent{SettingsIntent::writing{WritingSwitch::allowEmoji, true}}, {0, 0, 0, 0x20, 0, 0, 0, 6, 1});
  expectGolden(SettingsIntent{SettingsIntent::appContext{"x", false}}, {0, 0, 0, 0x25, 0, 0, 0, 1, 'x', 0});
  expectGolden(SettingsIntent{SettingsIntent::moveToApplications{}}, {0, 0, 0, 0x34});
  expectGolden(SettingsIntent{SettingsIntent::changeKey{HoldKey::f2}}, {0, 0, 0, 26, 0, 0, 0, 14});
  expectGolden(SettingsIntent{SettingsIntent::updateWindowOpened{true}}, {0, 0, 0, 46, 1});
  expectGolden(KeyRecordingIntent::use, {0, 0, 0, 3});
  EXPECT_EQ(readFailure<SettingsIntent>({0, 0, 0, 0x34, 0}), "The buffer still has data after lifting its containing value");
  EXPECT_EQ(readFailure<SettingsIntent>({0, 0, 0, 53}), "Raw enum value doesn't match any cases");
  EXPECT_EQ(readFailure<SettingsIntent>({0, 0, 0, 36, 0, 0, 0, 3, 'a', 'p', 'p', 0, 0, 0, 9}),
            "Raw enum value doesn't match any cases");
}

TEST(SettingsValues, ControlsAndSections) {
  expectGolden(toggle("t"), toggleBytes("t"));
  SettingsToggle hinted = toggle("t");
  hinted.hint = "H";
  expectGolden(hinted, bytes({text("t"), text("L"), {1}, text("H"), {0, 1, 0}, {0, 0, 0, 16, 1}, {0, 0, 0, 16, 0}}));
  expectGolden(choice("c"), choiceBytes("c"));
  expectGolden(control("b"), controlBytes("b"));
  expectGolden(WritingStyleSettings{false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}},
               bytes({{0}, absent, empty, absent, absent, absent, empty}));
  expectGolden(WritingStyleSettings{true, choice("tone"), {toggle("emoji")}, choice("swear"), "M", control("n"),
                                    {AppTone{"com.a", "A", true}}},
               bytes({{1}, {1}, choiceBytes("tone"), {0, 0, 0, 1}, toggleBytes("emoji"), {1}, choiceBytes("swear"), {1},
                      text("M"), {1}, controlBytes("n"), {0, 0, 0, 1}, text("com.a"), text("A"), {1}}));

  EXPECT_EQ(readBack<UpdateWindowState>(bytes({absent, {1, 0}, empty, empty, empty, absent})),
            (UpdateWindowState{std::nullopt, true, false, "", {}, {}, std::nullopt}));
  EXPECT_EQ(readBack<KeyRecordingState>(bytes({empty, empty, empty, empty, absent, {0, 0, 0, 1}, text("fn"), {1},
                                               text("fn"), {1}, {0, 0, 0, 1}, text("k"), text("Use"), {0, 0, 0, 1},
                                               {0, 0, 0, 3}, {0}})),
            (KeyRecordingState{"", "", "", "", std::nullopt, {"fn"}, RecordingChip{"fn", true},
                               {RecordingControl{"k", "Use", ControlRole{ControlRole::primary{}}, KeyRecordingIntent::use}},
                               false}));
}

TEST(SettingsValues, AWholeSettingsState) {
  const SettingsState state{
      SettingsPane::privacy,
      GeneralSettings{toggle("login"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, toggle("sounds"), "",
                      choice("position"), toggle("words"), toggle("idle"), std::nullopt},
      ProfessionSettings{choice("profession"), std::nullopt, control("own"), std::nullopt, std::nullopt},
      ShortcutSettings{"", "", "", "",
                       {ShortcutRow{HoldKey::fn, "fn", {"fn"}, control("change"), control("remove"), std::nullopt,
                                    false, std::nullopt}},
                       control("add"), std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, false},
      MicrophoneSettings{toggle("back"), false},
      WritingStyleSettings{false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}},
      AppsSettings{false, "", "", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      PrivacySettings{"", "", "", "", false, std::nullopt, toggle("clip"), toggle("prefer"), std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt},
      UpdateWindowState{std::nullopt, false, false, "", {}, {}, std::nullopt},
      MoveWindowState{false, "", "", {MoveWindowControl{"m", "Move", ControlRole{ControlRole::primary{}},
                                                          MoveWindowIntent::move, true, false}}},
      PhoneSettings{"", "", std::nullopt, "", "", toggle("pwords"), toggle("psounds")}};
  const SettingsState back = readBack<SettingsState>(bytes(
      {{0, 0, 0, 7},
       toggleBytes("login"), absent, absent, absent, absent, toggleBytes("sounds"), empty, choiceBytes("position"),
       toggleBytes("words"), toggleBytes("idle"), absent,
       choiceBytes("profession"), absent, controlBytes("own"), absent, absent,
       empty, empty, empty, empty, {0, 0, 0, 1}, {0, 0, 0, 1}, text("fn"), {0, 0, 0, 1}, text("fn"),
       controlBytes("change"), controlBytes("remove"), absent, {0}, absent, controlBytes("add"), absent, absent, {0},
       absent, absent, {0},
       toggleBytes("back"), {0},
       {0}, absent, empty, absent, absent, absent, empty,
       {0}, empty, empty, empty, absent, absent, absent, absent, absent,
       empty, empty, empty, empty, {0}, absent, toggleBytes("clip"), toggleBytes("prefer"), absent, absent, absent,
       absent,
       absent, {0, 0}, empty, empty, empty, absent,
       {0}, empty, empty, {0, 0, 0, 1}, text("m"), text("Move"), {0, 0, 0, 1}, {0, 0, 0, 2}, {1, 0},
       empty, empty, absent, empty, empty, toggleBytes("pwords"), toggleBytes("psounds")}));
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
               bytes({{0, 0, 0, 1}, {0, 0, 0, 1}, {0}, {0, 0, 0, 1}, {0, 0, 0, 0, 0, 0}}));
  expectGolden(LocalSettingChange{LocalSettingChange::holdKeys{{HoldKey::fn, HoldKey::f20}}},
               {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0x20});
  expectGolden(LocalSettingChange{LocalSettingChange::reliabilityDiagnostics{true}}, {0, 0, 0, 10, 1});
  expectGolden(KeyRegistration{KeyRegistration::rejected{HoldKey::fn, KeyConflict::systemShortcut}},
               {0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 5});
  expectGolden(KeyRegistration{KeyRegistration::noKey{}}, {0, 0, 0, 4});
  expectGolden(KeyRegistration{KeyRegistration::registered{HoldKey::rightCommand}}, {0, 0, 0, 8, 0, 0, 0, 2});
  expectGolden(ReplacementShortcut{ReplacementShortcut::unavailable{}}, {0, 0, 0, 1});
  expectGolden(ReplacementShortcut{ReplacementShortcut::registered{HoldKey::f1}}, {0, 0, 0, 3, 0, 0, 0, 0x0D});
  expectGolden(RegistrationReading{KeyRegistration{KeyRegistration::paused{}},
                                   {HeldRegistration{HoldKey::fn, KeyRegistration{KeyRegistration::untrusted{HoldKey::fn}}}},
                                   ReplacementShortcut{ReplacementShortcut::rejected{HoldKey::f1, KeyConflict::globeShowsEmoji}}},
               {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x0D, 0, 0, 0, 2});
  expectGolden(LoginStatus::needsApproval, {0, 0, 0, 3});
  expectGolden(PlatformSettingsPane::microphone, {0, 0, 0, 3});
  expectGolden(UpdaterState{UpdaterState::idle{std::nullopt}}, {0, 0, 0, 2, 0});
  expectGolden(UpdaterState{UpdaterState::idle{1700000000000}}, bytes({{0, 0, 0, 2, 1}, i64(1700000000000)}));
  expectGolden(UpdaterState{UpdaterState::failed{UpdaterFailure::other}}, {0, 0, 0, 8, 0, 0, 0, 7});
  expectGolden(UpdaterState{UpdaterState::ready{UpdaterVersion{"2.1"}}}, bytes({{0, 0, 0, 6}, text("2.1")}));
  expectGolden(BarEdge::top, {0, 0, 0, 2});

  EXPECT_EQ(written(RecordedKey{RecordedKey::other{{}, std::nullopt}}), (Bytes{0, 0, 0, 4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(written(KeyEvent{RecordedKey{RecordedKey::other{{ChordModifier::function}, ChordKey::return_}}, KeyPhase::up}),
            (Bytes{0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 5, 1, 0, 0, 0, 2, 0, 0, 0, 2}));
  EXPECT_EQ(written(KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::fn}}, KeyPhase::down}),
            (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(written(AppMoveOutcome::failed), (Bytes{0, 0, 0, 2}));
  EXPECT_EQ(written(PreferenceFlag::keyboardTrip), (Bytes{0, 0, 0, 0x0B}));
  EXPECT_EQ(written(PreferenceKeys::iphone), (Bytes{0, 0, 0, 2}));

  EXPECT_EQ(readFailure<KeyRegistration>({0, 0, 0, 6, 0, 0, 0, 0x21}), "Raw enum value doesn't match any cases");
  EXPECT_EQ(readFailure<UpdaterState>({0, 0, 0, 8, 0, 0, 0, 8}), "Raw enum value doesn't match any cases");
}

TEST(MicrophoneScreenValues, StateAndIntents) {
  expectGolden(MicrophoneInputsIntent{MicrophoneInputsIntent::select{MicrophonePick{MicrophonePick::systemDefault{}}}},
               {0, 0, 0, 5, 0, 0, 0, 1});
  expectGolden(MicrophoneInputsIntent{MicrophoneInputsIntent::openMicrophoneSettings{}}, {0, 0, 0, 7});
  EXPECT_EQ(readFailure<MicrophoneInputsIntent>({0, 0, 0, 5, 0, 0, 0, 3}), "Raw enum value doesn't match any cases");
  EXPECT_EQ(written(MicrophoneInputsHost::setup), (Bytes{0, 0, 0, 2}));

  const MicrophonePickerOption named{MicrophonePick{MicrophonePick::input{"uid"}}, "USB", true};
  expectGolden(named, bytes({{0, 0, 0, 2}, text("uid"), text("USB"), {1}}));
  expectGolden(MicrophoneInputsState{"Use", "Level", "", {named}, MicrophonePick{MicrophonePick::systemDefault{}}, true,
                                     std::nullopt},
               bytes({text("Use"), text("Level"), empty, {0, 0, 0, 1}, {0, 0, 0, 2}, text("uid"), text("USB"), {1},
                      {0, 0, 0, 1}, {1}, absent}));
  expectGolden(MicrophoneInputNotice{"Gone", MicrophoneInputControl{"again", "Try again",
                                                                    ControlRole{ControlRole::secondary{}},
                                                                    MicrophoneInputsIntent{MicrophoneInputsIntent::tryAgain{}},
                                                                    true, false}},
               bytes({text("Gone"), {1}, text("again"), text("Try again"), {0, 0, 0, 2}, {0, 0, 0, 6}, {1, 0}}));
  EXPECT_EQ(readBack<MeterSpeech>(bytes({text("Level"), text("40%")})), (MeterSpeech{"Level", "40%"}));
}

}  // namespace
}  // namespace VelunorCore::settingsValues
