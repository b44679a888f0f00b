// The setup window's pages, intents and port values as the shell writes and
// reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/setup_screen_converters.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::setupScreenValues {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::text;

const Bytes absent{0};
const Bytes empty{0, 0, 0, 0};
const std::string badCase = "Raw enum value doesn't match any cases";

SetupScreenControl control(const std::string& id, SetupScreenIntent intent) {
  return {id, "Go", ControlRole{ControlRole::primary{}}, std::move(intent), true, false, false};
}
Bytes controlBytes(const std::string& id, const Bytes& intent) {
  return bytes({text(id), text("Go"), {0, 0, 0, 1}, intent, {1, 0, 0}});
}

TEST(SetupScreenValues, IntentsAsTheirBytes) {
  expectGolden(SetupScreenIntent{SetupScreenIntent::practice{SetupPracticeIntent::dictated}},
               {0, 0, 0, 0x0A, 0, 0, 0, 1});
  expectGolden(SetupScreenIntent{SetupScreenIntent::address{""}}, {0, 0, 0, 0x0C, 0, 0, 0, 0});
  expectGolden(SetupScreenIntent{SetupScreenIntent::submitAddress{}}, {0, 0, 0, 0x0D});
  expectGolden(SetupScreenIntent{SetupScreenIntent::signIn{SetupSignInIntent{
                   SetupSignInIntent::browser{BrowserRoute{BrowserRoute::social{BrowserProvider::apple}}}}}},
               {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2});
  expectGolden(SetupScreenIntent{SetupScreenIntent::signIn{
                   SetupSignInIntent{SetupSignInIntent::browser{BrowserRoute{BrowserRoute::hosted{}}}}}},
               {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  expectGolden(
      SetupScreenIntent{SetupScreenIntent::shortcut{SetupShortcutIntent{SetupShortcutIntent::choose{HoldKey::fn}}}},
      {0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 1});
  expectGolden(
      SetupScreenIntent{SetupScreenIntent::shortcut{SetupShortcutIntent{SetupShortcutIntent::continueSetup{}}}},
      {0, 0, 0, 5, 0, 0, 0, 4});
  expectGolden(
      SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setClipboard{true}}}},
      {0, 0, 0, 7, 0, 0, 0, 2, 1});
  expectGolden(
      SetupScreenIntent{SetupScreenIntent::profession{SetupProfessionIntent{SetupProfessionIntent::continue_{}}}},
      {0, 0, 0, 2, 0, 0, 0, 2});
  expectGolden(SetupScreenIntent{SetupScreenIntent::keyboardPresence{KeyboardPresence::unknown}},
               {0, 0, 0, 11, 0, 0, 0, 3});
  expectGolden(
      SetupScreenIntent{SetupScreenIntent::registrationChanged{KeyRegistration{KeyRegistration::failed{HoldKey::f3}}}},
      {0, 0, 0, 25, 0, 0, 0, 7, 0, 0, 0, 15});
  EXPECT_EQ(readFailure<SetupScreenIntent>({0, 0, 0, 0x0A, 0, 0, 0, 2}), badCase);
  EXPECT_EQ(readFailure<SetupScreenIntent>({0, 0, 0, 7, 0, 0, 0, 6}), badCase);
  EXPECT_EQ(readFailure<SetupScreenIntent>({0, 0, 0, 26}), badCase);
}

TEST(SetupScreenValues, PortValuesAsTheirBytes) {
  expectGolden(SetupLocalValues{std::nullopt, {}, std::nullopt, false, false, false, false, false, false},
               bytes({absent, empty, absent, {0, 0, 0, 0, 0, 0}}));
  expectGolden(
      SetupLocalValues{
          HoldKey::f1, {HoldKey::f1}, StoredFirstDictation::skipped, true, false, false, false, false, true},
      bytes({{1, 0, 0, 0, 0x0D}, {0, 0, 0, 1, 0, 0, 0, 0x0D}, {1, 0, 0, 0, 2}, {1, 0, 0, 0, 0, 1}}));
  expectGolden(SetupLocalChange{SetupLocalChange::clipboardConsent{true}}, {0, 0, 0, 5, 1});
  expectGolden(SetupLocalChange{SetupLocalChange::setupCompleted{}}, {0, 0, 0, 4});
  expectGolden(SetupLocalChange{SetupLocalChange::keyboardTrip{false}}, {0, 0, 0, 8, 0});
  expectGolden(SetupSignal::openMail, {0, 0, 0, 9});
  expectGolden(ThisDevice{"Mac", std::nullopt, std::nullopt}, bytes({text("Mac"), absent, absent}));
  expectGolden(BrowserRoute{BrowserRoute::social{BrowserProvider::google}}, {0, 0, 0, 2, 0, 0, 0, 1});
  EXPECT_EQ(readFailure<SetupSignal>({0, 0, 0, 1, 0}), "The buffer still has data after lifting its containing value");
  EXPECT_EQ(readFailure<ThisDevice>(bytes({text("Mac"), {2}})), "Unexpected optional tag; should be 0 or 1");
}

