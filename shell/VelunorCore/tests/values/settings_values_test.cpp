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
  return {id,
          "L",
          std::nullopt,
          false,
          true,
          false,
          SettingsIntent{SettingsIntent::sounds{true}},
          SettingsIntent{SettingsIntent::sounds{false}}};
}
Bytes toggleBytes(const std::string& id) {
  return bytes({text(id), text("L"), absent, {0, 1, 0}, {0, 0, 0, 16, 1}, {0, 0, 0, 16, 0}});
}
SettingsChoice choice(const std::string& id) {
  return {
      id,   "C",   std::nullopt, {ChoiceOption{"Top", SettingsIntent{SettingsIntent::position{BarEdge::top}}, true}},
      true, false, std::nullopt};
}
Bytes choiceBytes(const std::string& id) {
  return bytes(
      {text(id), text("C"), absent, {0, 0, 0, 1}, text("Top"), {0, 0, 0, 17, 0, 0, 0, 2}, {1}, {1, 0}, absent});
}
SettingsControl control(const std::string& id) {
  return {id, "B", ControlRole{ControlRole::primary{}}, SettingsIntent{SettingsIntent::add{}}, true, false};
}
Bytes controlBytes(const std::string& id) { return bytes({text(id), text("B"), {0, 0, 0, 1}, {0, 0, 0, 25}, {1, 0}}); }

