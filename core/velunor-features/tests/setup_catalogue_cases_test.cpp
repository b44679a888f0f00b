// The fixed lists of setup examples: their ids in order for any accepted
// document, the rows that walk on in one script, the pages the examples are
// named for, and the one fact that refuses the desktop list.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalogue_documents.hpp"
#include "setup_fixture.hpp"
#include "velunor/features/testing/setup/setup_fixture.hpp"
#include "velunor/features/testing/setup/setup_script.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::setup::catalogue_cases_test {

namespace documents = features::testing::catalogue_documents;
namespace g = generated;
using catalogue::Script;
using catalogue::SetupCase;
using catalogue::SetupFixture;
using g::SetupPage;
using g::SetupSignInScreen;

std::string realistic() { return documents::read("setup.json"); }

std::string replaced(std::string_view from, std::string_view to) { return documents::replaced(realistic(), from, to); }

// Nothing typed: the realistic document with an empty address and an empty
// partial code.
std::string typed_nothing() {
  return documents::replaced(replaced(R"("address": "robin.marsh@example.org")", R"("address": "")"),
                             R"("partialCode": "4817")", R"("partialCode": "")");
}

SetupFixture parsed(const std::string& text) {
  auto document = SetupFixture::parse(text);
  EXPECT_TRUE(document) << text;
  return document.value_or(SetupFixture{});
}

std::vector<SetupCase> desktop(const SetupFixture& document) {
  auto entries = document.catalogue();
  EXPECT_TRUE(entries);
  return entries.value_or(std::vector<SetupCase>{});
}

std::vector<std::string> ids(const std::vector<SetupCase>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.first);
  return out;
}

const g::SetupScreenState& entry(const std::vector<SetupCase>& entries, std::string_view id) {
  static const g::SetupScreenState none{};
  const auto at = std::ranges::find(entries, id, &SetupCase::first);
  EXPECT_NE(at, entries.end()) << id;
  return at == entries.end() ? none : at->second;
}

template <class PageCase>
auto page(const g::SetupScreenState& state) {
  const auto* p = std::get_if<PageCase>(&state.page.value);
  EXPECT_TRUE(p) << "page case " << state.page.value.index();
  return p ? p->page : decltype(p->page){};
}

const std::vector<std::string> kDesktopIds{"welcome",
                                           "welcome-browser-google",
                                           "welcome-cancelled",
                                           "welcome-offline",
                                           "welcome-hosted-required",
                                           "welcome-misconfigured",
                                           "email-entry",
                                           "email-entry-rejected",
                                           "code",
                                           "code-incorrect",
                                           "code-expired",
                                           "code-too-many",
                                           "code-offline",
                                           "enrolling",
                                           "enrolling-failed",
                                           "signed-out",
                                           "profession-reading",
                                           "profession",
                                           "profession-chosen",
                                           "profession-changed-elsewhere",
                                           "profession-unreachable",
                                           "microphone-ask",
                                           "microphone-requesting",
                                           "microphone-granted",
                                           "input-metering-default",
                                           "input-metering-chosen",
                                           "input-metering-silent",
                                           "input-fallback",
                                           "input-no-microphone",
                                           "input-cannot-hear",
                                           "microphone-denied",
                                           "microphone-denied-open-failed",
                                           "microphone-restricted",
                                           "accessibility-explain",
                                           "accessibility-explain-open-failed",
                                           "accessibility-waiting",
                                           "accessibility-waiting-open-failed",
                                           "shortcut",
                                           "shortcut-option-space-held",
                                           "shortcut-fn-refused",
                                           "shortcut-option-space-refused",
                                           "shortcut-open-failed",
                                           "done-hotkey-untrusted",
                                           "done-hotkey-rejected",
                                           "done-hotkey-failed",
                                           "privacy",
                                           "privacy-loading",
                                           "privacy-unreachable",
                                           "privacy-no-origin",
                                           "done",
                                           "done-option-space",
                                           "done-try-listening",
                                           "done-try-done",
                                           "done-try-offline",
                                           "done-sign-out-failed",
                                           "device-limit",
                                           "removed-at-launch",
                                           "approval",
                                           "approval-adding",
                                           "approval-no-chip",
                                           "approval-device-limit",
                                           "approval-offline",
                                           "approval-expired",
                                           "approval-at-launch",
                                           "journey-1-welcome",
                                           "journey-2-microphone",
                                           "journey-3-accessibility",
                                           "journey-4-shortcut",
                                           "journey-5-privacy",
                                           "journey-6-done",
                                           "journey-7-relaunch",
                                           "second-mac-1-welcome",
                                           "second-mac-2-approval",
                                           "second-mac-3-microphone",
                                           "second-mac-4-accessibility",
                                           "second-mac-5-done"};

