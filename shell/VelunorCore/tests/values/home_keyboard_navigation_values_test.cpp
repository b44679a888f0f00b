// The home, account and window chrome records, the phone keyboard's screen
// and the navigation and scratch records as the shell writes and reads them:
// the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/home_and_account_converters.hpp"
#include "VelunorCore/generated/keyboard_screen_converters.hpp"
#include "VelunorCore/generated/navigation_converters.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/home_keyboard_navigation_cases.hpp"

namespace VelunorCore::homeKeyboardNavigationValues {
namespace {

using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::written;

namespace cases = velunor::ffi::value_cases::home_keyboard_navigation;

TEST(HomeAndAccountValues, RecordsAsTheirBytes) {
  EXPECT_EQ(readBack<WindowTitles>(cases::titles_empty), (WindowTitles{"", "", "", "", "", "", ""}));
  EXPECT_EQ(readBack<HomeBody>(cases::home_first_week),
            (HomeBody{HomeBody::firstWeek{"Week one", HomeFirstWeekLine{HomeFirstWeekLine::notSetUp{"Set up"}}}}));
  EXPECT_EQ(readBack<HomeBody>(cases::home_no_figures), (HomeBody{HomeBody::figures{{}}}));
  EXPECT_EQ(readBack<HomeFirstWeekLine>(cases::first_week_keyed_fn),
            (HomeFirstWeekLine{HomeFirstWeekLine::keyed{{TextSegment{TextSegment::key{"fn"}}}}}));
  EXPECT_EQ(readBack<HomeChip>(cases::chip_offline), (HomeChip{HomeChipTone::offline, "Offline"}));
  EXPECT_EQ(readBack<AccountBody>(cases::account_no_usage),
            (AccountBody{AccountBody::account{AccountAccessBox{""}, std::nullopt}}));
  EXPECT_EQ(readBack<AccountBody>(cases::account_3_of_5),
            (AccountBody{AccountBody::account{AccountAccessBox{"3 of 5"}, std::nullopt}}));

  expectGolden(AccountIntent::manageAccount, cases::manage_account);
  expectGolden(AccountIntent::signOut, cases::sign_out);
  expectGolden(HomeIntent::openSettings, cases::open_settings);
  for (const auto& row : cases::account_intent_reads) EXPECT_EQ(readFailure<AccountIntent>(row.bytes), row.shell);
}

TEST(HomeAndAccountValues, TheChrome) {
  EXPECT_EQ(
      written(ChromeInputs{std::nullopt, SettingsPane::shortcuts, false, std::nullopt, std::nullopt, std::nullopt}),
      cases::chrome_inputs_unselected);
  EXPECT_EQ(written(ChromeInputs{MainPane::dictionary, SettingsPane::general, true, "3", std::nullopt, std::nullopt}),
            cases::chrome_inputs_dictionary);
  EXPECT_EQ(readBack<ChromeState>(cases::chrome_state), (ChromeState{{ChromePane{MainPane::home, "Home", std::nullopt}},
                                                                     MainPane::home,
                                                                     "",
                                                                     "",
                                                                     {ChromeSettingsRow{SettingsPane::apps, "Apps"}},
                                                                     "",
                                                                     ChromePane{MainPane::account, "", "!"}}));
}

TEST(KeyboardScreenValues, ValuesAsTheirBytes) {
  EXPECT_EQ(readBack<KeyboardTap>(cases::tap_talk), (KeyboardTap{KeyboardTap::talk{}}));
  EXPECT_EQ(readBack<KeyboardTap>(cases::tap_turn_on_mic), (KeyboardTap{KeyboardTap::open{KeyboardOpen::turnOnMic}}));
  expectGolden(KeyboardPress{KeyboardPressSource::home, std::nullopt}, cases::press_home);
  expectGolden(
      KeyboardPress{KeyboardPressSource::keyboard, KeyboardField{IosKeyboardType::url, IosReturnKeyKind::continue_}},
      cases::press_url_field);
  expectGolden(KeyboardLocalValues{true, 3, false}, cases::keyboard_local_values);
  EXPECT_EQ(written(KeyboardFacts{true}), cases::keyboard_facts);

  const KeyboardState state{
      KeyboardFrame{KeyboardFrameName::ready,
                    KeyboardKey{KeyboardKeyLook::ready, "Talk", KeyboardTap{KeyboardTap::talk{}}, true, std::nullopt},
                    std::nullopt, false, KeyboardLine{"Hi", std::nullopt},
                    KeyboardButton{"Undo", KeyboardButtonAction::undo}, KeyboardReplace{"Replace", true},
                    KeyboardLamp{"Mic", KeyboardLampOpen{"On", "1:00", "Off"}}, "Ready"},
      0x0A0B};
  EXPECT_EQ(readBack<KeyboardState>(cases::keyboard_state), state);
  EXPECT_EQ(readBack<KeyboardFrameName>(cases::frame_not_permitted), KeyboardFrameName::notPermitted);
  EXPECT_EQ(readFailure<KeyboardFrameName>({0, 0, 0, 6}), velunor::ffi::value_cases::refusal::shell_bad_case);
  for (const auto& row : cases::press_reads) EXPECT_EQ(readFailure<KeyboardPress>(row.bytes), row.shell);
  EXPECT_EQ(readFailure<KeyboardLocalValues>(cases::local_values_left_over.bytes), cases::local_values_left_over.shell);
}

TEST(NavigationValues, PanesSignalsAndScratch) {
  EXPECT_EQ(written(PaneEvent{PaneEvent::selected{std::nullopt, MainPane::templates}}), cases::pane_selected_templates);
  EXPECT_EQ(written(PaneEvent{PaneEvent::closed{}}), cases::pane_closed);
  EXPECT_EQ(written(PaneLayout{PaneLayout::tabs{SettingsPane::shortcuts}}), cases::layout_tabs_shortcuts);
  EXPECT_EQ(readBack<PaneSignal>(cases::signal_keep_heading),
            (PaneSignal{PaneSignal::templates{TemplatesIntent{TemplatesIntent::keepHeading{1}}}}));
  EXPECT_EQ(readBack<PaneSignal>(cases::signal_manage_account),
            (PaneSignal{PaneSignal::account{AccountIntent::manageAccount}}));
  EXPECT_EQ(readBack<PaneSignal>(cases::signal_settings_shown),
            (PaneSignal{PaneSignal::settings{SettingsIntent{SettingsIntent::shown{}}}}));
  EXPECT_EQ(readBack<ScratchState>(cases::scratch_empty), (ScratchState{"Scratch", std::nullopt, "", {}}));
  EXPECT_EQ(readBack<ScratchState>(cases::scratch_copy),
            (ScratchState{"", "hi", "", {ScratchControl{"scratch.copy", "Copy", ScratchIntent::copy}}}));
  EXPECT_EQ(readFailure<ScratchIntent>(cases::scratch_bad_intent.bytes), cases::scratch_bad_intent.shell);
}

}  // namespace
}  // namespace VelunorCore::homeKeyboardNavigationValues
