// The phone keyboard's values and free functions as the shell half reads,
// writes and calls them against the testing core library: the bytes the
// other value tables do not hold yet, value equality and hashing, the case
// lists, and the answers of the keyboard's free functions.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/client_error_converters.hpp"
#include "VelunorCore/generated/core_config_converters.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorCore/generated/keyboard_screen_converters.hpp"
#include "VelunorCore/generated/keyboard_values_converters.hpp"
#include "VelunorCore/generated/setup_screen_converters.hpp"
#include "VelunorCore/generated/window_chrome_converters.hpp"
#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::testing {
namespace {

const Bytes absent{0};
const char* const kBadCase = "Raw enum value doesn't match any cases";
const char* const kLeftOver = "The buffer still has data after lifting its containing value";

// A frame's bytes with the given hint and button, every other field fixed.
Bytes frameBytes(const Bytes& hint, const Bytes& button) {
  return bytes({{0, 0, 0, 7},
                {0, 0, 0, 2},
                text("Talk"),
                {0, 0, 0, 1},
                {1},
                absent,
                hint,
                {0},
                absent,
                button,
                absent,
                absent,
                absent});
}

KeyboardFrame frameWithHint(std::optional<std::string> hint) {
  return KeyboardFrame{
      KeyboardFrameName::ready,
      KeyboardKey{KeyboardKeyLook::ready, "Talk", KeyboardTap{KeyboardTap::talk{}}, true, std::nullopt},
      std::move(hint),
      false,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt};
}

TEST(KeyboardValuesShell, BytesOfTheKeyboardsValues) {
  // 70000 dictations take the three low bytes of the count.
  expectGolden(KeyboardLocalValues{true, 70000, false}, {1, 0, 1, 0x11, 0x70, 0});
  expectGolden(KeyboardPress{KeyboardPressSource::home, KeyboardField{IosKeyboardType::url, IosReturnKeyKind::go}},
               {0, 0, 0, 2, 1, 0, 0, 0, 4, 0, 0, 0, 2});
  EXPECT_EQ(readBack<KeyboardTap>({0, 0, 0, 2, 0, 0, 0, 5}), (KeyboardTap{KeyboardTap::open{KeyboardOpen::app}}));
  // An absent hint is one byte; an empty one its tag and the count 0.
  EXPECT_EQ(readBack<KeyboardFrame>(frameBytes(absent, absent)), frameWithHint(std::nullopt));
  EXPECT_EQ(readBack<KeyboardFrame>(frameBytes({1, 0, 0, 0, 0}, absent)), frameWithHint(""));
  EXPECT_EQ(readBack<KeyboardDictationEvent>({0, 0, 0, 1}),
            (KeyboardDictationEvent{KeyboardDictationEvent::started{}}));
  EXPECT_EQ(readBack<KeyboardDictationEvent>({0, 0, 0, 5, 0, 0, 0, 2}),
            (KeyboardDictationEvent{KeyboardDictationEvent::refused{KeyboardRefusal{KeyboardRefusal::noKey{}}}}));
  EXPECT_EQ(written(KeyboardSignIn{KeyboardSignIn::unread{}}), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(written(KeyboardTraceNote{KeyboardTraceNote::webView{0x01020304}}), (Bytes{0, 0, 0, 1, 1, 2, 3, 4}));
  EXPECT_EQ(written(KeyboardFieldTypes{"url", ""}), bytes({text("url"), text("")}));
  // The start error's first case is its case number alone.
  EXPECT_EQ(readBack<KeyboardStartError>({0, 0, 0, 1}), (KeyboardStartError{KeyboardStartError::Runtime{}}));
  EXPECT_EQ(readBack<KeyboardStartError>({0, 0, 0, 2}), (KeyboardStartError{KeyboardStartError::Configuration{}}));
  EXPECT_EQ(readBack<KeyboardStartError>(bytes({{0, 0, 0, 3, 0, 0, 0, 8}, text("timeout")})),
            (KeyboardStartError{
                KeyboardStartError::Client{{ClientError::Transport{VelunorShellSupport::TransportFailure::timeout}}}}));
  EXPECT_EQ(readBack<PhoneShellWords>(bytes({text("a"), text("b"), text("c"), text("d")})),
            (PhoneShellWords{"a", "b", "c", "d"}));
  EXPECT_EQ(readBack<KeyboardPracticePage>(bytes({text("Try it"), text(""), text("Field"), text("Full")})),
            (KeyboardPracticePage{"Try it", "", "Field", "Full"}));
}

TEST(KeyboardValuesShell, ReadsThatFail) {
  struct Row {
    const char* name;
    std::function<std::string()> read;
    std::string failure;
  };
  const std::vector<Row> rows{
      {"button action 4",
       [] {
         return readFailure<KeyboardFrame>(frameBytes(absent, bytes({{1}, text("Undo"), {0, 0, 0, 4}})));
       },
       kBadCase},
      {"frame name 0",
       [] {
         return readFailure<KeyboardFrameName>({0, 0, 0, 0});
       },
       kBadCase},
      {"frame name 15",
       [] {
         return readFailure<KeyboardFrameName>({0, 0, 0, 15});
       },
       kBadCase},
      {"start error 4",
       [] {
         return readFailure<KeyboardStartError>({0, 0, 0, 4});
       },
       kBadCase},
      {"optional tag 2", [] { return readFailure<KeyboardFrame>(frameBytes({2}, absent)); },
       "Unexpected optional tag; should be 0 or 1"},
      {"state with a byte too many",
       [] {
         auto state = bytes({frameBytes(absent, absent), {0, 0, 0, 0, 0, 0, 0, 9}});
         EXPECT_EQ(readBack<KeyboardState>(state).generation, 9u);
         state.push_back(0);
         return readFailure<KeyboardState>(state);
       },
       kLeftOver},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.read(), row.failure);
  }
}

// Any byte but 0 reads as true, and true is always written as 1.
TEST(KeyboardValuesShell, ABooleanByteOfTwoReadsTrueAndIsWrittenBackAsOne) {
  const auto values = readBack<KeyboardLocalValues>({2, 0, 0, 0, 1, 2});
  EXPECT_EQ(values, (KeyboardLocalValues{true, 1, true}));
  EXPECT_EQ(written(values), (Bytes{1, 0, 0, 0, 1, 1}));
}

TEST(KeyboardValuesShell, EqualityAndHashingGoByEveryField) {
  using Note = KeyboardTraceNote;
  const auto hashOf = [](const auto& value) { return std::hash<std::decay_t<decltype(value)>>{}(value); };
  // Two webView notes with different times, and fallback reasons that differ
  // only as text.
  EXPECT_NE((Note{Note::webView{120}}), (Note{Note::webView{121}}));
  EXPECT_NE(hashOf(Note{Note::webView{120}}), hashOf(Note{Note::webView{121}}));
  EXPECT_EQ((Note{Note::fallback{"noKey"}}), (Note{Note::fallback{std::string("no") + "Key"}}));
  EXPECT_EQ(hashOf(Note{Note::fallback{"noKey"}}), hashOf(Note{Note::fallback{std::string("no") + "Key"}}));
  EXPECT_NE((Note{Note::fallback{"noKey"}}), (Note{Note::fallback{"NoKey"}}));
  EXPECT_NE(hashOf(Note{Note::fallback{"noKey"}}), hashOf(Note{Note::fallback{"NoKey"}}));
  // An absent revision and a revision of 0 are not the same opening.
  EXPECT_NE((KeyboardOpening{"default", "default", std::nullopt}), (KeyboardOpening{"default", "default", 0}));
  EXPECT_NE(hashOf(KeyboardOpening{"default", "default", std::nullopt}),
            hashOf(KeyboardOpening{"default", "default", 0}));
  // The case comes before its payload: the same number under two cases.
  const KeyboardDictationEvent remoteOff{
      KeyboardDictationEvent::refused{KeyboardRefusal{KeyboardRefusal::remoteOff{1}}}};
  const KeyboardDictationEvent failed{KeyboardDictationEvent::failed{KeyboardFailure::offline}};
  EXPECT_NE(remoteOff, failed);
  EXPECT_NE(hashOf(remoteOff), hashOf(failed));
  EXPECT_NE(hashOf(KeyboardLocalValues{true, 1, false}), hashOf(KeyboardLocalValues{false, 1, true}));
}

template <typename E>
std::vector<std::int32_t> numbersOf() {
  std::vector<std::int32_t> numbers;
  for (const auto value : allCases<E>()) numbers.push_back(static_cast<std::int32_t>(value));
  return numbers;
}

TEST(KeyboardValuesShell, EveryPayloadFreeEnumListsItsCasesInOrder) {
  struct Row {
    const char* name;
    std::vector<std::int32_t> numbers;
    std::vector<std::int32_t> expected;
  };
  const std::vector<Row> rows{
      {"KeyboardFrameName", numbersOf<KeyboardFrameName>(), {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"KeyboardKeyLook", numbersOf<KeyboardKeyLook>(), {1, 2, 3, 4, 5, 6}},
      {"KeyboardOpen", numbersOf<KeyboardOpen>(), {1, 2, 3, 4, 5}},
      {"KeyboardButtonAction", numbersOf<KeyboardButtonAction>(), {1, 2, 3}},
      {"KeyboardPressSource", numbersOf<KeyboardPressSource>(), {1, 2}},
      {"KeyboardStopReason", numbersOf<KeyboardStopReason>(), {1, 2, 3, 4, 5, 6, 7, 8}},
      {"KeyboardInsertOutcome", numbersOf<KeyboardInsertOutcome>(), {1, 2, 3}},
      {"KeyboardFailure", numbersOf<KeyboardFailure>(), {1, 2, 3, 4, 6}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.numbers, row.expected);
  }
  EXPECT_EQ(caseName(KeyboardFrameName::ready), "ready");
  EXPECT_EQ(caseName(KeyboardStopReason::trackEnded), "trackEnded");
}

TEST(KeyboardValuesShell, TheStartErrorsDescription) {
  EXPECT_EQ(describe(KeyboardStartError{KeyboardStartError::Runtime{}}), "VelunorCore.KeyboardStartError.Runtime");
  EXPECT_EQ(describe(KeyboardStartError{KeyboardStartError::Configuration{}}),
            "VelunorCore.KeyboardStartError.Configuration");
  EXPECT_EQ(describe(KeyboardStartError{
                KeyboardStartError::Client{{ClientError::Transport{VelunorShellSupport::TransportFailure::timeout}}}}),
            "VelunorCore.KeyboardStartError.Client(VelunorCore.ClientError.Transport("
            "VelunorShellSupport.TransportFailure.timeout))");
}

// ---- The free functions ----

TEST(KeyboardFunctionsShell, ASignInKeepsOnlyWithItsOwnMarker) {
  const std::string marker = "0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01";
  std::string oneByteOff = marker;
  oneByteOff.back() = '2';
  const KeyboardSignIn unread{KeyboardSignIn::unread{}};
  const KeyboardSignIn signedOut{KeyboardSignIn::signedOut{}};
  const KeyboardSignIn signedIn{KeyboardSignIn::signedIn{marker}};
  struct Row {
    const char* name;
    KeyboardSignIn signIn;
    std::optional<std::string> marker;
    bool keeps;
  };
  const std::vector<Row> rows{
      {"unread, no marker", unread, std::nullopt, true},
      {"unread, a marker", unread, marker, true},
      {"signed out, no marker", signedOut, std::nullopt, false},
      {"signed out, the marker", signedOut, marker, false},
      {"signed in, no marker", signedIn, std::nullopt, false},
      {"signed in, the same marker", signedIn, marker, true},
      {"signed in, one byte differs", signedIn, oneByteOff, false},
      {"signed in, an empty marker", signedIn, "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(keyboardSignInKeeps(row.signIn, row.marker), row.keeps);
  }
}

TEST(KeyboardFunctionsShell, InsertionKeepsTheLinesOnlyWhereTheFieldStaysMultiLine) {
  const KeyboardFieldTypes notes{"default", "default"};
  const KeyboardFieldTypes message{"default", "send"};
  const KeyboardFieldTypes address{"url", "default"};
  struct Row {
    const char* name;
    KeyboardFieldTypes opened;
    KeyboardFieldTypes now;
    std::optional<std::string> text;
  };
  const std::vector<Row> rows{
      {"multi-line stays multi-line", notes, notes, "one\ntwo"},
      {"became single-line", notes, address, std::nullopt},
      {"became multi-line", message, notes, std::nullopt},
      {"single-line stays single-line", message, address, "one two"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(keyboardInsertion("one\ntwo", row.opened, row.now), row.text);
  }
}

TEST(KeyboardFunctionsShell, TheKeyboardsTextsAreTheCataloguesInFieldOrder) {
  const auto copy = keyboardDictationCopy();
  const std::vector<std::pair<std::string, std::string>> fields{
      {copy.dictate, "Dictate"},
      {copy.stopDictating, "Stop dictating"},
      {copy.gettingReady, "Getting ready…"},
      {copy.writing, "Writing it up…"},
      {copy.undo, "Undo"},
      {copy.kept, "Couldn’t put it in this field."},
      {copy.copy, "Copy"},
      {copy.notHeard, "Didn’t catch that. Tap the mic to try again."},
      {copy.offline, "No connection. Tap the mic to try again."},
      {copy.busy, "Still finishing the last one. Try again in a moment."},
      {copy.server, "Velunor couldn’t write that up. Tap the mic to try again."},
      {copy.timedOut, "That took too long. Tap the mic to try again."},
      {copy.micFailed, "The microphone didn’t start. Tap the mic to try again."},
      {copy.fullAccessOff, "Turn on Full Access to dictate with Velunor."},
      {copy.signedOut, "Sign in to Velunor to dictate here."},
      {copy.noKey, "Open Velunor to finish setting up dictation."},
      {copy.webViewFailed, "Velunor can’t dictate here right now. Use Apple’s mic."},
      {copy.captureFailedTwice, "The microphone isn’t working here. Use Apple’s mic."},
      {copy.lowMemory, "Not enough memory to dictate here. Use Apple’s mic."},
      {copy.remoteOff, "Velunor dictation is paused. Use Apple’s mic for now."},
  };
  for (std::size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fields[i].first, fields[i].second);
  }
  EXPECT_EQ(phoneShellWords(),
            (PhoneShellWords{"Velunor couldn’t start. Close it and open it again.", "Words", "Snippets", "Copied"}));
}

TEST(KeyboardFunctionsShell, AFreshMarkerIsAVersionFourUuid) {
  const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const auto first = keyboardSignInMarker();
  const auto second = keyboardSignInMarker();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(std::regex_match(*first, v4)) << *first;
  EXPECT_TRUE(std::regex_match(*second, v4)) << *second;
  EXPECT_NE(*first, *second);
  // The marker just made keeps a sign-in stored with it.
  EXPECT_TRUE(keyboardSignInKeeps(KeyboardSignIn{KeyboardSignIn::signedIn{*first}}, first));
}

}  // namespace
}  // namespace VelunorCore::testing