const std::vector<std::string> kPhoneIds{"iphone-welcome",
                                         "iphone-welcome-misconfigured",
                                         "iphone-email-entry",
                                         "iphone-code",
                                         "iphone-code-incorrect",
                                         "iphone-code-expired",
                                         "iphone-enrolling",
                                         "iphone-enrolling-failed",
                                         "iphone-approval",
                                         "iphone-signed-out",
                                         "iphone-profession",
                                         "iphone-profession-chosen",
                                         "iphone-microphone-ask",
                                         "iphone-microphone-denied",
                                         "iphone-microphone-denied-open-failed",
                                         "iphone-microphone-restricted",
                                         "iphone-keyboard",
                                         "iphone-keyboard-open-failed",
                                         "iphone-keyboard-not-added",
                                         "iphone-keyboard-cannot-tell",
                                         "iphone-practice",
                                         "iphone-ready"};

TEST(SetupCatalogueCases, ListsEveryIdInOrderWhateverTheDocumentHolds) {
  const std::vector<std::pair<std::string, std::string>> texts{
      {"the realistic document", realistic()},
      {"an empty address and an empty partial code", typed_nothing()},
      {"this device without chip or system",
       replaced(R"("chip": "M3 Pro", "system": "Version 15.2")", R"("chip": null, "system": null)")},
      {"a practice of nothing", replaced(R"({"words": 42, "seconds": 18})", R"({"words": 0, "seconds": 0})")},
      {"the largest practice",
       replaced(R"({"words": 42, "seconds": 18})", R"({"words": 4294967295, "seconds": 1000000})")},
  };
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    const SetupFixture document = parsed(text);
    const auto entries = desktop(document);
    const auto phone = document.iphone_catalogue();
    EXPECT_EQ(ids(entries), kDesktopIds);
    EXPECT_EQ(ids(phone), kPhoneIds);
    // Every example walked somewhere: none is left on the blank page.
    for (const auto* list : {&entries, &phone}) {
      for (const auto& [id, state] : *list) EXPECT_NE(state.page.value.index(), fixture::kBlank) << id;
    }
  }
}

// What the document gives is typed as it is, an empty text included; with
// no address there is nowhere to send a code, so the code rows stay on the
// address page.
TEST(SetupCatalogueCases, TypesTheDocumentsTextsEvenWhenEmpty) {
  struct Case {
    const char* name;
    std::string text;
    SetupSignInScreen code_row;
  };
  for (const auto& c :
       {Case{"the realistic document", realistic(), SetupSignInScreen::code},
        Case{"an empty partial code", replaced(R"("partialCode": "4817")", R"("partialCode": "")"),
             SetupSignInScreen::code},
        Case{"an empty address", replaced(R"("address": "robin.marsh@example.org")", R"("address": "")"),
             SetupSignInScreen::emailEntry}}) {
    SCOPED_TRACE(c.name);
    const SetupFixture document = parsed(c.text);
    const auto entries = desktop(document);
    const auto phone = document.iphone_catalogue();
    for (const auto* state : {&entry(entries, "email-entry"), &entry(phone, "iphone-email-entry")}) {
      const auto typed = page<SetupPage::signIn>(*state);
      EXPECT_EQ(typed.screen, SetupSignInScreen::emailEntry);
      ASSERT_TRUE(typed.address);
      EXPECT_EQ(typed.address->text, document.address);
    }
    for (const auto* state : {&entry(entries, "code"), &entry(phone, "iphone-code")}) {
      const auto typed = page<SetupPage::signIn>(*state);
      EXPECT_EQ(typed.screen, c.code_row);
      if (c.code_row != SetupSignInScreen::code) continue;
      ASSERT_TRUE(typed.code);
      EXPECT_EQ(typed.code->digits, document.partial_code);
    }
  }
}

