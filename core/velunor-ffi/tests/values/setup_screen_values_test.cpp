// The setup window's pages, intents and port values as the core writes and
// reads them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/setup_screen_cases.hpp"
#include "velunor/ffi/generated/setup_screen_converters.hpp"

namespace velunor::ffi::setup_screen_values {
namespace {

using namespace features::generated;
using protocol::copy::TextSegment;
using testing::expect_golden;
using testing::lift_failure;
using testing::lowered;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;

namespace cases = value_cases::setup_screen;

SetupScreenControl control(const std::string& id, SetupScreenIntent intent) {
  return {id, "Go", ControlRole{ControlRole::primary{}}, std::move(intent), true, false, false};
}

TEST(SetupScreenValues, IntentsAsTheirBytes) {
  expect_golden(SetupScreenIntent{SetupScreenIntent::practice{SetupPracticeIntent::dictated}},
                cases::practice_dictated);
  expect_golden(SetupScreenIntent{SetupScreenIntent::address{""}}, cases::address_empty);
  expect_golden(SetupScreenIntent{SetupScreenIntent::submitAddress{}}, cases::submit_address);
  expect_golden(SetupScreenIntent{SetupScreenIntent::signIn{SetupSignInIntent{
                    SetupSignInIntent::browser{BrowserRoute{BrowserRoute::social{BrowserProvider::apple}}}}}},
                cases::sign_in_with_apple);
  expect_golden(SetupScreenIntent{SetupScreenIntent::signIn{
                    SetupSignInIntent{SetupSignInIntent::browser{BrowserRoute{BrowserRoute::hosted{}}}}}},
                cases::sign_in_hosted);
  expect_golden(
      SetupScreenIntent{SetupScreenIntent::shortcut{SetupShortcutIntent{SetupShortcutIntent::choose{HoldKey::fn}}}},
      cases::choose_fn);
  expect_golden(
      SetupScreenIntent{SetupScreenIntent::shortcut{SetupShortcutIntent{SetupShortcutIntent::continueSetup{}}}},
      cases::continue_setup);
  expect_golden(
      SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setClipboard{true}}}},
      cases::set_clipboard_on);
  expect_golden(
      SetupScreenIntent{SetupScreenIntent::profession{SetupProfessionIntent{SetupProfessionIntent::continue_{}}}},
      cases::profession_continue);
  expect_golden(SetupScreenIntent{SetupScreenIntent::keyboardPresence{KeyboardPresence::unknown}},
                cases::keyboard_presence_unknown);
  expect_golden(
      SetupScreenIntent{SetupScreenIntent::registrationChanged{KeyRegistration{KeyRegistration::failed{HoldKey::f3}}}},
      cases::registration_failed_f3);
}

TEST(SetupScreenValues, PortValuesAsTheirBytes) {
  expect_golden(SetupLocalValues{std::nullopt, {}, std::nullopt, false, false, false, false, false, false},
                cases::local_values_unset);
  expect_golden(
      SetupLocalValues{
          HoldKey::f1, {HoldKey::f1}, StoredFirstDictation::skipped, true, false, false, false, false, true},
      cases::local_values_f1_skipped);
  expect_golden(SetupLocalChange{SetupLocalChange::clipboardConsent{true}}, cases::clipboard_consent_on);
  expect_golden(SetupLocalChange{SetupLocalChange::setupCompleted{}}, cases::setup_completed);
  expect_golden(SetupLocalChange{SetupLocalChange::keyboardTrip{false}}, cases::keyboard_trip_off);
  expect_golden(SetupSignal::openMail, cases::signal_open_mail);
  expect_golden(ThisDevice{"Mac", std::nullopt, std::nullopt}, cases::this_device_mac);
  expect_golden(BrowserRoute{BrowserRoute::social{BrowserProvider::google}}, cases::browser_google);
}

TEST(SetupScreenValues, ReadsThatFail) {
  for (const auto& row : cases::intent_reads) EXPECT_EQ(lift_failure<SetupScreenIntent>(row.bytes), row.core);
  for (const auto& row : cases::signal_reads) EXPECT_EQ(lift_failure<SetupSignal>(row.bytes), row.core);
  EXPECT_EQ(lift_failure<SetupLocalChange>(cases::local_change_bad_first_dictation.bytes),
            cases::local_change_bad_first_dictation.core);
  EXPECT_EQ(lift_failure<ThisDevice>(cases::this_device_bad_option.bytes), cases::this_device_bad_option.core);
}

TEST(SetupScreenValues, PagesAsTheirBytes) {
  EXPECT_EQ(lowered(SetupPage{SetupPage::blank{}}), cases::page_blank);
  EXPECT_EQ(lowered(CodeField{"Code", "", 6, true}), cases::code_field);

  ShortcutPage page{"", "", {}, std::nullopt, std::nullopt, std::nullopt, "", false, std::nullopt, std::nullopt};
  EXPECT_EQ(lowered(page), cases::shortcut_page);
  page.recording = 0x0102030405060708;
  EXPECT_EQ(lowered(page), cases::shortcut_page_recording);

  const SetupScreenToggle toggle{
      "ctx",
      "Context",
      "",
      true,
      true,
      false,
      SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setContext{true}}}},
      SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setContext{false}}}}};
  EXPECT_EQ(lowered(toggle), cases::context_toggle);
  EXPECT_EQ(lowered(SetupProgress{2, 5, "Step 2 of 5"}), cases::progress_2_of_5);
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
  EXPECT_EQ(lowered(SetupScreenState{SetupPage{SetupPage::done{done}}, std::nullopt}), cases::done_state);
}

}  // namespace
}  // namespace velunor::ffi::setup_screen_values