TEST(SetupScreenValues, PagesAsTheirBytes) {
  EXPECT_EQ(readBack<SetupPage>({0, 0, 0, 1}), (SetupPage{SetupPage::blank{}}));
  EXPECT_EQ(readBack<CodeField>(bytes({text("Code"), empty, {0, 0, 0, 6}, {1}})), (CodeField{"Code", "", 6, true}));

  ShortcutPage page{"", "", {}, std::nullopt, std::nullopt, std::nullopt, "", false, std::nullopt, std::nullopt};
  const Bytes head = bytes({empty, empty, empty, absent, absent, absent, empty, {0}, absent});
  EXPECT_EQ(readBack<ShortcutPage>(bytes({head, absent})), page);
  page.recording = 0x0102030405060708;
  EXPECT_EQ(readBack<ShortcutPage>(bytes({head, {1, 1, 2, 3, 4, 5, 6, 7, 8}})), page);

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
      readBack<SetupScreenToggle>(bytes(
          {text("ctx"), text("Context"), empty, {1, 1, 0}, {0, 0, 0, 7, 0, 0, 0, 1, 1}, {0, 0, 0, 7, 0, 0, 0, 1, 0}})),
      toggle);
  EXPECT_EQ(readBack<SetupProgress>(bytes({{0, 0, 0, 2, 0, 0, 0, 5}, text("Step 2 of 5")})),
            (SetupProgress{2, 5, "Step 2 of 5"}));
}

TEST(SetupScreenValues, AWholeDonePage) {
  const SetupScreenIntent start{SetupScreenIntent::done{SetupDoneIntent::startUsing}};
  const DonePage done{
      "You're set",
      {TextSegment{TextSegment::text{"Hold "}}, TextSegment{TextSegment::key{"fn"}}},
      {PermissionLine{"Mic", "", true}},
      std::nullopt,
      {DoneCard{DoneCardKind::holdToTalk, "Hold", "Talk"}},
      {"fn"},
      DonePractice{FirstDictationPhase::listening,
                   "Try",
                   {TextSegment{TextSegment::key{"fn"}}},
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
  const SetupScreenState back = readBack<SetupScreenState>(bytes({{0, 0, 0, 8},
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
                                                                  controlBytes("retry", {0, 0, 0, 8, 0, 0, 0, 5}),
                                                                  absent,
                                                                  empty,
                                                                  {0, 0, 0, 1},
                                                                  controlBytes("start", {0, 0, 0, 8, 0, 0, 0, 1}),
                                                                  absent}));
  ASSERT_FALSE(back.progress);
  const auto* page = std::get_if<SetupPage::done>(&back.page.value);
  ASSERT_NE(page, nullptr);
  // Field by field, so that a difference names its field.
  const DonePage& read = page->page;
  EXPECT_EQ(read.heading, done.heading);
  EXPECT_EQ(read.body, done.body);
  EXPECT_EQ(read.steps, done.steps);
  EXPECT_EQ(read.badge, done.badge);
  EXPECT_EQ(read.cards, done.cards);
  EXPECT_EQ(read.keyCaps, done.keyCaps);
  EXPECT_EQ(read.practice, done.practice);
  EXPECT_EQ(read.hotkeyNotice, done.hotkeyNotice);
  EXPECT_EQ(read.signInNotice, done.signInNotice);
  EXPECT_EQ(read.signInControls, done.signInControls);
  EXPECT_EQ(read.controls, done.controls);
}

}  // namespace
}  // namespace VelunorCore::setupScreenValues