TEST(SetupCatalogueCases, TheInputEntriesShowTheGrantedMicrophone) {
  const auto entries = desktop(parsed(realistic()));
  const auto& granted = entry(entries, "microphone-granted");
  EXPECT_EQ(page<SetupPage::microphone>(granted).screen, g::SetupMicrophoneScreen::granted);
  int inputs = 0;
  for (const auto& [id, state] : entries) {
    if (!id.starts_with("input-")) continue;
    ++inputs;
    EXPECT_EQ(state, granted) << id;
  }
  EXPECT_EQ(inputs, 6);
}

// The journeys feed each row's inputs to the script of the row before: on a
// fresh script, most of these inputs would not even be offered.
TEST(SetupCatalogueCases, TheJourneysWalkOnInOneScript) {
  const auto entries = desktop(parsed(realistic()));
  using fixture::kAccessibility, fixture::kDone, fixture::kMicrophone, fixture::kPrivacy, fixture::kShortcut,
      fixture::kSignIn;
  const std::vector<std::pair<std::string, std::size_t>> walk{
      {"journey-1-welcome", kSignIn},
      {"journey-2-microphone", kMicrophone},
      {"journey-3-accessibility", kAccessibility},
      {"journey-4-shortcut", kShortcut},
      {"journey-5-privacy", kPrivacy},
      {"journey-6-done", kDone},
      {"second-mac-1-welcome", kSignIn},
      {"second-mac-2-approval", kSignIn},
      {"second-mac-3-microphone", kMicrophone},
      {"second-mac-4-accessibility", kAccessibility},
      {"second-mac-5-done", kDone},
  };
  for (const auto& [id, index] : walk) EXPECT_EQ(entry(entries, id).page.value.index(), index) << id;
  EXPECT_EQ(page<SetupPage::signIn>(entry(entries, "second-mac-2-approval")).screen, SetupSignInScreen::approval);
  EXPECT_TRUE(page<SetupPage::shortcut>(entry(entries, "journey-4-shortcut")).held);
  // The clipboard was switched on in the journey's own privacy row.
  const auto privacy = page<SetupPage::privacy>(entry(entries, "journey-5-privacy"));
  const auto clipboard = std::ranges::find(privacy.toggles, "setup.privacy.clipboard", &g::SetupScreenToggle::id);
  ASSERT_NE(clipboard, privacy.toggles.end());
  EXPECT_TRUE(clipboard->on);
  // The voice's facts are Settings -> Privacy's, in the same order.
  EXPECT_EQ(privacy.facts,
            (std::vector<std::string>{protocol::copy::privacy_audio_where(), protocol::copy::privacy_audio_kept(),
                                      protocol::copy::privacy_kept_readers()}));
}

TEST(SetupCatalogueCases, TheRelaunchStartsFromWhatTheJourneyStored) {
  const SetupFixture document = parsed(realistic());
  const auto entries = desktop(document);
  const auto relaunch = [&](const g::SetupLocalValues& local) {
    Script script = Script::desktop(document);
    script.launch = {true, true, true, audio::microphone::MicrophoneAuthorization::Authorized};
    script.local = local;
    script.take({flow::SetupInput::Start{}});
    return script.state();
  };
  g::SetupLocalValues stored{};
  stored.hold_key = context::HoldKey::fn;
  stored.hold_keys = {context::HoldKey::fn};
  stored.privacy_seen = true;
  stored.setup_completed = true;
  stored.clipboard_consent = true;
  EXPECT_EQ(entry(entries, "journey-7-relaunch"), relaunch(stored));
  // Without what the journey stored, the window would open on another page.
  EXPECT_NE(entry(entries, "journey-7-relaunch"), relaunch(g::SetupLocalValues{}));
}

// A named page's check, run on its entry.
struct Shows {
  std::string id;
  std::function<void(const g::SetupScreenState&, const SetupFixture&)> check;
};

void expect_shows(const std::vector<SetupCase>& entries, const SetupFixture& document,
                  const std::vector<Shows>& shows) {
  for (const auto& [id, check] : shows) {
    SCOPED_TRACE(id);
    check(entry(entries, id), document);
  }
}

