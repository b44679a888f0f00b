// The fixed lists of setup examples: what each script knows at launch,
// which answers it gives differently, which inputs follow, and which rows
// walk on in the script of the row before.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/features/testing/fixture/document.hpp"
#include "velunor/features/testing/setup/setup_fixture.hpp"
#include "velunor/features/testing/setup/setup_script.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/error_resources.hpp"

namespace velunor::features::setup::catalogue {

namespace {

namespace document = features::fixture;
namespace g = generated;
namespace practice = session::practice;
using audio::microphone::MicrophoneAuthorization;
using client::error::ClientError;
using client::error::IdentityFailure;
using flow::SetupInput;
using K = context::HoldKey;
using SI = g::SetupScreenIntent;
using SignIn = g::SetupSignInIntent;

// What a row uses besides its script: the document and, for the desktop,
// the device-limit refusal built from it.
struct Given {
  const SetupFixture& fixture;
  std::optional<ClientError> device_limit;
};

using Steps = void (*)(Script&, const Given&);

// Where a row's script comes from.
enum class From : std::uint8_t {
  // A fresh script.
  fresh,
  // The previous row's script, walking on.
  continues,
  // A fresh script that starts from the previous row's local values, as
  // the window finds them when it opens again.
  relaunch,
};

struct Case {
  std::string_view id;
  Steps steps = nullptr;
  From from = From::fresh;
};

// The failures that the rows name by what they mean, each chosen so that
// the sign-in step shows the state the row is named for.

// A device check that could not reach the server.
ClientError unreachable() { return document::transport_unavailable(); }
// The server no longer accepts this device's proof: it was removed.
ClientError removed() { return refusal(R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})"); }
ClientError identity(IdentityFailure failure) { return ClientError::identity(failure); }

// Inputs.

void start(Script& script) { script.take({SetupInput::Start{}}); }
void sign_in(Script& script, SignIn intent) { script.intent(state::screen_intent(std::move(intent))); }
void google(Script& script) {
  sign_in(script, {SignIn::browser{g::BrowserRoute{g::BrowserRoute::social{g::BrowserProvider::google}}}});
}
void add_this_device(Script& script) { sign_in(script, {SignIn::addThisDevice{}}); }
void type_address(Script& script, const Given& given) {
  sign_in(script, {SignIn::chooseEmail{}});
  script.intent({SI::address{given.fixture.address}});
}
void send_code(Script& script, const Given& given) {
  type_address(script, given);
  sign_in(script, {SignIn::sendCode{}});
}
void whole_code(Script& script, const Given& given) {
  start(script);
  send_code(script, given);
  script.intent({SI::code{given.fixture.whole_code}});
}
void microphone(Script& script, g::SetupMicrophoneIntent intent) { script.intent(state::screen_intent(intent)); }
void accessibility(Script& script, g::SetupAccessibilityIntent intent) { script.intent(state::screen_intent(intent)); }
void shortcut(Script& script, g::SetupShortcutIntent intent) { script.intent(state::screen_intent(std::move(intent))); }
void choose(Script& script, K key) { shortcut(script, {g::SetupShortcutIntent::choose{key}}); }
void profession(Script& script, g::SetupProfessionIntent intent) {
  script.intent(state::screen_intent(std::move(intent)));
}
void choose_vet(Script& script) {
  profession(script, {g::SetupProfessionIntent::choose{protocol::generated::Profession::vet}});
}
void privacy(Script& script, g::SetupPrivacyIntent intent) { script.intent(state::screen_intent(std::move(intent))); }
void keyboard(Script& script, g::SetupKeyboardIntent intent) { script.intent(state::screen_intent(intent)); }
void registration(Script& script, g::KeyRegistration status) {
  script.intent({SI::registrationChanged{std::move(status)}});
}
// The window comes back from System Settings and checks the permissions
// again.
void recheck(Script& script) { script.take({SetupInput::Activated{}}); }
// The shortcut page's report, for its pending key check.
void key(Script& script, bool held) { script.take({SetupInput::KeyHeld{script.key_generation, held}}); }
// A report of the practice dictation on the done page.
void practice_report(Script& script, practice::PracticeProgress progress) {
  script.take({SetupInput::PracticeProgress{script.practice_generation, std::move(progress)}});
}
void practise(Script& script) {
  script.intent({SI::windowBecameKey{}});
  start(script);
  practice_report(script, {practice::PracticeProgress::Listening{}});
}
void practice_writing(Script& script) {
  practise(script);
  practice_report(script, {practice::PracticeProgress::Writing{}});
}
// Back from System Settings with the keyboard found, missing or unknown.
void keyboard_trip(Script& script, g::KeyboardPresence presence) {
  start(script);
  keyboard(script, g::SetupKeyboardIntent::openSettings);
  script.intent({SI::resigned{}});
  script.intent({SI::keyboardPresence{presence}});
  script.intent({SI::activated{}});
}

// Script adjustments.

void signed_in(Script& script, bool enrolled = true) {
  script.launch.signed_in = true;
  script.launch.enrolled = enrolled;
}
void asking_microphone(Script& script, MicrophoneAuthorization authorization) {
  signed_in(script);
  script.launch.microphone = authorization;
}
void on_profession(Script& script) {
  signed_in(script);
  script.with_profession();
}
// Accessibility access granted already, so the walk passes that step.
void past_accessibility(Script& script) {
  signed_in(script);
  script.launch.trusted = true;
}
void hold_key(Script& script, K key) {
  script.local.hold_key = key;
  script.local.hold_keys = {key};
}
// Everything asked for and answered but the practice on the done page.
void completed(Script& script, K key) {
  past_accessibility(script);
  script.local.privacy_seen = true;
  script.local.setup_completed = true;
  script.local.first_dictation = g::StoredFirstDictation::practised;
  hold_key(script, key);
}
// The key chosen and the practice done; the privacy page not yet seen.
void before_privacy(Script& script) {
  past_accessibility(script);
  script.local.first_dictation = g::StoredFirstDictation::practised;
  hold_key(script, context::default_hold_key());
}
void before_done(Script& script, K key = context::default_hold_key()) {
  before_privacy(script);
  script.local.privacy_seen = true;
  hold_key(script, key);
}
void fn_refused(Script& script) {
  past_accessibility(script);
  script.conflicts = {{context::default_hold_key(), g::KeyConflict::globeChangesInputSource}};
}
// Signed in elsewhere; this device waits for the approval of its own addition.
void adding(Script& script) {
  start(script);
  google(script);
  add_this_device(script);
}

using MI = g::SetupMicrophoneIntent;
using AI = g::SetupAccessibilityIntent;

const std::array<Case, 76> kDesktop{{
    {"welcome", [](Script& s, const Given&) { start(s); }},
    {"welcome-browser-google",
     [](Script& s, const Given&) {
       s.held = held::sign_in;
       start(s);
       google(s);
     }},
    {"welcome-cancelled",
     [](Script& s, const Given&) {
       s.sign_in_failure = IdentityFailure::cancelled;
       start(s);
       google(s);
     }},
    {"welcome-offline",
     [](Script& s, const Given&) {
       s.sign_in_failure = IdentityFailure::offline;
       start(s);
       google(s);
     }},
    {"welcome-hosted-required",
     [](Script& s, const Given&) {
       s.sign_in_failure = IdentityFailure::requiresHostedSignIn;
       start(s);
       google(s);
     }},
    {"welcome-misconfigured",
     [](Script& s, const Given&) {
       s.sign_in_failure = IdentityFailure::misconfigured;
       start(s);
       google(s);
     }},
    {"email-entry",
     [](Script& s, const Given& given) {
       start(s);
       type_address(s, given);
     }},
    {"email-entry-rejected",
     [](Script& s, const Given& given) {
       s.code_request_failure = IdentityFailure::emailRejected;
       start(s);
       send_code(s, given);
     }},
    {"code",
     [](Script& s, const Given& given) {
       start(s);
       send_code(s, given);
       s.intent({SI::code{given.fixture.partial_code}});
     }},
    {"code-incorrect",
     [](Script& s, const Given& given) {
       s.code_failure = IdentityFailure::codeIncorrect;
       whole_code(s, given);
     }},
    {"code-expired",
     [](Script& s, const Given& given) {
       s.code_failure = IdentityFailure::codeExpired;
       whole_code(s, given);
     }},
    {"code-too-many",
     [](Script& s, const Given& given) {
       s.code_failure = IdentityFailure::tooManyAttempts;
       whole_code(s, given);
     }},
    {"code-offline",
     [](Script& s, const Given& given) {
       s.code_failure = IdentityFailure::offline;
       whole_code(s, given);
     }},
    {"enrolling",
     [](Script& s, const Given&) {
       s.held = held::devices;
       start(s);
       google(s);
     }},
    {"enrolling-failed",
     [](Script& s, const Given&) {
       signed_in(s);
       s.approval_answers.emplace_back(std::unexpected(unreachable()));
       start(s);
     }},
    {"signed-out",
     [](Script& s, const Given&) {
       start(s);
       s.intent({SI::requireReauthentication{}});
     }},
    {"profession-reading",
     [](Script& s, const Given&) {
       on_profession(s);
       s.held = held::profession;
       start(s);
     }},
    {"profession",
     [](Script& s, const Given&) {
       on_profession(s);
       start(s);
     }},
    {"profession-chosen",
     [](Script& s, const Given&) {
       on_profession(s);
       start(s);
       choose_vet(s);
     }},
    {"profession-changed-elsewhere",
     [](Script& s, const Given&) {
       on_profession(s);
       start(s);
       choose_vet(s);
       ++s.revision;
       profession(s, {g::SetupProfessionIntent::continue_{}});
     }},
    {"profession-unreachable",
     [](Script& s, const Given&) {
       on_profession(s);
       start(s);
       choose_vet(s);
       s.profession_failure = document::transport_unavailable();
       profession(s, {g::SetupProfessionIntent::continue_{}});
     }},
    {"microphone-ask",
     [](Script& s, const Given&) {
       asking_microphone(s, MicrophoneAuthorization::NotDetermined);
       start(s);
     }},
    {"microphone-requesting",
     [](Script& s, const Given&) {
       asking_microphone(s, MicrophoneAuthorization::NotDetermined);
       s.held = held::microphone;
       start(s);
       microphone(s, MI::allow);
     }},
    {"microphone-granted",
     [](Script& s, const Given&) {
       asking_microphone(s, MicrophoneAuthorization::NotDetermined);
       start(s);
       microphone(s, MI::allow);
     }},
    // The input rows show the same page; the shell draws the microphone
    // rows under it differently.
    {"input-metering-default", nullptr, From::continues},
    {"input-metering-chosen", nullptr, From::continues},
    {"input-metering-silent", nullptr, From::continues},
    {"input-fallback", nullptr, From::continues},
    {"input-no-microphone", nullptr, From::continues},
    {"input-cannot-hear", nullptr, From::continues},
    {"microphone-denied",
     [](Script& s, const Given&) {
       asking_microphone(s, MicrophoneAuthorization::Denied);
       start(s);
     }},
    {"microphone-denied-open-failed",
     [](Script& s, const Given&) {
       asking_microphone(s, MicrophoneAuthorization::Denied);
       s.open_answers = {false};
       start(s);
       microphone(s, MI::openSettings);
     }},
    {"microphone-restricted",
     [](Script& s, const Given&) {
       asking_microphone(s, MicrophoneAuthorization::Restricted);
       start(s);
     }},
    {"accessibility-explain",
     [](Script& s, const Given&) {
       signed_in(s);
       start(s);
     }},
    {"accessibility-explain-open-failed",
     [](Script& s, const Given&) {
       signed_in(s);
       s.open_answers = {false};
       start(s);
       accessibility(s, AI::openSettings);
     }},
    {"accessibility-waiting",
     [](Script& s, const Given&) {
       signed_in(s);
       start(s);
       accessibility(s, AI::openSettings);
     }},
    {"accessibility-waiting-open-failed",
     [](Script& s, const Given&) {
       signed_in(s);
       s.open_answers = {true, false};
       start(s);
       accessibility(s, AI::openSettings);
       accessibility(s, AI::openSettings);
     }},
    {"shortcut",
     [](Script& s, const Given&) {
       past_accessibility(s);
       start(s);
     }},
    {"shortcut-option-space-held",
     [](Script& s, const Given&) {
       past_accessibility(s);
       start(s);
       choose(s, K::optionSpace);
       key(s, true);
     }},
    {"shortcut-fn-refused",
     [](Script& s, const Given&) {
       fn_refused(s);
       start(s);
       choose(s, context::default_hold_key());
     }},
    {"shortcut-option-space-refused",
     [](Script& s, const Given&) {
       past_accessibility(s);
       s.conflicts = {{context::default_hold_key(), g::KeyConflict::globeChangesInputSource},
                      {K::optionSpace, g::KeyConflict::systemShortcut}};
       start(s);
       choose(s, K::optionSpace);
     }},
    {"shortcut-open-failed",
     [](Script& s, const Given&) {
       fn_refused(s);
       s.open_answers = {false};
       start(s);
       choose(s, context::default_hold_key());
       shortcut(s, {g::SetupShortcutIntent::openKeyboardSettings{}});
     }},
    {"done-hotkey-untrusted",
     [](Script& s, const Given&) {
       completed(s, K::rightCommand);
       start(s);
       registration(s, {g::KeyRegistration::untrusted{K::rightCommand}});
     }},
    {"done-hotkey-rejected",
     [](Script& s, const Given&) {
       completed(s, context::default_hold_key());
       start(s);
       registration(
           s, {g::KeyRegistration::rejected{context::default_hold_key(), g::KeyConflict::globeChangesInputSource}});
     }},
    {"done-hotkey-failed",
     [](Script& s, const Given&) {
       completed(s, K::rightCommand);
       start(s);
       registration(s, {g::KeyRegistration::failed{K::rightCommand}});
     }},
    {"privacy",
     [](Script& s, const Given&) {
       before_privacy(s);
       start(s);
     }},
    {"privacy-loading",
     [](Script& s, const Given&) {
       before_privacy(s);
       s.held = held::privacy;
       start(s);
     }},
    {"privacy-unreachable",
     [](Script& s, const Given&) {
       before_privacy(s);
       s.privacy_failure = document::transport_unavailable();
       start(s);
     }},
    {"privacy-no-origin",
     [](Script& s, const Given&) {
       before_privacy(s);
       s.without_origin();
       start(s);
     }},
    {"done",
     [](Script& s, const Given&) {
       before_done(s);
       start(s);
     }},
    {"done-option-space",
     [](Script& s, const Given&) {
       before_done(s, K::optionSpace);
       start(s);
     }},
    {"done-try-listening",
     [](Script& s, const Given&) {
       before_done(s);
       practise(s);
     }},
    {"done-try-done",
     [](Script& s, const Given& given) {
       before_done(s);
       practice_writing(s);
       practice_report(s,
                       practice::PracticeProgress::inserted(
                           given.fixture.practice_words,
                           async::Duration::from_seconds(static_cast<std::uint64_t>(given.fixture.practice_seconds))));
     }},
    {"done-try-offline",
     [](Script& s, const Given&) {
       before_done(s);
       practice_writing(s);
       practice_report(s, practice::PracticeProgress::failed(practice::PracticeFailure::offline));
     }},
    {"done-sign-out-failed",
     [](Script& s, const Given&) {
       before_done(s);
       s.sign_out_failure = identity(IdentityFailure::storage);
       start(s);
       sign_in(s, {SignIn::signOut{}});
     }},
    {"device-limit",
     [](Script& s, const Given& given) {
       signed_in(s, false);
       if (given.device_limit) s.addition_answers.emplace_back(std::unexpected(*given.device_limit));
       start(s);
       add_this_device(s);
     }},
    {"removed-at-launch",
     [](Script& s, const Given&) {
       signed_in(s);
       s.approval_answers.emplace_back(std::unexpected(removed()));
       start(s);
     }},
    {"approval",
     [](Script& s, const Given&) {
       start(s);
       google(s);
     }},
    {"approval-adding",
     [](Script& s, const Given&) {
       s.held = held::addition;
       adding(s);
     }},
    {"approval-no-chip",
     [](Script& s, const Given& given) {
       s.approval_answers.emplace_back(DeviceAddition{DeviceAddition::NeedsApproval{given.fixture.no_chip}});
       start(s);
       google(s);
     }},
    {"approval-device-limit",
     [](Script& s, const Given& given) {
       if (given.device_limit) s.addition_answers.emplace_back(std::unexpected(*given.device_limit));
       adding(s);
     }},
    {"approval-offline",
     [](Script& s, const Given&) {
       s.addition_answers.emplace_back(std::unexpected(identity(IdentityFailure::offline)));
       adding(s);
     }},
    {"approval-expired",
     [](Script& s, const Given&) {
       s.addition_answers.emplace_back(std::unexpected(identity(IdentityFailure::signedOut)));
       adding(s);
     }},
    {"approval-at-launch",
     [](Script& s, const Given& given) {
       signed_in(s, false);
       s.approval_answers.emplace_back(DeviceAddition{DeviceAddition::NeedsApproval{given.fixture.at_launch}});
       start(s);
     }},
    {"journey-1-welcome",
     [](Script& s, const Given&) {
       // Nothing granted yet, so the journey passes every step.
       s.launch.enrolled = true;
       s.launch.microphone = MicrophoneAuthorization::NotDetermined;
       s.intent({SI::windowBecameKey{}});
       start(s);
     }},
    {"journey-2-microphone", [](Script& s, const Given&) { google(s); }, From::continues},
    {"journey-3-accessibility",
     [](Script& s, const Given&) {
       microphone(s, MI::allow);
       microphone(s, MI::continueSetup);
     },
     From::continues},
    {"journey-4-shortcut",
     [](Script& s, const Given&) {
       accessibility(s, AI::openSettings);
       // The user switches Velunor on in System Settings and comes back.
       s.launch.trusted = true;
       recheck(s);
       key(s, true);
     },
     From::continues},
    {"journey-5-privacy",
     [](Script& s, const Given&) {
       key(s, false);
       shortcut(s, {g::SetupShortcutIntent::continueSetup{}});
       privacy(s, {g::SetupPrivacyIntent::setClipboard{true}});
     },
     From::continues},
    {"journey-6-done", [](Script& s, const Given&) { privacy(s, {g::SetupPrivacyIntent::finish{}}); }, From::continues},
    {"journey-7-relaunch",
     [](Script& s, const Given&) {
       past_accessibility(s);
       start(s);
     },
     From::relaunch},
    {"second-mac-1-welcome",
     [](Script& s, const Given&) {
       s.launch.microphone = MicrophoneAuthorization::NotDetermined;
       start(s);
     }},
    {"second-mac-2-approval", [](Script& s, const Given&) { google(s); }, From::continues},
    {"second-mac-3-microphone", [](Script& s, const Given&) { add_this_device(s); }, From::continues},
    {"second-mac-4-accessibility",
     [](Script& s, const Given&) {
       microphone(s, MI::allow);
       microphone(s, MI::continueSetup);
     },
     From::continues},
    {"second-mac-5-done",
     [](Script& s, const Given&) {
       past_accessibility(s);
       s.local.privacy_seen = true;
       hold_key(s, context::default_hold_key());
       start(s);
     }},
}};

// The phone list. Most rows walk exactly as their desktop namesake, on a
// phone script; the keyboard rows are the phone's own.
struct PhoneCase {
  std::string_view id;
  // The desktop row whose steps this row takes, or none for its own.
  std::string_view namesake;
  Steps steps = nullptr;
  From from = From::fresh;
};

const std::array<PhoneCase, 22> kPhone{{
    {"iphone-welcome", "welcome"},
    {"iphone-welcome-misconfigured", "welcome-misconfigured"},
    {"iphone-email-entry", "email-entry"},
    {"iphone-code", "code"},
    {"iphone-code-incorrect", "code-incorrect"},
    {"iphone-code-expired", "code-expired"},
    {"iphone-enrolling", "enrolling"},
    {"iphone-enrolling-failed", "enrolling-failed"},
    {"iphone-approval", "approval"},
    {"iphone-signed-out", "signed-out"},
    {"iphone-profession", "profession"},
    {"iphone-profession-chosen", "profession-chosen"},
    {"iphone-microphone-ask", "microphone-ask"},
    {"iphone-microphone-denied", "microphone-denied"},
    {"iphone-microphone-denied-open-failed", "microphone-denied-open-failed"},
    {"iphone-microphone-restricted", "microphone-restricted"},
    {"iphone-keyboard",
     {},
     [](Script& s, const Given&) {
       signed_in(s);
       start(s);
     }},
    {"iphone-keyboard-open-failed",
     {},
     [](Script& s, const Given&) {
       signed_in(s);
       s.open_answers = {false};
       start(s);
       keyboard(s, g::SetupKeyboardIntent::openSettings);
     }},
    {"iphone-keyboard-not-added",
     {},
     [](Script& s, const Given&) {
       signed_in(s);
       keyboard_trip(s, g::KeyboardPresence::missing);
     }},
    {"iphone-keyboard-cannot-tell",
     {},
     [](Script& s, const Given&) {
       signed_in(s);
       keyboard_trip(s, g::KeyboardPresence::unknown);
     }},
    {"iphone-practice",
     {},
     [](Script& s, const Given&) {
       signed_in(s);
       keyboard_trip(s, g::KeyboardPresence::added);
     }},
    {"iphone-ready",
     {},
     [](Script& s, const Given&) { s.intent({SI::practice{g::SetupPracticeIntent::dictated}}); },
     From::continues},
}};

// The phone rows with their namesakes' steps filled in.
std::vector<Case> phone_cases() {
  std::vector<Case> cases;
  cases.reserve(kPhone.size());
  for (const auto& row : kPhone) {
    Case phone{row.id, row.steps, row.from};
    if (!row.namesake.empty()) {
      const auto namesake = std::ranges::find(kDesktop, row.namesake, &Case::id);
      if (namesake != kDesktop.end()) phone = {row.id, namesake->steps, namesake->from};
    }
    cases.push_back(phone);
  }
  return cases;
}

std::vector<SetupCase> run(std::span<const Case> cases, const Given& given, Script (*fresh)(const SetupFixture&)) {
  std::vector<SetupCase> entries;
  entries.reserve(cases.size());
  std::optional<Script> script;
  for (const auto& row : cases) {
    if (row.from == From::relaunch && script) {
      Script next = fresh(given.fixture);
      next.local = script->local;
      script.emplace(std::move(next));
    } else if (row.from != From::continues || !script) {
      script.emplace(fresh(given.fixture));
    }
    if (row.steps != nullptr) row.steps(*script, given);
    entries.emplace_back(std::string(row.id), script->state());
  }
  return entries;
}

}  // namespace

document::Read<std::vector<SetupCase>> SetupFixture::catalogue() const {
  namespace wire = protocol::generated;
  auto limit = wire::LimitExceeded::make(wire::LimitExceededResource::devices, device_limit, std::nullopt);
  if (!limit) return document::refused();
  const Given given{*this, ClientError::api(wire::ApiError(std::move(*limit)))};
  return run(kDesktop, given, &Script::desktop);
}

std::vector<SetupCase> SetupFixture::iphone_catalogue() const {
  return run(phone_cases(), {*this, std::nullopt}, &Script::phone);
}

}  // namespace velunor::features::setup::catalogue
