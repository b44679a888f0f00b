#include "velunor/features/testing/setup/setup_script.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/protocol/generated/api_error.hpp"

namespace velunor::features::setup::catalogue {

namespace {

namespace document = features::fixture;
using effect::SetupEffect;
using flow::SetupInput;

template <class Case>
bool is(const SetupEffect& effect) {
  return std::holds_alternative<Case>(effect.value);
}

flow::SetupFacts facts(bool phone) {
  flow::SetupFacts f;
  f.phone = phone;
  f.privacy_link = true;
  f.account_link = true;
  f.terms_link = true;
  f.has_device_gate = true;
  f.has_context_port = true;
  f.has_practice_port = true;
  return f;
}

// What the server says when a save expected a revision it no longer holds.
client::error::ClientError changed_elsewhere() { return refusal(R"({"_tag":"Conflict","reason":"revisionMismatch"})"); }

void apply(generated::SetupLocalValues& local, const generated::SetupLocalChange& change) {
  using C = generated::SetupLocalChange;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::holdKey>) {
          local.hold_key = c.key;
          if (std::ranges::find(local.hold_keys, c.key) == local.hold_keys.end()) local.hold_keys.push_back(c.key);
        } else if constexpr (std::is_same_v<T, C::firstDictation>) {
          local.first_dictation = c.value;
        } else if constexpr (std::is_same_v<T, C::privacySeen>) {
          local.privacy_seen = true;
        } else if constexpr (std::is_same_v<T, C::setupCompleted>) {
          local.setup_completed = true;
        } else if constexpr (std::is_same_v<T, C::clipboardConsent>) {
          local.clipboard_consent = c.on;
        } else if constexpr (std::is_same_v<T, C::reliabilityDiagnostics>) {
          local.reliability_diagnostics = c.on;
        } else if constexpr (std::is_same_v<T, C::keyboardStepPassed>) {
          local.keyboard_step_passed = true;
        } else {
          static_assert(std::is_same_v<T, C::keyboardTrip>, "every local change is applied");
          local.keyboard_trip = c.on;
        }
      },
      change.value);
}

}  // namespace

client::error::ClientError refusal(std::string_view body) {
  const auto value = document::scan(body);
  auto decoded = document::decoded<protocol::generated::ApiError>(value.value());
  return client::error::ClientError::api(std::move(decoded).value());
}

namespace held {
bool sign_in(const SetupEffect& effect) { return is<SetupEffect::BrowserSignIn>(effect); }
bool devices(const SetupEffect& effect) { return is<SetupEffect::CheckDevice>(effect); }
bool addition(const SetupEffect& effect) { return is<SetupEffect::ApproveDevice>(effect); }
bool microphone(const SetupEffect& effect) { return is<SetupEffect::RequestMicrophone>(effect); }
bool privacy(const SetupEffect& effect) { return is<SetupEffect::ReadContext>(effect); }
bool profession(const SetupEffect& effect) { return is<SetupEffect::ReadProfession>(effect); }
}  // namespace held

Script::Script(flow::SetupFacts setup_facts, generated::ThisDevice device, std::u16string device_id,
               std::int64_t preferences_revision)
    : revision(preferences_revision),
      facts_(setup_facts),
      model_(setup_facts),
      device_(std::move(device)),
      device_id_(std::move(device_id)) {}

Script Script::desktop(const SetupFixture& fixture) {
  return Script(facts(false), fixture.this_device, fixture.device_id, fixture.context_revision);
}

Script Script::phone(const SetupFixture& fixture) {
  return Script(facts(true), fixture.this_phone, fixture.device_id, fixture.context_revision);
}

void Script::with_profession() {
  facts_.has_profession_port = true;
  model_ = flow::SetupModel(facts_);
}

void Script::without_origin() {
  facts_.has_context_port = false;
  facts_.has_profession_port = false;
  model_ = flow::SetupModel(facts_);
}

flow::SetupReadings Script::readings() const {
  return {local, conflicts, launch.trusted ? ports::AccessibilityTrust::trusted : ports::AccessibilityTrust::untrusted,
          launch.microphone};
}

bool Script::next_open() {
  if (open_answers.empty()) return true;
  const bool opened = open_answers.front();
  open_answers.pop_front();
  return opened;
}

void Script::take(SetupInput input) {
  for (const auto& effect : model_.reduce(std::move(input))) {
    if (held && held(effect)) continue;
    answer(effect);
  }
}