// A sign-in page on this screen with a notice, or without one.
Shows sign_in(std::string id, SetupSignInScreen screen, bool notice) {
  return {std::move(id), [screen, notice](const g::SetupScreenState& state, const SetupFixture&) {
            const auto shown = page<SetupPage::signIn>(state);
            EXPECT_EQ(shown.screen, screen);
            EXPECT_EQ(shown.notice.has_value(), notice);
          }};
}

// The page waits on this control's answer.
void expect_busy(const std::vector<g::SetupScreenControl>& controls, std::string_view id) {
  const auto at = std::ranges::find(controls, id, &g::SetupScreenControl::id);
  ASSERT_NE(at, controls.end()) << id;
  EXPECT_TRUE(at->busy) << id;
}

TEST(SetupCatalogueCases, TheSignInExamplesShowWhatTheyAreNamedFor) {
  using S = SetupSignInScreen;
  const SetupFixture document = parsed(realistic());
  const std::vector<Shows> shows{
      {"welcome-browser-google",
       [](const g::SetupScreenState& state, const SetupFixture&) {
         const auto shown = page<SetupPage::signIn>(state);
         EXPECT_EQ(shown.screen, S::welcome);
         expect_busy(shown.controls, "setup.signIn.google");
       }},
      sign_in("welcome", S::welcome, false),
      sign_in("welcome-cancelled", S::welcome, true),
      sign_in("welcome-offline", S::welcome, true),
      sign_in("welcome-hosted-required", S::welcome, true),
      sign_in("welcome-misconfigured", S::welcome, true),
      sign_in("email-entry-rejected", S::emailEntry, true),
      sign_in("code-incorrect", S::code, true),
      sign_in("code-expired", S::code, true),
      sign_in("code-too-many", S::code, true),
      sign_in("code-offline", S::code, true),
      sign_in("enrolling-failed", S::enrolling, true),
      sign_in("signed-out", S::signedOut, false),
      sign_in("removed-at-launch", S::signedOut, false),
      sign_in("approval-offline", S::approval, true),
      sign_in("approval-expired", S::signedOut, false),
      {"enrolling",
       [](const g::SetupScreenState& state, const SetupFixture&) {
         const auto shown = page<SetupPage::signIn>(state);
         EXPECT_EQ(shown.screen, S::enrolling);
         EXPECT_TRUE(shown.spinner);
       }},
      {"approval-adding",
       [](const g::SetupScreenState& state, const SetupFixture&) {
         const auto shown = page<SetupPage::signIn>(state);
         EXPECT_EQ(shown.screen, S::approval);
         expect_busy(shown.controls, "setup.signIn.addThisMac");
       }},
  };
  expect_shows(desktop(document), document, shows);
}

TEST(SetupCatalogueCases, TheApprovalsNameTheDeviceTheyAreFor) {
  const SetupFixture document = parsed(realistic());
  const auto entries = desktop(document);
  const std::vector<std::pair<std::string, std::string>> named{
      {"approval", document.this_device.name},
      {"approval-no-chip", document.no_chip.name},
      {"approval-at-launch", document.at_launch.name},
  };
  for (const auto& [id, name] : named) {
    const auto shown = page<SetupPage::signIn>(entry(entries, id));
    EXPECT_EQ(shown.screen, SetupSignInScreen::approval) << id;
    EXPECT_TRUE(shown.body.starts_with(name)) << id << ": " << shown.body;
  }
  // The device without a chip is named without one.
  EXPECT_EQ(
      page<SetupPage::signIn>(entry(entries, "approval-no-chip")).body.find(document.this_device.chip.value_or("")),
      std::string::npos);
  for (const auto* id : {"device-limit", "approval-device-limit"}) {
    const auto shown = page<SetupPage::signIn>(entry(entries, id));
    EXPECT_EQ(shown.screen, SetupSignInScreen::approval) << id;
    ASSERT_TRUE(shown.notice) << id;
    EXPECT_NE(shown.notice->message.find(std::to_string(document.device_limit)), std::string::npos) << id;
  }
}

