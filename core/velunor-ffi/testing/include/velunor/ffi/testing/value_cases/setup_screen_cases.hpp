#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/generated/setup_screen.hpp"

// The setup window's pages, intents and port values.
namespace velunor::ffi::value_cases::setup_screen {

// A primary control "Go", enabled, neither busy nor waiting.
inline Bytes control(std::string_view id, const Bytes& intent) {
  return bytes({text(id), text("Go"), {0, 0, 0, 1}, intent, {1, 0, 0}});
}

inline const Bytes practice_dictated{0, 0, 0, 0x0A, 0, 0, 0, 1};
inline const Bytes address_empty{0, 0, 0, 0x0C, 0, 0, 0, 0};
inline const Bytes submit_address{0, 0, 0, 0x0D};
inline const Bytes sign_in_with_apple{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2};
inline const Bytes sign_in_hosted{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
inline const Bytes choose_fn{0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 1};
inline const Bytes continue_setup{0, 0, 0, 5, 0, 0, 0, 4};
inline const Bytes set_clipboard_on{0, 0, 0, 7, 0, 0, 0, 2, 1};
inline const Bytes profession_continue{0, 0, 0, 2, 0, 0, 0, 2};
inline const Bytes keyboard_presence_unknown{0, 0, 0, 11, 0, 0, 0, 3};
inline const Bytes registration_failed_f3{0, 0, 0, 25, 0, 0, 0, 7, 0, 0, 0, 15};

// Reads of an intent that fail.
inline const RefusedRead intent_reads[] = {
    {{0, 0, 0, 0x0A, 0, 0, 0, 2}, "Invalid SetupPracticeIntent enum value: 2", refusal::shell_bad_case},
    {{0, 0, 0, 7, 0, 0, 0, 6}, "Invalid SetupPrivacyIntent enum value: 6", refusal::shell_bad_case},
    // The shell reads a Boolean byte other than 0 as true.
    {{0, 0, 0, 7, 0, 0, 0, 1, 2}, refusal::core_bad_bool, "read"},
    {{0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0x21}, "Invalid HoldKey enum value: 33", refusal::shell_bad_case},
    {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3},
     "Invalid BrowserProvider enum value: 3",
     refusal::shell_bad_case},
    {{0, 0, 0, 26}, "Invalid SetupScreenIntent enum value: 26", refusal::shell_bad_case},
    {{0, 0, 0, 1, 0, 0, 0, 17}, "Invalid SetupSignInIntent enum value: 17", refusal::shell_bad_case},
};

// The port values. Nothing set: no key, no keys, no first dictation, six
// flags off.
inline const Bytes local_values_unset = bytes({absent, empty, absent, {0, 0, 0, 0, 0, 0}});
inline const Bytes local_values_f1_skipped =
    bytes({{1, 0, 0, 0, 0x0D}, {0, 0, 0, 1, 0, 0, 0, 0x0D}, {1, 0, 0, 0, 2}, {1, 0, 0, 0, 0, 1}});
inline const Bytes clipboard_consent_on{0, 0, 0, 5, 1};
inline const Bytes setup_completed{0, 0, 0, 4};
inline const Bytes keyboard_trip_off{0, 0, 0, 8, 0};
inline const Bytes signal_open_mail{0, 0, 0, 9};
inline const Bytes this_device_mac = bytes({text("Mac"), absent, absent});
inline const Bytes browser_google{0, 0, 0, 2, 0, 0, 0, 1};

inline const RefusedRead signal_reads[] = {
    {{0, 0, 0, 1, 0}, refusal::core_left_over_one, refusal::shell_left_over},
    {{0, 0, 0, 10}, "Invalid SetupSignal enum value: 10", refusal::shell_bad_case},
};
inline const RefusedRead local_change_bad_first_dictation{
    {0, 0, 0, 2, 0, 0, 0, 3}, "Invalid StoredFirstDictation enum value: 3", refusal::shell_bad_case};
inline const RefusedRead this_device_bad_option{bytes({text("Mac"), {2}}), refusal::core_bad_option,
                                                refusal::shell_bad_option};

// The pages' parts.
inline const Bytes page_blank{0, 0, 0, 1};
inline const Bytes code_field = bytes({text("Code"), empty, {0, 0, 0, 6}, {1}});
// An empty shortcut page, without a recording and with one.
inline const Bytes shortcut_page_head = bytes({empty, empty, empty, absent, absent, absent, empty, {0}, absent});
inline const Bytes shortcut_page = bytes({shortcut_page_head, absent});
inline const Bytes shortcut_page_recording = bytes({shortcut_page_head, {1, 1, 2, 3, 4, 5, 6, 7, 8}});
// A privacy switch carries both intents whole.
inline const Bytes context_toggle =
    bytes({text("ctx"), text("Context"), empty, {1, 1, 0}, {0, 0, 0, 7, 0, 0, 0, 1, 1}, {0, 0, 0, 7, 0, 0, 0, 1, 0}});
inline const Bytes progress_2_of_5 = bytes({{0, 0, 0, 2, 0, 0, 0, 5}, text("Step 2 of 5")});

// A whole done page: its heading, body, one permission line, one card, the
// key cap "fn", a listening practice, a hotkey notice with its retry control
// and one start control.
inline const Bytes done_state = bytes({{0, 0, 0, 8},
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
                                       control("retry", {0, 0, 0, 8, 0, 0, 0, 5}),
                                       absent,
                                       empty,
                                       {0, 0, 0, 1},
                                       control("start", {0, 0, 0, 8, 0, 0, 0, 1}),
                                       absent});

// Every value of the family that both sides check, with its bytes: check
// is called with each neutral value and its bytes, and each side makes,
// writes and reads its own value from them.
inline constexpr auto each_case = [](auto&& check) {
  using namespace neutral;
  const auto go = [](const std::string& id, SetupScreenIntent intent) {
    return SetupScreenControl{id, "Go", ControlRole{ControlRole::primary{}}, std::move(intent), true, false, false};
  };

  // The intents.
  check(SetupScreenIntent{SetupScreenIntent::practice{SetupPracticeIntent::dictated}}, practice_dictated);
  check(SetupScreenIntent{SetupScreenIntent::address{""}}, address_empty);
  check(SetupScreenIntent{SetupScreenIntent::submitAddress{}}, submit_address);
  check(SetupScreenIntent{SetupScreenIntent::signIn{
            SetupSignInIntent{SetupSignInIntent::browser{BrowserRoute{BrowserRoute::social{BrowserProvider::apple}}}}}},
        sign_in_with_apple);
  check(SetupScreenIntent{SetupScreenIntent::signIn{
            SetupSignInIntent{SetupSignInIntent::browser{BrowserRoute{BrowserRoute::hosted{}}}}}},
        sign_in_hosted);
  check(SetupScreenIntent{SetupScreenIntent::shortcut{SetupShortcutIntent{SetupShortcutIntent::choose{HoldKey::fn}}}},
        choose_fn);
  check(SetupScreenIntent{SetupScreenIntent::shortcut{SetupShortcutIntent{SetupShortcutIntent::continueSetup{}}}},
        continue_setup);
  check(SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setClipboard{true}}}},
        set_clipboard_on);
  check(SetupScreenIntent{SetupScreenIntent::profession{SetupProfessionIntent{SetupProfessionIntent::continue_{}}}},
        profession_continue);
  check(SetupScreenIntent{SetupScreenIntent::keyboardPresence{KeyboardPresence::unknown}}, keyboard_presence_unknown);
  check(
      SetupScreenIntent{SetupScreenIntent::registrationChanged{KeyRegistration{KeyRegistration::failed{HoldKey::f3}}}},
      registration_failed_f3);

  // The port values.
  check(SetupLocalValues{std::nullopt, {}, std::nullopt, false, false, false, false, false, false}, local_values_unset);
  check(
      SetupLocalValues{
          HoldKey::f1, {HoldKey::f1}, StoredFirstDictation::skipped, true, false, false, false, false, true},
      local_values_f1_skipped);
  check(SetupLocalChange{SetupLocalChange::clipboardConsent{true}}, clipboard_consent_on);
  check(SetupLocalChange{SetupLocalChange::setupCompleted{}}, setup_completed);
  check(SetupLocalChange{SetupLocalChange::keyboardTrip{false}}, keyboard_trip_off);
  check(SetupSignal::openMail, signal_open_mail);
  check(ThisDevice{"Mac", std::nullopt, std::nullopt}, this_device_mac);
  check(BrowserRoute{BrowserRoute::social{BrowserProvider::google}}, browser_google);

  // The pages and their parts.
  check(SetupPage{SetupPage::blank{}}, page_blank);
  check(CodeField{"Code", "", 6, true}, code_field);
  ShortcutPage page{"", "", {}, std::nullopt, std::nullopt, std::nullopt, "", false, std::nullopt, std::nullopt};
  check(page, shortcut_page);
  page.recording = 0x0102030405060708;
  check(page, shortcut_page_recording);
  check(
      SetupScreenToggle{
          "ctx", "Context", "", true, true, false,
          SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setContext{true}}}},
          SetupScreenIntent{SetupScreenIntent::privacy{SetupPrivacyIntent{SetupPrivacyIntent::setContext{false}}}}},
      context_toggle);
  check(SetupProgress{2, 5, "Step 2 of 5"}, progress_2_of_5);

  // A whole done page.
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
                        go("retry", SetupScreenIntent{SetupScreenIntent::done{SetupDoneIntent::retryHotkey}})},
      std::nullopt,
      {},
      {go("start", SetupScreenIntent{SetupScreenIntent::done{SetupDoneIntent::startUsing}})}};
  check(SetupScreenState{SetupPage{SetupPage::done{done}}, std::nullopt}, done_state);
};

}  // namespace velunor::ffi::value_cases::setup_screen
