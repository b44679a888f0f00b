// The settings screen's state, intents, key recording and port values, the
// device preference selectors and the microphone screen: the family's shared
// cases as the shell makes, writes and reads them (the core checks the same
// list), the reads the shell refuses in its own words, and what only the
// shell's values do: defaults, equality and hashing, case lists.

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
#include "VelunorCore/testing/generated/screen_shared_cases.hpp"
#include "VelunorCore/testing/generated/settings_ports_cases.hpp"
#include "VelunorCore/testing/generated/settings_screen_cases.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/settings_cases.hpp"

namespace VelunorCore::settingsValues {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectCases;
using testing::expectGolden;
using testing::fromCase;
using testing::readBack;
using testing::readFailure;
using testing::text;
using testing::written;
namespace cases = velunor::ffi::value_cases::settings;

// The sample controls of the shared cases, as the shell's values.
SettingsToggle toggle(const std::string& id) { return fromCase(cases::values::toggle(id)); }
SettingsControl control(const std::string& id) { return fromCase(cases::values::control(id)); }

TEST(SettingsValues, EveryCaseAsItsBytes) { expectCases(cases::each_case); }

TEST(SettingsValues, IntentReadsThatFail) {
  for (const auto& row : cases::intent_reads) EXPECT_EQ(readFailure<SettingsIntent>(row.bytes), row.shell);
}

// The shared cases' whole state, the update window holding `updater`.
SettingsState wholeState(std::optional<UpdaterState> updater = std::nullopt) {
  SettingsState state = fromCase(cases::values::whole_state());
  state.update.state = std::move(updater);
  return state;
}

TEST(SettingsPortValues, ReadsThatFail) {
  EXPECT_EQ(readFailure<KeyRegistration>(cases::registration_bad_key.bytes), cases::registration_bad_key.shell);
  EXPECT_EQ(readFailure<UpdaterState>(cases::updater_bad_failure.bytes), cases::updater_bad_failure.shell);
}

TEST(MicrophoneScreenValues, ReadsThatFail) {
  EXPECT_EQ(readFailure<MicrophoneInputsIntent>(cases::microphone_bad_pick.bytes), cases::microphone_bad_pick.shell);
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

TEST(SettingsBinding, EveryHoldKeyByItsPlace) {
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
