#pragma once

#include <optional>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/generated/home_and_account.hpp"
#include "velunor/ffi/testing/value_cases/generated/keyboard_screen.hpp"
#include "velunor/ffi/testing/value_cases/generated/navigation.hpp"

// The home, account and window chrome records, the phone keyboard's screen
// and the navigation and scratch records.
namespace velunor::ffi::value_cases::home_keyboard_navigation {

inline const Bytes titles_empty(28, 0);
inline const Bytes home_first_week = bytes({{0, 0, 0, 3}, text("Week one"), {0, 0, 0, 2}, text("Set up")});
inline const Bytes home_no_figures{0, 0, 0, 4, 0, 0, 0, 0};
inline const Bytes first_week_keyed_fn = bytes({{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 2}, text("fn")});
inline const Bytes chip_offline = bytes({{0, 0, 0, 2}, text("Offline")});
// The usage line, then no website row.
inline const Bytes account_no_usage{0, 0, 0, 3, 0, 0, 0, 0, 0};
inline const Bytes account_3_of_5 = bytes({{0, 0, 0, 3}, text("3 of 5"), absent});
inline const Bytes manage_account{0, 0, 0, 9};
inline const Bytes sign_out{0, 0, 0, 7};
inline const Bytes open_settings{0, 0, 0, 6};
inline const RefusedRead account_intent_reads[] = {
    {{0, 0, 0, 8}, "Invalid AccountIntent enum value: 8", refusal::shell_bad_case},
    {{0, 0, 0, 10}, "Invalid AccountIntent enum value: 10", refusal::shell_bad_case},
};

// No selection: the byte 0, then the settings pane's number.
inline const Bytes chrome_inputs_unselected{0, 0, 0, 0, 3, 0, 0, 0, 0};
inline const Bytes chrome_inputs_dictionary =
    bytes({{1, 0, 0, 0, 2}, {0, 0, 0, 1}, {1}, {1}, text("3"), absent, absent});
// One pane "Home", the settings row "Apps" and the account pane badged "!".
inline const Bytes chrome_state = bytes({{0, 0, 0, 1},
                                         {0, 0, 0, 1},
                                         text("Home"),
                                         absent,
                                         {0, 0, 0, 1},
                                         empty,
                                         empty,
                                         {0, 0, 0, 1},
                                         {0, 0, 0, 6},
                                         text("Apps"),
                                         empty,
                                         {0, 0, 0, 5},
                                         empty,
                                         {1},
                                         text("!")});

inline const Bytes tap_talk{0, 0, 0, 1};
inline const Bytes tap_turn_on_mic{0, 0, 0, 2, 0, 0, 0, 1};
inline const Bytes press_home{0, 0, 0, 2, 0};
inline const Bytes press_url_field{0, 0, 0, 1, 1, 0, 0, 0, 4, 0, 0, 0, 12};
inline const Bytes keyboard_local_values{1, 0, 0, 0, 3, 0};
inline const Bytes keyboard_facts{1};
// The ready frame, then the eight bytes of the generation after its
// announcement.
inline const Bytes keyboard_state = bytes({{0, 0, 0, 7},  {0, 0, 0, 2},
                                           text("Talk"),  {0, 0, 0, 1},
                                           {1},           absent,
                                           absent,        {0},
                                           {1},           text("Hi"),
                                           absent,        {1},
                                           text("Undo"),  {0, 0, 0, 1},
                                           {1},           text("Replace"),
                                           {1},           {1},
                                           text("Mic"),   {1},
                                           text("On"),    text("1:00"),
                                           text("Off"),   {1},
                                           text("Ready"), {0, 0, 0, 0, 0, 0, 0x0A, 0x0B}});
inline const Bytes frame_not_permitted{0, 0, 0, 14};
inline const RefusedRead press_reads[] = {
    {{0, 0, 0, 3, 0}, "Invalid KeyboardPressSource enum value: 3", refusal::shell_bad_case},
    {{0, 0, 0, 1, 2}, refusal::core_bad_option, refusal::shell_bad_option},
    // The keyboard type fails before the return key is read.
    {{0, 0, 0, 1, 1, 0, 0, 0, 12}, "Invalid IosKeyboardType enum value: 12", refusal::shell_bad_case},
    {{0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 14}, "Invalid IosReturnKeyKind enum value: 14", refusal::shell_bad_case},
};
inline const RefusedRead local_values_left_over{
    {1, 0, 0, 0, 3, 0, 0}, refusal::core_left_over_one, refusal::shell_left_over};

// No origin, then templates.
inline const Bytes pane_selected_templates{0, 0, 0, 2, 0, 1, 0, 0, 0, 4};
inline const Bytes pane_closed{0, 0, 0, 5};
inline const Bytes layout_tabs_shortcuts{0, 0, 0, 2, 0, 0, 0, 3};
// Two case numbers, then the template intent's fields.
inline const Bytes signal_keep_heading{0, 0, 0, 4, 0, 0, 0, 12, 1};
inline const Bytes signal_manage_account{0, 0, 0, 6, 0, 0, 0, 9};
inline const Bytes signal_settings_shown{0, 0, 0, 5, 0, 0, 0, 2};
// No text and no controls: the tag 0 after the label, the note, a zero count.
inline const Bytes scratch_empty = bytes({text("Scratch"), absent, empty, empty});
inline const Bytes scratch_copy =
    bytes({empty, {1}, text("hi"), empty, {0, 0, 0, 1}, text("scratch.copy"), text("Copy"), {0, 0, 0, 1}});
inline const RefusedRead scratch_bad_intent{
    {0, 0, 0, 4}, "Invalid ScratchIntent enum value: 4", refusal::shell_bad_case};

// Every value of the families that both sides check, with its bytes: check
// is called with each neutral value and its bytes, and each side makes,
// writes and reads its own value from them.
inline constexpr auto each_case = [](auto&& check) {
  using namespace neutral;

  // Home and account.
  check(WindowTitles{"", "", "", "", "", "", ""}, titles_empty);
  check(HomeBody{HomeBody::firstWeek{"Week one", HomeFirstWeekLine{HomeFirstWeekLine::notSetUp{"Set up"}}}},
        home_first_week);
  check(HomeBody{HomeBody::figures{{}}}, home_no_figures);
  check(HomeFirstWeekLine{HomeFirstWeekLine::keyed{{TextSegment{TextSegment::key{"fn"}}}}}, first_week_keyed_fn);
  check(HomeChip{HomeChipTone::offline, "Offline"}, chip_offline);
  check(AccountBody{AccountBody::account{AccountAccessBox{""}, std::nullopt}}, account_no_usage);
  check(AccountBody{AccountBody::account{AccountAccessBox{"3 of 5"}, std::nullopt}}, account_3_of_5);
  check(AccountIntent::manageAccount, manage_account);
  check(AccountIntent::signOut, sign_out);
  check(HomeIntent::openSettings, open_settings);

  // The window's chrome.
  check(ChromeInputs{std::nullopt, SettingsPane::shortcuts, false, std::nullopt, std::nullopt, std::nullopt},
        chrome_inputs_unselected);
  check(ChromeInputs{MainPane::dictionary, SettingsPane::general, true, "3", std::nullopt, std::nullopt},
        chrome_inputs_dictionary);
  check(ChromeState{{ChromePane{MainPane::home, "Home", std::nullopt}},
                    MainPane::home,
                    "",
                    "",
                    {ChromeSettingsRow{SettingsPane::apps, "Apps"}},
                    "",
                    ChromePane{MainPane::account, "", "!"}},
        chrome_state);

  // The phone keyboard's screen.
  check(KeyboardTap{KeyboardTap::talk{}}, tap_talk);
  check(KeyboardTap{KeyboardTap::open{KeyboardOpen::turnOnMic}}, tap_turn_on_mic);
  check(KeyboardPress{KeyboardPressSource::home, std::nullopt}, press_home);
  check(KeyboardPress{KeyboardPressSource::keyboard, KeyboardField{IosKeyboardType::url, IosReturnKeyKind::continue_}},
        press_url_field);
  check(KeyboardLocalValues{true, 3, false}, keyboard_local_values);
  check(KeyboardFacts{true}, keyboard_facts);
  check(
      KeyboardState{
          KeyboardFrame{
              KeyboardFrameName::ready,
              KeyboardKey{KeyboardKeyLook::ready, "Talk", KeyboardTap{KeyboardTap::talk{}}, true, std::nullopt},
              std::nullopt, false, KeyboardLine{"Hi", std::nullopt}, KeyboardButton{"Undo", KeyboardButtonAction::undo},
              KeyboardReplace{"Replace", true}, KeyboardLamp{"Mic", KeyboardLampOpen{"On", "1:00", "Off"}}, "Ready"},
          0x0A0B},
      keyboard_state);
  check(KeyboardFrameName::notPermitted, frame_not_permitted);

  // The navigation's panes and signals, and the scratch pad.
  check(PaneEvent{PaneEvent::selected{std::nullopt, MainPane::templates}}, pane_selected_templates);
  check(PaneEvent{PaneEvent::closed{}}, pane_closed);
  check(PaneLayout{PaneLayout::tabs{SettingsPane::shortcuts}}, layout_tabs_shortcuts);
  check(PaneSignal{PaneSignal::templates{TemplatesIntent{TemplatesIntent::keepHeading{1}}}}, signal_keep_heading);
  check(PaneSignal{PaneSignal::home{HomeIntent::shown}}, Bytes{0, 0, 0, 1, 0, 0, 0, 1});
  check(PaneSignal{PaneSignal::account{AccountIntent::manageAccount}}, signal_manage_account);
  check(PaneSignal{PaneSignal::settings{SettingsIntent{SettingsIntent::shown{}}}}, signal_settings_shown);
  check(ScratchState{"Scratch", std::nullopt, "", {}}, scratch_empty);
  check(ScratchState{"", "hi", "", {ScratchControl{"scratch.copy", "Copy", ScratchIntent::copy}}}, scratch_copy);
};

}  // namespace velunor::ffi::value_cases::home_keyboard_navigation
