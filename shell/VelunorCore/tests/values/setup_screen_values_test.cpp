// The setup window's pages, intents and port values as the shell writes and
// reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/setup_screen_converters.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/setup_screen_cases.hpp"

namespace VelunorCore::setupScreenValues {
namespace {

using testing::expectGolden;
using testing::readBack;
using testing::readFailure;

namespace cases = velunor::ffi::value_cases::setup_screen;

SetupScreenControl control(const std::string& id, SetupScreenIntent intent) {
  return {id, "Go", ControlRole{ControlRole::primary{}}, std::move(intent), true, false, false};
}

TEST(SetupScreenValues, IntentsAsTheirBytes) {
  expectGolden(SetupScreenIntent{SetupScreenIntent::practice{SetupPracticeIntent::dictated}}, cases::practice_dictated);
  expectGolden(SetupScreenIntent{SetupScreenIntent::address{""}}, cases::address_empty);
  expectGolden(SetupScreenIntent{SetupScreenIntent::submitAddress{}}, cases::submit_address);
  expectGolden(SetupScreenIntent{SetupScreenIntent::signIn{SetupSignInIntent{
                   SetupSignInIntent::browser{BrowserRoute{BrowserRoute::social{BrowserProvider::apple}}}}}},
               cases::sign_in_with_apple);
  expectGolden(SetupScreenIntent{SetupScreenIntent::signIn{
                   SetupSignInIntent{SetupSignInIntent::browser{BrowserRoute{BrowserRoute::hosted{}}}}}},
               cases::sign_in_hosted);
  expectGolden(
      SetupScreenIntent{SetupScreenIntent::shortcut{SetupShortcutIntent{SetupShortcutIntent::choose{HoldKey::fn}}}},
      cases::choose_fn);
  expectGolden(
      SetupScreenIntent{SetupScreenIntent::shortcut{SetupShortcutIntent{SetupShortcutIntent::continueSetup{}}}},
      cases::continue_setup);
  expectGolden(
      SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setClipboard{true}}}},
      cases::set_clipboard_on);
  expectGolden(
      SetupScreenIntent{SetupScreenIntent::profession{SetupProfessionIntent{SetupProfessionIntent::continue_{}}}},
      cases::profession_continue);
  expectGolden(SetupScreenIntent{SetupScreenIntent::keyboardPresence{KeyboardPresence::unknown}},
               cases::keyboard_presence_unknown);
  expectGolden(
      SetupScreenIntent{SetupScreenIntent::registrationChanged{KeyRegistration{KeyRegistration::failed{HoldKey::f3}}}},
      cases::registration_failed_f3);
  for (const auto& row : cases::intent_reads) EXPECT_EQ(readFailure<SetupScreenIntent>(row.bytes), row.shell);
}

TEST(SetupScreenValues, PortValuesAsTheirBytes) {
  expectGolden(SetupLocalValues{std::nullopt, {}, std::nullopt, false, false, false, false, false, false},
               cases::local_values_unset);
  expectGolden(
      SetupLocalValues{
          HoldKey::f1, {HoldKey::f1}, StoredFirstDictation::skipped, true, false, false, false, false, true},
      cases::local_values_f1_skipped);
  expectGolden(SetupLocalChange{SetupLocalChange::clipboardConsent{true}}, cases::clipboard_consent_on);
  expectGolden(SetupLocalChange{SetupLocalChange::setupCompleted{}}, cases::setup_completed);
  expectGolden(SetupLocalChange{SetupLocalChange::keyboardTrip{false}}, cases::keyboard_trip_off);
  expectGolden(SetupSignal::openMail, cases::signal_open_mail);
  expectGolden(ThisDevice{"Mac", std::nullopt, std::nullopt}, cases::this_device_mac);
  expectGolden(BrowserRoute{BrowserRoute::social{BrowserProvider::google}}, cases::browser_google);
  for (const auto& row : cases::signal_reads) EXPECT_EQ(readFailure<SetupSignal>(row.bytes), row.shell);
  EXPECT_EQ(readFailure<SetupLocalChange>(cases::local_change_bad_first_dictation.bytes),
            cases::local_change_bad_first_dictation.shell);
  EXPECT_EQ(readFailure<ThisDevice>(cases::this_device_bad_option.bytes), cases::this_device_bad_option.shell);
}

TEST(SetupScreenValues, PagesAsTheirBytes) {
  EXPECT_EQ(readBack<SetupPage>(cases::page_blank), (SetupPage{SetupPage::blank{}}));
  EXPECT_EQ(readBack<CodeField>(cases::code_field), (CodeField{"Code", "", 6, true}));

  ShortcutPage page{"", "", {}, std::nullopt, std::nullopt, std::nullopt, "", false, std::nullopt, std::nullopt};
  EXPECT_EQ(readBack<ShortcutPage>(cases::shortcut_page), page);
  page.recording = 0x0102030405060708;
  EXPECT_EQ(readBack<ShortcutPage>(cases::shortcut_page_recording), page);

  const SetupScreenToggle toggle{
      "ctx",
      "Context",
      "",
      true,
      true,
      false,
      SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setContext{true}}}},
      SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setContext{false}}}}};
  EXPECT_EQ(readBack<SetupScreenToggle>(cases::context_toggle), toggle);
  EXPECT_EQ(readBack<SetupProgress>(cases::progress_2_of_5), (SetupProgress{2, 5, "Step 2 of 5"}));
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
  const SetupScreenState back = readBack<SetupScreenState>(cases::done_state);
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