TEST(SetupCatalogueCases, TheStepExamplesShowWhatTheyAreNamedFor) {
  using M = g::SetupMicrophoneScreen;
  using A = g::SetupAccessibilityScreen;
  using P = g::FirstDictationPhase;
  using State = const g::SetupScreenState&;
  using Doc = const SetupFixture&;
  const auto microphone = [](std::string id, M screen, bool notice) {
    return Shows{std::move(id), [screen, notice](State state, Doc) {
                   const auto shown = page<SetupPage::microphone>(state);
                   EXPECT_EQ(shown.screen, screen);
                   EXPECT_EQ(shown.notice.has_value(), notice);
                 }};
  };
  const auto accessibility = [](std::string id, A screen, bool notice) {
    return Shows{std::move(id), [screen, notice](State state, Doc) {
                   const auto shown = page<SetupPage::accessibility>(state);
                   EXPECT_EQ(shown.screen, screen);
                   EXPECT_EQ(shown.notice.has_value(), notice);
                 }};
  };
  const auto practice = [](std::string id, P phase, bool notice) {
    return Shows{std::move(id), [phase, notice](State state, Doc) {
                   const auto shown = page<SetupPage::done>(state);
                   ASSERT_TRUE(shown.practice);
                   EXPECT_EQ(shown.practice->phase, phase);
                   EXPECT_EQ(shown.practice->notice.has_value(), notice);
                 }};
  };
  const std::vector<Shows> shows{
      {"profession-reading",
       [](State state, Doc) {
         EXPECT_EQ(page<SetupPage::profession>(state).screen, g::SetupProfessionScreen::reading);
       }},
      {"profession-changed-elsewhere",
       [](State state, Doc) { EXPECT_TRUE(page<SetupPage::profession>(state).notice); }},
      {"profession-unreachable", [](State state, Doc) { EXPECT_TRUE(page<SetupPage::profession>(state).notice); }},
      microphone("microphone-ask", M::ask, false),
      {"microphone-requesting",
       [](State state, Doc) {
         const auto shown = page<SetupPage::microphone>(state);
         EXPECT_EQ(shown.screen, M::ask);
         expect_busy(shown.controls, "setup.microphone.allow");
       }},
      microphone("microphone-denied", M::denied, false),
      microphone("microphone-denied-open-failed", M::denied, true),
      microphone("microphone-restricted", M::restricted, false),
      accessibility("accessibility-explain", A::explain, false),
      accessibility("accessibility-explain-open-failed", A::explain, true),
      accessibility("accessibility-waiting", A::waiting, false),
      accessibility("accessibility-waiting-open-failed", A::waiting, true),
      {"shortcut-option-space-held", [](State state, Doc) { EXPECT_TRUE(page<SetupPage::shortcut>(state).held); }},
      {"shortcut-fn-refused", [](State state, Doc) { EXPECT_TRUE(page<SetupPage::shortcut>(state).refusal); }},
      {"shortcut-option-space-refused",
       [](State state, Doc) { EXPECT_TRUE(page<SetupPage::shortcut>(state).refusal); }},
      {"shortcut-open-failed", [](State state, Doc) { EXPECT_TRUE(page<SetupPage::shortcut>(state).open_failed); }},
      {"done-hotkey-untrusted", [](State state, Doc) { EXPECT_TRUE(page<SetupPage::done>(state).hotkey_notice); }},
      {"done-hotkey-rejected", [](State state, Doc) { EXPECT_TRUE(page<SetupPage::done>(state).hotkey_notice); }},
      {"done-hotkey-failed", [](State state, Doc) { EXPECT_TRUE(page<SetupPage::done>(state).hotkey_notice); }},
      {"privacy-loading",
       [](State state, Doc) {
         const auto shown = page<SetupPage::privacy>(state);
         const auto context = std::ranges::find(shown.toggles, "setup.privacy.context", &g::SetupScreenToggle::id);
         ASSERT_NE(context, shown.toggles.end());
         EXPECT_TRUE(context->busy);
       }},
      {"privacy-unreachable", [](State state, Doc) { EXPECT_TRUE(page<SetupPage::privacy>(state).notice); }},
      {"privacy-no-origin",
       [](State state, Doc) {
         const auto shown = page<SetupPage::privacy>(state);
         EXPECT_FALSE(shown.notice);
         EXPECT_EQ(std::ranges::find(shown.toggles, "setup.privacy.context", &g::SetupScreenToggle::id),
                   shown.toggles.end());
       }},
      practice("done", P::ready, false),
      practice("done-try-listening", P::listening, false),
      practice("done-try-done", P::done, false),
      practice("done-try-offline", P::ready, true),
      {"done-try-done",
       [](State state, Doc document) {
         const auto status = page<SetupPage::done>(state).practice.value_or(g::DonePractice{}).status.value_or("");
         EXPECT_NE(status.find(std::to_string(document.practice_words)), std::string::npos) << status;
         EXPECT_NE(status.find(std::to_string(document.practice_seconds)), std::string::npos) << status;
       }},
      {"done-sign-out-failed", [](State state, Doc) { EXPECT_TRUE(page<SetupPage::done>(state).sign_in_notice); }},
  };
  const SetupFixture document = parsed(realistic());
  const auto entries = desktop(document);
  expect_shows(entries, document, shows);
  EXPECT_NE(page<SetupPage::done>(entry(entries, "done-option-space")).key_caps,
            page<SetupPage::done>(entry(entries, "done")).key_caps);
}