TEST(SettingsValues, IntentsAsTheirBytes) {
  expectGolden(SettingsIntent{SettingsIntent::select{SettingsPane::privacy}}, {0, 0, 0, 1, 0, 0, 0, 7});
  expectGolden(SettingsIntent{SettingsIntent::writing{WritingSwitch::allowEmoji, true}},
               {0, 0, 0, 0x20, 0, 0, 0, 6, 1});
  expectGolden(SettingsIntent{SettingsIntent::appContext{"x", false}}, {0, 0, 0, 0x25, 0, 0, 0, 1, 'x', 0});
  expectGolden(SettingsIntent{SettingsIntent::moveToApplications{}}, {0, 0, 0, 0x34});
  expectGolden(SettingsIntent{SettingsIntent::changeKey{HoldKey::f2}}, {0, 0, 0, 26, 0, 0, 0, 14});
  expectGolden(SettingsIntent{SettingsIntent::updateWindowOpened{true}}, {0, 0, 0, 46, 1});
  expectGolden(KeyRecordingIntent::use, {0, 0, 0, 3});
  EXPECT_EQ(readFailure<SettingsIntent>({0, 0, 0, 0x34, 0}),
            "The buffer still has data after lifting its containing value");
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
  expectGolden(
      WritingStyleSettings{
          true, choice("tone"), {toggle("emoji")}, choice("swear"), "M", control("n"), {AppTone{"com.a", "A", true}}},
      bytes({{1},
             {1},
             choiceBytes("tone"),
             {0, 0, 0, 1},
             toggleBytes("emoji"),
             {1},
             choiceBytes("swear"),
             {1},
             text("M"),
             {1},
             controlBytes("n"),
             {0, 0, 0, 1},
             text("com.a"),
             text("A"),
             {1}}));

  EXPECT_EQ(readBack<UpdateWindowState>(bytes({absent, {1, 0}, empty, empty, empty, absent})),
            (UpdateWindowState{std::nullopt, true, false, "", {}, {}, std::nullopt}));
  EXPECT_EQ(
      readBack<KeyRecordingState>(bytes({empty,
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
                                         {0}})),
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

// The bytes of wholeState(), `updater` those of its optional updater state.
Bytes wholeStateBytes(const Bytes& updater = absent) {
  return bytes({{0, 0, 0, 7},
                toggleBytes("login"),
                absent,
                absent,
                absent,
                absent,
                toggleBytes("sounds"),
                empty,
                choiceBytes("position"),
                toggleBytes("words"),
                toggleBytes("idle"),
                absent,
                choiceBytes("profession"),
                absent,
                controlBytes("own"),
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
                controlBytes("change"),
                controlBytes("remove"),
                absent,
                {0},
                absent,
                controlBytes("add"),
                absent,
                absent,
                {0},
                absent,
                absent,
                {0},
                toggleBytes("back"),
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
                toggleBytes("clip"),
                toggleBytes("prefer"),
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
                toggleBytes("pwords"),
                toggleBytes("psounds")});
}

TEST(SettingsValues, AWholeSettingsState) {
  const SettingsState state = wholeState();
  const SettingsState back = readBack<SettingsState>(wholeStateBytes());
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
  expectGolden(
      RegistrationReading{
          KeyRegistration{KeyRegistration::paused{}},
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
  EXPECT_EQ(
      written(KeyEvent{RecordedKey{RecordedKey::other{{ChordModifier::function}, ChordKey::return_}}, KeyPhase::up}),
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
  expectGolden(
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
  expectGolden(
      MicrophoneInputNotice{
          "Gone", MicrophoneInputControl{"again", "Try again", ControlRole{ControlRole::secondary{}},
                                         MicrophoneInputsIntent{MicrophoneInputsIntent::tryAgain{}}, true, false}},
      bytes({text("Gone"), {1}, text("again"), text("Try again"), {0, 0, 0, 2}, {0, 0, 0, 6}, {1, 0}}));
  EXPECT_EQ(readBack<MeterSpeech>(bytes({text("Level"), text("40%")})), (MeterSpeech{"Level", "40%"}));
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
  EXPECT_EQ(readFailure<SettingsIntent>({0, 0, 0, 0}), "Raw enum value doesn't match any cases");
  EXPECT_EQ(readFailure<SettingsIntent>({0, 0, 0, 53}), "Raw enum value doesn't match any cases");
}

TEST(SettingsBinding, ByteExamples) {
  expectGolden(SettingsPane::privacy, {0, 0, 0, 7});
  expectGolden(SettingsIntent{SettingsIntent::shown{}}, {0, 0, 0, 2});
  expectGolden(SettingsIntent{SettingsIntent::writing{WritingSwitch::allowEmoji, false}},
               {0, 0, 0, 0x20, 0, 0, 0, 6, 0});
  expectGolden(SettingsIntent{SettingsIntent::appStyle{"abc", AppStyle::off}},
               {0, 0, 0, 0x24, 0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 7});
  // The toggle of the examples: "a" and "b", on, enabled, not busy.
  SettingsToggle ab{"a",
                    "b",
                    std::nullopt,
                    true,
                    true,
                    false,
                    SettingsIntent{SettingsIntent::sounds{true}},
                    SettingsIntent{SettingsIntent::sounds{false}}};
  const Bytes intents{0, 0, 0, 16, 1, 0, 0, 0, 16, 0};
  expectGolden(ab, bytes({{0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b', 0, 1, 1, 0}, intents}));
  ab.hint = "";
  expectGolden(ab, bytes({{0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b', 1, 0, 0, 0, 0, 1, 1, 0}, intents}));
  expectGolden(KeyRegistration{KeyRegistration::signedOut{}}, {0, 0, 0, 1});
  expectGolden(KeyRegistration{KeyRegistration::registered{HoldKey::f20}}, {0, 0, 0, 8, 0, 0, 0, 32});
  const RegistrationReading none{
      KeyRegistration{KeyRegistration::noKey{}}, {}, ReplacementShortcut{ReplacementShortcut::unavailable{}}};
  expectGolden(none, {0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1});
  expectGolden(
      RegistrationReading{KeyRegistration{KeyRegistration::registered{HoldKey::f20}},
                          {HeldRegistration{HoldKey::f20, KeyRegistration{KeyRegistration::registered{HoldKey::f20}}}},
                          ReplacementShortcut{ReplacementShortcut::registered{HoldKey::f1}}},
      {0, 0, 0, 8, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0, 8, 0, 0, 0, 32, 0, 0, 0, 3, 0, 0, 0, 13});
  expectGolden(LocalSettingsValues{{}, true, BarEdge::top, false, true, false, true, false, true},
               {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1});
  expectGolden(LocalSettingChange{LocalSettingChange::barEdge{BarEdge::top}}, {0, 0, 0, 4, 0, 0, 0, 2});
  expectGolden(LocalSettingChange{LocalSettingChange::holdKeys{{HoldKey::fn, HoldKey::f5}}},
               {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 17});
  expectGolden(UpdaterState{UpdaterState::idle{1000}}, {0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 3, 0xE8});
  expectGolden(UpdaterState{UpdaterState::checking{}}, {0, 0, 0, 3});
  expectGolden(UpdaterState{UpdaterState::failed{UpdaterFailure::runningFromDiskImage}}, {0, 0, 0, 8, 0, 0, 0, 6});
  EXPECT_EQ(written(RecordedKey{RecordedKey::other{{ChordModifier::shift, ChordModifier::command}, ChordKey::tab}}),
            (Bytes{0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 1, 0, 0, 0, 4}));
  EXPECT_EQ(written(KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::f20}}, KeyPhase::up}),
            (Bytes{0, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0, 2}));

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
  EXPECT_EQ(readFailure<SettingsCatalogueEntry>(bytes({text("e"), wholeStateBytes(), {2}})),
            "Unexpected optional tag; should be 0 or 1");
}

TEST(SettingsBinding, CatalogueEntriesWithAndWithoutASheet) {
  // Built from its id and state alone, an entry has no sheet and ends with
  // the byte 0.
  const SettingsCatalogueEntry bare{.id = "e", .state = wholeState()};
  EXPECT_EQ(bare.sheet, std::nullopt);
  EXPECT_EQ(readBack<SettingsCatalogueEntry>(bytes({text("e"), wholeStateBytes(), {0}})), bare);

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
  const Bytes stateBytes = wholeStateBytes(bytes({{1, 0, 0, 0, 4}, text("2.0")}));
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
