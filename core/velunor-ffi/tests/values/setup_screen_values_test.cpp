// The setup window's pages, intents and port values as the core writes and
// reads them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/generated/setup_screen_converters.hpp"

namespace velunor::ffi::setup_screen_values {
namespace {

using namespace features::generated;
using protocol::copy::TextSegment;
using testing::bytes;
using testing::Bytes;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::text;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;

const Bytes absent{0};
const Bytes empty{0, 0, 0, 0};

SetupScreenControl control(const std::string& id, SetupScreenIntent intent) {
  return {id, "Go", ControlRole{ControlRole::primary{}}, std::move(intent), true, false, false};
}
Bytes control_bytes(const std::string& id, const Bytes& intent) {
  return bytes({text(id), text("Go"), {0, 0, 0, 1}, intent, {1, 0, 0}});
}

TEST(SetupScreenValues, IntentsAsTheirBytes) {
  expect_golden(SetupScreenIntent{SetupScreenIntent::practice{SetupPracticeIntent::dictated}},
                {0, 0, 0, 0x0A, 0, 0, 0, 1});
  expect_golden(SetupScreenIntent{SetupScreenIntent::address{""}}, {0, 0, 0, 0x0C, 0, 0, 0, 0});
  expect_golden(SetupScreenIntent{SetupScreenIntent::submitAddress{}}, {0, 0, 0, 0x0D});
  expect_golden(SetupScreenIntent{SetupScreenIntent::signIn{SetupSignInIntent{
                    SetupSignInIntent::browser{BrowserRoute{BrowserRoute::social{BrowserProvider::apple}}}}}},
                {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2});
  expect_golden(SetupScreenIntent{SetupScreenIntent::signIn{
                    SetupSignInIntent{SetupSignInIntent::browser{BrowserRoute{BrowserRoute::hosted{}}}}}},
                {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  expect_golden(
      SetupScreenIntent{SetupScreenIntent::shortcut{SetupShortcutIntent{SetupShortcutIntent::choose{HoldKey::fn}}}},
      {0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 1});
  expect_golden(
      SetupScreenIntent{SetupScreenIntent::shortcut{SetupShortcutIntent{SetupShortcutIntent::continueSetup{}}}},
      {0, 0, 0, 5, 0, 0, 0, 4});
  expect_golden(
      SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setClipboard{true}}}},
      {0, 0, 0, 7, 0, 0, 0, 2, 1});
  expect_golden(
      SetupScreenIntent{SetupScreenIntent::profession{SetupProfessionIntent{SetupProfessionIntent::continue_{}}}},
      {0, 0, 0, 2, 0, 0, 0, 2});
  expect_golden(SetupScreenIntent{SetupScreenIntent::keyboardPresence{KeyboardPresence::unknown}},
                {0, 0, 0, 11, 0, 0, 0, 3});
  expect_golden(
      SetupScreenIntent{SetupScreenIntent::registrationChanged{KeyRegistration{KeyRegistration::failed{HoldKey::f3}}}},
      {0, 0, 0, 25, 0, 0, 0, 7, 0, 0, 0, 15});
}

TEST(SetupScreenValues, PortValuesAsTheirBytes) {
  // Nothing set: no key, no keys, no first dictation, six flags off.
  expect_golden(SetupLocalValues{std::nullopt, {}, std::nullopt, false, false, false, false, false, false},
                bytes({absent, empty, absent, {0, 0, 0, 0, 0, 0}}));
  expect_golden(
      SetupLocalValues{
          HoldKey::f1, {HoldKey::f1}, StoredFirstDictation::skipped, true, false, false, false, false, true},
      bytes({{1, 0, 0, 0, 0x0D}, {0, 0, 0, 1, 0, 0, 0, 0x0D}, {1, 0, 0, 0, 2}, {1, 0, 0, 0, 0, 1}}));
  expect_golden(SetupLocalChange{SetupLocalChange::clipboardConsent{true}}, {0, 0, 0, 5, 1});
  expect_golden(SetupLocalChange{SetupLocalChange::setupCompleted{}}, {0, 0, 0, 4});
  expect_golden(SetupLocalChange{SetupLocalChange::keyboardTrip{false}}, {0, 0, 0, 8, 0});
  expect_golden(SetupSignal::openMail, {0, 0, 0, 9});
  expect_golden(ThisDevice{"Mac", std::nullopt, std::nullopt}, bytes({text("Mac"), absent, absent}));
  expect_golden(BrowserRoute{BrowserRoute::social{BrowserProvider::google}}, {0, 0, 0, 2, 0, 0, 0, 1});
}

TEST(SetupScreenValues, ReadsThatFail) {
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<SetupScreenIntent>({0, 0, 0, 0x0A, 0, 0, 0, 2}), "Invalid SetupPracticeIntent enum value: 2"},
      {lift_failure<SetupScreenIntent>({0, 0, 0, 7, 0, 0, 0, 6}), "Invalid SetupPrivacyIntent enum value: 6"},
      {lift_failure<SetupScreenIntent>({0, 0, 0, 7, 0, 0, 0, 1, 2}), "unexpected byte for Boolean"},
      {lift_failure<SetupScreenIntent>({0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0x21}), "Invalid HoldKey enum value: 33"},
      {lift_failure<SetupScreenIntent>({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}),
       "Invalid BrowserProvider enum value: 3"},
      {lift_failure<SetupScreenIntent>({0, 0, 0, 26}), "Invalid SetupScreenIntent enum value: 26"},
      {lift_failure<SetupScreenIntent>({0, 0, 0, 1, 0, 0, 0, 17}), "Invalid SetupSignInIntent enum value: 17"},
      {lift_failure<SetupSignal>({0, 0, 0, 1, 0}), "junk data left in buffer after lifting (count: 1)"},
      {lift_failure<SetupSignal>({0, 0, 0, 10}), "Invalid SetupSignal enum value: 10"},
      {lift_failure<SetupLocalChange>({0, 0, 0, 2, 0, 0, 0, 3}), "Invalid StoredFirstDictation enum value: 3"},
      {lift_failure<ThisDevice>(bytes({text("Mac"), {2}})), "unexpected tag byte for Option"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(SetupScreenValues, PagesAsTheirBytes) {
  EXPECT_EQ(lowered(SetupPage{SetupPage::blank{}}), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(lowered(CodeField{"Code", "", 6, true}), bytes({text("Code"), empty, {0, 0, 0, 6}, {1}}));

  ShortcutPage page{"", "", {}, std::nullopt, std::nullopt, std::nullopt, "", false, std::nullopt, std::nullopt};
  const Bytes head = bytes({empty, empty, empty, absent, absent, absent, empty, {0}, absent});
  EXPECT_EQ(lowered(page), bytes({head, absent}));
  page.recording = 0x0102030405060708;
  EXPECT_EQ(lowered(page), bytes({head, {1, 1, 2, 3, 4, 5, 6, 7, 8}}));

  // A privacy switch carries both intents whole.
  const SetupScreenToggle toggle{
      "ctx",
      "Context",
      "",
      true,
      true,
      false,
      SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setContext{true}}}},
      SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setContext{false}}}}};
  EXPECT_EQ(
      lowered(toggle),
      bytes(
          {text("ctx"), text("Context"), empty, {1, 1, 0}, {0, 0, 0, 7, 0, 0, 0, 1, 1}, {0, 0, 0, 7, 0, 0, 0, 1, 0}}));
  EXPECT_EQ(lowered(SetupProgress{2, 5, "Step 2 of 5"}), bytes({{0, 0, 0, 2, 0, 0, 0, 5}, text("Step 2 of 5")}));
}

