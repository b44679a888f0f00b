// The home, account and window chrome records, the phone keyboard's screen
// and the navigation and scratch records as the core writes and reads them:
// the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/home_keyboard_navigation_cases.hpp"
#include "velunor/ffi/generated/home_and_account_converters.hpp"
#include "velunor/ffi/generated/keyboard_screen_converters.hpp"
#include "velunor/ffi/generated/navigation_converters.hpp"

namespace velunor::ffi::home_keyboard_navigation_values {
namespace {

using namespace features::generated;
using protocol::copy::TextSegment;
using protocol::generated::IosKeyboardType;
using protocol::generated::IosReturnKeyKind;
using testing::Bytes;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;

namespace cases = value_cases::home_keyboard_navigation;

TEST(HomeAndAccountValues, RecordsAsTheirBytes) {
  EXPECT_EQ(lowered(WindowTitles{"", "", "", "", "", "", ""}), cases::titles_empty);
  EXPECT_EQ(
      lowered(HomeBody{HomeBody::firstWeek{"Week one", HomeFirstWeekLine{HomeFirstWeekLine::notSetUp{"Set up"}}}}),
      cases::home_first_week);
  EXPECT_EQ(lowered(HomeBody{HomeBody::figures{{}}}), cases::home_no_figures);
  EXPECT_EQ(lowered(HomeFirstWeekLine{HomeFirstWeekLine::keyed{{TextSegment::key("fn")}}}), cases::first_week_keyed_fn);
  EXPECT_EQ(lowered(HomeChip{HomeChipTone::offline, "Offline"}), cases::chip_offline);
  EXPECT_EQ(lowered(AccountBody{AccountBody::account{AccountAccessBox{""}, std::nullopt}}), cases::account_no_usage);
  EXPECT_EQ(lowered(AccountBody{AccountBody::account{AccountAccessBox{"3 of 5"}, std::nullopt}}),
            cases::account_3_of_5);

  expect_golden(AccountIntent::manageAccount, cases::manage_account);
  expect_golden(AccountIntent::signOut, cases::sign_out);
  expect_golden(HomeIntent::openSettings, cases::open_settings);
  for (const auto& row : cases::account_intent_reads) EXPECT_EQ(lift_failure<AccountIntent>(row.bytes), row.core);
  EXPECT_EQ(lift_failure<HomeIntent>({0, 0, 0, 7}), "Invalid HomeIntent enum value: 7");
}

TEST(HomeAndAccountValues, TheChrome) {
  EXPECT_EQ(lift<ChromeInputs>(cases::chrome_inputs_unselected),
            (ChromeInputs{std::nullopt, SettingsPane::shortcuts, false, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(lift<ChromeInputs>(cases::chrome_inputs_dictionary),
            (ChromeInputs{MainPane::dictionary, SettingsPane::general, true, "3", std::nullopt, std::nullopt}));
  EXPECT_EQ(lift_failure<ChromeInputs>({2}), "unexpected tag byte for Option");
  EXPECT_EQ(lift_failure<ChromeInputs>({0, 0, 0, 0, 8}), "Invalid SettingsPane enum value: 8");
  EXPECT_EQ(lift_failure<ChromeInputs>({0, 0, 0, 0, 1, 2}), "unexpected byte for Boolean");
  EXPECT_EQ(lift_failure<ChromeInputs>({0, 0, 0, 0, 1, 0, 0, 0, 0, 0}),
            "junk data left in buffer after lifting (count: 1)");
  EXPECT_EQ(lowered(ChromeState{{ChromePane{MainPane::home, "Home", std::nullopt}},
                                MainPane::home,
                                "",
                                "",
                                {ChromeSettingsRow{SettingsPane::apps, "Apps"}},
                                "",
                                ChromePane{MainPane::account, "", "!"}}),
            cases::chrome_state);
}

TEST(KeyboardScreenValues, ValuesAsTheirBytes) {
  EXPECT_EQ(lowered(KeyboardTap{KeyboardTap::talk{}}), cases::tap_talk);
  EXPECT_EQ(lowered(KeyboardTap{KeyboardTap::open{KeyboardOpen::turnOnMic}}), cases::tap_turn_on_mic);
  expect_golden(KeyboardPress{KeyboardPressSource::home, std::nullopt}, cases::press_home);
  expect_golden(
      KeyboardPress{KeyboardPressSource::keyboard, KeyboardField{IosKeyboardType::url, IosReturnKeyKind::continue_}},
      cases::press_url_field);
  expect_golden(KeyboardLocalValues{true, 3, false}, cases::keyboard_local_values);
  EXPECT_EQ(lift<KeyboardFacts>(cases::keyboard_facts), (KeyboardFacts{true}));

  const KeyboardState state{
      KeyboardFrame{KeyboardFrameName::ready,
                    KeyboardKey{KeyboardKeyLook::ready, "Talk", KeyboardTap{KeyboardTap::talk{}}, true, std::nullopt},
                    std::nullopt, false, KeyboardLine{"Hi", std::nullopt},
                    KeyboardButton{"Undo", KeyboardButtonAction::undo}, KeyboardReplace{"Replace", true},
                    KeyboardLamp{"Mic", KeyboardLampOpen{"On", "1:00", "Off"}}, "Ready"},
      0x0A0B};
  EXPECT_EQ(lowered(state), cases::keyboard_state);
  EXPECT_EQ(lowered(KeyboardFrameName::notPermitted), cases::frame_not_permitted);
}

TEST(KeyboardScreenValues, ReadsThatFail) {
  for (const auto& row : cases::press_reads) EXPECT_EQ(lift_failure<KeyboardPress>(row.bytes), row.core);
  EXPECT_EQ(lift_failure<KeyboardLocalValues>(cases::local_values_left_over.bytes), cases::local_values_left_over.core);
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<KeyboardLocalValues>({2, 0, 0, 0, 3, 0}), "unexpected byte for Boolean"},
      {lift_failure<KeyboardFacts>({1, 1}), "junk data left in buffer after lifting (count: 1)"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(NavigationValues, PanesSignalsAndScratch) {
  EXPECT_EQ(lift<PaneEvent>(cases::pane_selected_templates),
            (PaneEvent{PaneEvent::selected{std::nullopt, MainPane::templates}}));
  EXPECT_EQ(lift<PaneEvent>(cases::pane_closed), (PaneEvent{PaneEvent::closed{}}));
  EXPECT_EQ(lift<PaneLayout>(cases::layout_tabs_shortcuts), (PaneLayout{PaneLayout::tabs{SettingsPane::shortcuts}}));
  EXPECT_EQ(lift_failure<PaneLayout>({0, 0, 0, 2, 0, 0, 0, 8}), "Invalid SettingsPane enum value: 8");
  EXPECT_EQ(lift_failure<PaneEvent>({0, 0, 0, 1, 1, 0, 0, 0, 7}), "Invalid MainPane enum value: 7");
  EXPECT_EQ(lift_failure<PaneEvent>({0, 0, 0, 7}), "Invalid PaneEvent enum value: 7");

  EXPECT_EQ(lowered(PaneSignal{PaneSignal::templates{TemplatesIntent{TemplatesIntent::keepHeading{1}}}}),
            cases::signal_keep_heading);
  EXPECT_EQ(lowered(PaneSignal{PaneSignal::home{HomeIntent::shown}}), (Bytes{0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(lowered(PaneSignal{PaneSignal::account{AccountIntent::manageAccount}}), cases::signal_manage_account);
  EXPECT_EQ(lowered(PaneSignal{PaneSignal::settings{SettingsIntent{SettingsIntent::shown{}}}}),
            cases::signal_settings_shown);

  EXPECT_EQ(lowered(ScratchState{"Scratch", std::nullopt, "", {}}), cases::scratch_empty);
  EXPECT_EQ(lowered(ScratchState{"", "hi", "", {ScratchControl{"scratch.copy", "Copy", ScratchIntent::copy}}}),
            cases::scratch_copy);
  EXPECT_EQ(lift_failure<ScratchIntent>(cases::scratch_bad_intent.bytes), cases::scratch_bad_intent.core);
}

}  // namespace
}  // namespace velunor::ffi::home_keyboard_navigation_values
