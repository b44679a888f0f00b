// The free functions behind the shell's chrome, called through their
// exported entries with buffers as the shell hands them over.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "values/value_tables.hpp"
#include "velunor/features/chrome/window_chrome.hpp"
#include "velunor/features/menu_bar/state.hpp"
#include "velunor/features/navigation/signals.hpp"
#include "velunor/ffi/generated/audio_values_converters.hpp"
#include "velunor/ffi/generated/bar_and_menu_converters.hpp"
#include "velunor/ffi/generated/dictation_phase_converters.hpp"
#include "velunor/ffi/generated/home_and_account_converters.hpp"
#include "velunor/ffi/generated/navigation_converters.hpp"
#include "velunor/ffi/generated/settings_ports_converters.hpp"
#include "velunor/ffi/generated/window_chrome_converters.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::ffi::chrome_functions {
namespace {

using namespace features::generated;
using audio::microphone::MicrophoneAuthorization;
using session::DictationPhase;
using testing::bytes;
using testing::Bytes;
using testing::lift;
using testing::lowered;
using testing::received;
using testing::shell_buffer;
using testing::text;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;

CoreCallStatus fresh() { return CoreCallStatus{0, CoreBuffer{0, 0, nullptr}}; }

// The answer's bytes after a call that must succeed.
Bytes answer(const std::function<CoreBuffer(CoreCallStatus*)>& call) {
  CoreCallStatus status = fresh();
  const CoreBuffer out = call(&status);
  EXPECT_EQ(status.code, 0);
  return received(out);
}

CoreBuffer buffer_of(const auto& value) { return shell_buffer(lowered(value)); }

TEST(ChromeFunctions, TheMenuBarActivityOfEachPhase) {
  const session::DictationAttemptId attempt{3};
  const struct {
    DictationPhase phase;
    MenuBarActivity activity;
  } rows[] = {
      {{DictationPhase::Idle{false}}, MenuBarActivity::idle},
      {{DictationPhase::Listening{attempt, u"so far"}}, MenuBarActivity::listening},
      {{DictationPhase::Writing{attempt, std::nullopt}}, MenuBarActivity::writing},
      {{DictationPhase::Previewing{attempt, u"instead"}}, MenuBarActivity::writing},
      {{DictationPhase::Executing{attempt}}, MenuBarActivity::writing},
      {{DictationPhase::Refused{attempt,
                                {session::DictationRefusal::MicrophoneBlocked{MicrophoneAuthorization::Denied}}}},
       MenuBarActivity::idle},
      {{DictationPhase::Cancelled{attempt, session::DictationCancel::User}}, MenuBarActivity::idle},
  };
  for (const auto& row : rows) {
    const Bytes out =
        answer([&](CoreCallStatus* s) { return velunor_ffi_fn_func_menu_bar_activity(buffer_of(row.phase), s); });
    EXPECT_EQ(lift<MenuBarActivity>(out), row.activity);
  }
}

TEST(ChromeFunctions, NeutralInputsOfAReadyKeyGiveAReadyMenu) {
  const KeyRegistration registration{KeyRegistration::registered{HoldKey::rightOption}};
  const Bytes inputs = answer([&](CoreCallStatus* s) {
    return velunor_ffi_fn_func_menu_bar_inputs(buffer_of(registration), 1, 1,
                                               buffer_of(MicrophoneAuthorization::Authorized), s);
  });
  MenuBarInputs expected{};
  expected.registration = registration;
  expected.activity = MenuBarActivity::idle;
  expected.setup_completed = true;
  expected.dictation_available = true;
  expected.microphone = MicrophoneAuthorization::Authorized;
  EXPECT_EQ(lift<MenuBarInputs>(inputs), expected);

  const Bytes state =
      answer([&](CoreCallStatus* s) { return velunor_ffi_fn_func_menu_bar_state(shell_buffer(inputs), s); });
  const auto menu = lift<MenuBarState>(state);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->status, (MenuBarStatus{MenuBarStatus::ready{HoldKey::rightOption}}));
  EXPECT_EQ(*menu, features::menu_bar::state::state(expected));
  for (const auto& item : menu->items) {
    EXPECT_NE(item.id, "menu.copyLastDictation");
    EXPECT_NE(item.id, "menu.whatYouSaid");
  }

  const auto allows = [&](const MenuIntent& intent) {
    CoreCallStatus status = fresh();
    const std::int8_t answer = velunor_ffi_fn_func_menu_bar_allows(shell_buffer(state), buffer_of(intent), &status);
    EXPECT_EQ(status.code, 0);
    return answer;
  };
  EXPECT_EQ(allows(MenuIntent{MenuIntent::pause{}}), 1);
  EXPECT_EQ(allows(MenuIntent{MenuIntent::resume{}}), 0);
}