void Script::answer(const SetupEffect& effect) {
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        using E = SetupEffect;
        if constexpr (std::is_same_v<T, E::Read>) {
          take({SetupInput::Read{e.purpose, e.key, e.argument, readings(), e.generation}});
        } else if constexpr (std::is_same_v<T, E::CheckIdentity>) {
          take({SetupInput::IdentityChecked{e.generation, true, true, launch.signed_in}});
        } else if constexpr (std::is_same_v<T, E::BrowserSignIn>) {
          take({SetupInput::SignedIn{e.generation, sign_in_failure, e.route}});
        } else if constexpr (std::is_same_v<T, E::StartEmailCode>) {
          ++code_requests;
          SetupInput::CodeSent sent{e.generation, email::EmailAttempt{"request-" + std::to_string(code_requests)},
                                    e.displayed};
          if (code_request_failure) sent.answer = std::unexpected(*code_request_failure);
          take({std::move(sent)});
        } else if constexpr (std::is_same_v<T, E::VerifyEmailCode>) {
          take({SetupInput::SignedIn{e.generation, code_failure, std::nullopt}});
        } else if constexpr (std::is_same_v<T, E::ResendEmailCode>) {
          take({SetupInput::CodeResent{e.generation, std::nullopt}});
        } else if constexpr (std::is_same_v<T, E::SignOut>) {
          // A failure answers one sign-out; the next succeeds.
          auto failure = std::exchange(sign_out_failure, std::nullopt);
          take({SetupInput::SignedOut{e.generation, std::move(failure)}});
        } else if constexpr (std::is_same_v<T, E::CheckDevice>) {
          DeviceCheckAnswer checked = launch.enrolled ? DeviceAddition{DeviceAddition::Enrolled{}}
                                                      : DeviceAddition{DeviceAddition::NeedsApproval{device_}};
          if (!approval_answers.empty()) {
            checked = std::move(approval_answers.front());
            approval_answers.pop_front();
          }
          take({SetupInput::DeviceChecked{e.generation, std::move(checked)}});
        } else if constexpr (std::is_same_v<T, E::ApproveDevice>) {
          DeviceApprovalAnswer added = DeviceApproval{std::nullopt, device_id_};
          if (!addition_answers.empty()) {
            added = std::move(addition_answers.front());
            addition_answers.pop_front();
          }
          take({SetupInput::DeviceApproved{e.generation, std::move(added)}});
        } else if constexpr (std::is_same_v<T, E::WriteLocal>) {
          apply(local, e.change);
        } else if constexpr (std::is_same_v<T, E::RequestMicrophone>) {
          launch.microphone = audio::microphone::MicrophoneAuthorization::Authorized;
          take({SetupInput::MicrophoneAnswered{e.generation, launch.microphone}});
        } else if constexpr (std::is_same_v<T, E::OpenMicrophoneSettings>) {
          take({SetupInput::MicrophoneSettingsOpened{e.generation, next_open()}});
        } else if constexpr (std::is_same_v<T, E::RequestTrust>) {
          take({SetupInput::AccessibilitySettingsOpened{e.generation, next_open()}});
        } else if constexpr (std::is_same_v<T, E::OpenShortcutSettings>) {
          take({SetupInput::ShortcutSettingsOpened{e.generation, next_open()}});
        } else if constexpr (std::is_same_v<T, E::OpenKeyboardSettings>) {
          take({SetupInput::KeyboardSettingsOpened{e.generation, next_open()}});
        } else if constexpr (std::is_same_v<T, E::ReadContext>) {
          privacy::ContextAnswer read = settings::readings::ContextReading{revision, context_enabled, true};
          if (privacy_failure) read = std::unexpected(*privacy_failure);
          take({SetupInput::ContextRead{e.generation, e.changed_elsewhere, std::move(read)}});
        } else if constexpr (std::is_same_v<T, E::WriteContext>) {
          take({SetupInput::ContextWritten{e.generation, e.previous,
                                           settings::readings::ContextReading{e.revision + 1, e.value, true}}});
        } else if constexpr (std::is_same_v<T, E::ReadProfession>) {
          take({SetupInput::ProfessionRead{e.generation,
                                           settings::readings::ProfessionReading{revision, profession, true}}});
        } else if constexpr (std::is_same_v<T, E::WriteProfession>) {
          profession::ProfessionAnswer saved = std::unexpected(changed_elsewhere());
          if (auto failure = std::exchange(profession_failure, std::nullopt)) {
            saved = std::unexpected(std::move(*failure));
          } else if (e.revision == revision) {
            profession = e.profession;
            ++revision;
            saved = settings::readings::ProfessionReading{revision, profession, true};
          }
          take({SetupInput::ProfessionWritten{e.generation, e.profession, std::move(saved)}});
        } else if constexpr (std::is_same_v<T, E::StartPractice>) {
          practice_generation = e.generation;
        } else if constexpr (std::is_same_v<T, E::StartKeys>) {
          key_generation = e.generation;
        } else {
          // Sounds, window signals, links, timers and the shell's own
          // switches reach nothing whose answer a later page needs.
          static_assert(std::is_same_v<T, E::OpenPrivacyNotice> || std::is_same_v<T, E::OpenTerms> ||
                            std::is_same_v<T, E::OpenManageAccount> || std::is_same_v<T, E::AdoptAccount> ||
                            std::is_same_v<T, E::HotkeySession> || std::is_same_v<T, E::PauseHotkey> ||
                            std::is_same_v<T, E::RefreshHotkey> || std::is_same_v<T, E::RetryHotkey> ||
                            std::is_same_v<T, E::SendRowsIntent> || std::is_same_v<T, E::ObserveActivations> ||
                            std::is_same_v<T, E::SelectKey> || std::is_same_v<T, E::StopKeys> ||
                            std::is_same_v<T, E::OpenRecording> || std::is_same_v<T, E::CloseRecording> ||
                            std::is_same_v<T, E::StopPractice> || std::is_same_v<T, E::ProfessionDeadline> ||
                            std::is_same_v<T, E::ReliabilityChanged> || std::is_same_v<T, E::Signal>,
                        "every effect is answered or dropped on purpose");
        }
      },
      effect.value);
}

}  // namespace velunor::features::setup::catalogue