TEST(SetupScreenValues, AWholeDonePage) {
  const SetupScreenIntent start{SetupScreenIntent::done{SetupDoneIntent::startUsing}};
  const DonePage done{
      "You're set",
      {TextSegment::text("Hold "), TextSegment::key("fn")},
      {PermissionLine{"Mic", "", true}},
      std::nullopt,
      {DoneCard{DoneCardKind::holdToTalk, "Hold", "Talk"}},
      {"fn"},
      DonePractice{FirstDictationPhase::listening,
                   "Try",
                   {TextSegment::key("fn")},
                   "Listening",
                   "Field",
                   9,
                   std::nullopt,
                   std::nullopt},
      SetupScreenNotice{"hk", "Key taken",
                        control("retry", SetupScreenIntent{SetupScreenIntent::done{SetupDoneIntent::retryHotkey}})},
      std::nullopt,
      {},
      {control("start", start)}};
  EXPECT_EQ(lowered(SetupScreenState{SetupPage{SetupPage::done{done}}, std::nullopt}),
            bytes({{0, 0, 0, 8},
                   text("You're set"),
                   {0, 0, 0, 2},
                   {0, 0, 0, 1},
                   text("Hold "),
                   {0, 0, 0, 2},
                   text("fn"),
                   {0, 0, 0, 1},
                   text("Mic"),
                   empty,
                   {1},
                   absent,
                   {0, 0, 0, 1},
                   {0, 0, 0, 2},
                   text("Hold"),
                   text("Talk"),
                   {0, 0, 0, 1},
                   text("fn"),
                   {1},
                   {0, 0, 0, 2},
                   text("Try"),
                   {0, 0, 0, 1},
                   {0, 0, 0, 2},
                   text("fn"),
                   text("Listening"),
                   text("Field"),
                   {0, 0, 0, 0, 0, 0, 0, 9},
                   absent,
                   absent,
                   {1},
                   text("hk"),
                   text("Key taken"),
                   {1},
                   control_bytes("retry", {0, 0, 0, 8, 0, 0, 0, 5}),
                   absent,
                   empty,
                   {0, 0, 0, 1},
                   control_bytes("start", {0, 0, 0, 8, 0, 0, 0, 1}),
                   absent}));
}

}  // namespace
}  // namespace velunor::ffi::setup_screen_values