TEST(ChromeFunctions, PaneSignalsChromeTitlesAboutAndPhoneWords) {
  // Selected from no pane to settings, beside the sidebar.
  const Bytes event = bytes({{0, 0, 0, 2}, {0}, {1, 0, 0, 0, 6}});
  const Bytes sidebar{0, 0, 0, 1};
  const auto signals = features::navigation::signals(PaneEvent{PaneEvent::selected{std::nullopt, MainPane::settings}},
                                                     PaneLayout{PaneLayout::sidebar{}}, true);
  ASSERT_EQ(signals.size(), 2u);
  EXPECT_EQ(answer([&](CoreCallStatus* s) {
              return velunor_ffi_fn_func_pane_signals(shell_buffer(event), shell_buffer(sidebar), 1, s);
            }),
            bytes({{0, 0, 0, 2}, lowered(signals[0]), lowered(signals[1])}));

  // Snippets chosen while they are not offered, with an address.
  const Bytes inputs = bytes({{1, 0, 0, 0, 3}, {0, 0, 0, 1}, {0}, {1}, text("4"), {0}, {1}, text("a@b.co")});
  const ChromeInputs chrome{MainPane::snippets, SettingsPane::general, false, "4", std::nullopt, "a@b.co"};
  EXPECT_EQ(answer([&](CoreCallStatus* s) { return velunor_ffi_fn_func_chrome_state(shell_buffer(inputs), s); }),
            lowered(features::chrome::state(chrome)));

  EXPECT_EQ(answer([](CoreCallStatus* s) { return velunor_ffi_fn_func_window_titles(s); }),
            lowered(features::chrome::titles()));
  EXPECT_EQ(answer([](CoreCallStatus* s) {
              return velunor_ffi_fn_func_about_lines(shell_buffer(testing::text_bytes("1.2")),
                                                     shell_buffer(testing::text_bytes("40")), s);
            }),
            bytes({text("Velunor"), text("Version 1.2 (40)"), text("Speaks protocol 1")}));
  EXPECT_EQ(answer([](CoreCallStatus* s) { return velunor_ffi_fn_func_phone_shell_words(s); }),
            bytes({text(protocol::copy::home_phone_could_not_start()), text("Words"), text("Snippets"),
                   text(protocol::copy::home_phone_copied())}));
}

TEST(ChromeFunctions, AnArgumentThatCannotBeReadIsNamedAndNothingIsComputed) {
  const Bytes bad_case{0, 0, 0, 99};
  const Bytes registration = lowered(KeyRegistration{KeyRegistration::noKey{}});
  const Bytes microphone = lowered(MicrophoneAuthorization::Denied);
  const Bytes state = lowered(features::menu_bar::state::state(MenuBarInputs{}));
  const Bytes sidebar{0, 0, 0, 1};
  const Bytes resigned{0, 0, 0, 4};
  struct Row {
    std::string argument;
    std::function<CoreBuffer(CoreCallStatus*)> call;
  };
  const std::vector<Row> rows{
      {"inputs", [&](CoreCallStatus* s) { return velunor_ffi_fn_func_menu_bar_state(shell_buffer(bad_case), s); }},
      {"inputs", [&](CoreCallStatus* s) { return velunor_ffi_fn_func_chrome_state(shell_buffer(bad_case), s); }},
      {"state",
       [&](CoreCallStatus* s) {
         velunor_ffi_fn_func_menu_bar_allows(shell_buffer(bad_case),
                                             shell_buffer(lowered(MenuIntent{MenuIntent::quit{}})), s);
         return CoreBuffer{0, 0, nullptr};
       }},
      {"intent",
       [&](CoreCallStatus* s) {
         // One past the last case.
         velunor_ffi_fn_func_menu_bar_allows(shell_buffer(state), shell_buffer({0, 0, 0, 22}), s);
         return CoreBuffer{0, 0, nullptr};
       }},
      {"registration",
       [&](CoreCallStatus* s) {
         return velunor_ffi_fn_func_menu_bar_inputs(shell_buffer(bad_case), 1, 1, shell_buffer(microphone), s);
       }},
      {"setup_completed",
       [&](CoreCallStatus* s) {
         return velunor_ffi_fn_func_menu_bar_inputs(shell_buffer(registration), 2, 1, shell_buffer(microphone), s);
       }},
      {"dictation_available",
       [&](CoreCallStatus* s) {
         return velunor_ffi_fn_func_menu_bar_inputs(shell_buffer(registration), 0, -1, shell_buffer(microphone), s);
       }},
      {"microphone",
       [&](CoreCallStatus* s) {
         return velunor_ffi_fn_func_menu_bar_inputs(shell_buffer(registration), 0, 0, shell_buffer(bad_case), s);
       }},
      {"phase", [&](CoreCallStatus* s) { return velunor_ffi_fn_func_menu_bar_activity(shell_buffer(bad_case), s); }},
      {"event",
       [&](CoreCallStatus* s) {
         return velunor_ffi_fn_func_pane_signals(shell_buffer(bad_case), shell_buffer(sidebar), 1, s);
       }},
      {"layout",
       [&](CoreCallStatus* s) {
         return velunor_ffi_fn_func_pane_signals(shell_buffer(resigned), shell_buffer(bad_case), 1, s);
       }},
      {"snippets_offered",
       [&](CoreCallStatus* s) {
         return velunor_ffi_fn_func_pane_signals(shell_buffer(resigned), shell_buffer(sidebar), 5, s);
       }},
  };
  for (const auto& row : rows) {
    CoreCallStatus status = fresh();
    const CoreBuffer out = row.call(&status);
    EXPECT_EQ(out.data, nullptr) << row.argument;
    EXPECT_EQ(status.code, 2) << row.argument;
    const Bytes message = received(status.error_buf);
    const std::string prefix = "Failed to convert arg '" + row.argument + "':\n";
    const std::string said(message.begin(), message.end());
    EXPECT_EQ(said.substr(0, prefix.size()), prefix);
    if (row.argument == "intent") {
      EXPECT_EQ(said, prefix + "Invalid MenuIntent enum value: 22");
    }
  }
}

}  // namespace
}  // namespace velunor::ffi::chrome_functions