TEST(SetupCatalogueCases, ThePhoneExamplesShowWhatTheyAreNamedFor) {
  using State = const g::SetupScreenState&;
  using Doc = const SetupFixture&;
  const auto keyboard_notice = [](State state) {
    return page<SetupPage::keyboard>(state).notice.value_or(g::SetupScreenNotice{}).message;
  };
  const SetupFixture document = parsed(realistic());
  const auto entries = document.iphone_catalogue();
  const std::vector<Shows> shows{
      {"iphone-keyboard", [&](State state, Doc) { EXPECT_EQ(keyboard_notice(state), ""); }},
      {"iphone-keyboard-open-failed", [&](State state, Doc) { EXPECT_NE(keyboard_notice(state), ""); }},
      {"iphone-keyboard-not-added", [&](State state, Doc) { EXPECT_NE(keyboard_notice(state), ""); }},
      {"iphone-keyboard-cannot-tell", [&](State state, Doc) { EXPECT_NE(keyboard_notice(state), ""); }},
      {"iphone-practice", [](State state, Doc) { EXPECT_EQ(state.page.value.index(), fixture::kPractice); }},
      {"iphone-ready", [](State state, Doc) { EXPECT_EQ(state.page.value.index(), fixture::kDone); }},
      {"iphone-approval",
       [](State state, Doc given) {
         const auto shown = page<SetupPage::signIn>(state);
         EXPECT_EQ(shown.screen, SetupSignInScreen::approval);
         ASSERT_TRUE(shown.device);
         EXPECT_EQ(shown.device->name, given.this_phone.name);
       }},
      sign_in("iphone-welcome-misconfigured", SetupSignInScreen::welcome, true),
      sign_in("iphone-code-incorrect", SetupSignInScreen::code, true),
      sign_in("iphone-enrolling-failed", SetupSignInScreen::enrolling, true),
      sign_in("iphone-signed-out", SetupSignInScreen::signedOut, false),
  };
  expect_shows(entries, document, shows);
  // A missing keyboard and one that cannot be told are told apart.
  EXPECT_NE(keyboard_notice(entry(entries, "iphone-keyboard-not-added")),
            keyboard_notice(entry(entries, "iphone-keyboard-cannot-tell")));
}

TEST(SetupCatalogueCases, ADeviceLimitTheServerCouldNotSendRefusesOnlyTheDesktopList) {
  for (const auto* limit : {"0", "-1", "9007199254740992"}) {
    SCOPED_TRACE(limit);
    const SetupFixture document = parsed(replaced(R"("deviceLimit": 5)", std::string(R"("deviceLimit": )") + limit));
    EXPECT_FALSE(document.catalogue());
    EXPECT_EQ(ids(document.iphone_catalogue()), kPhoneIds);
  }
  EXPECT_EQ(ids(desktop(parsed(replaced(R"("deviceLimit": 5)", R"("deviceLimit": 1)")))), kDesktopIds);
}

}  // namespace velunor::features::setup::catalogue_cases_test
