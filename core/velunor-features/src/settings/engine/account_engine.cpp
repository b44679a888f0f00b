#include "velunor/features/settings/engine/account_engine.hpp"

#include <utility>

#include "velunor/client/preferences/app_override_input.hpp"
#include "velunor/features/settings/engine/refusal.hpp"
#include "velunor/protocol/views/application.hpp"
#include "velunor/protocol/views/preferences.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::features::settings::engine {

namespace {

namespace generated = protocol::generated;
using client::error::ClientError;
using client::preferences::AppOverrideInput;
using client::preferences::AppOverrideRefusal;
using client::preferences::PreferencesPatch;
using service::ServiceStatus;

using velunor::protocol::Cases;

constexpr std::string_view kUnreachable = "Velunor can't reach your account settings right now.";
constexpr std::string_view kIntentsUnavailable = "These settings aren't available right now.";

bool needs_tones(generated::AppStyle style) {
  return style == generated::AppStyle::friendly || style == generated::AppStyle::concise;
}

EngineMessage refused(AppOverrideRefusal refusal) {
  if (refusal == AppOverrideRefusal::LimitReached) return EngineMessage{EngineMessage::AppLimit{}};
  return EngineMessage{EngineMessage::AppRefused{}};
}

// The application check of an application-setting intent: the identity as
// the server will store it, checked before it is offered.
std::optional<EngineMessage> checked(const generated::PlatformApplication& application) {
  const auto legacy = protocol::views::application::legacy(application);
  if (!legacy) return EngineMessage{EngineMessage::AppRefused{}};
  const auto accepted = AppOverrideInput::check(*legacy);
  if (!accepted) return refused(accepted.error());
  return std::nullopt;
}

bool app_override(const AccountRequest& request) {
  const auto* intent = std::get_if<generated::PlatformPreferenceIntentRequest>(&request);
  if (intent == nullptr) return false;
  const auto& command = intent->command().value();
  return std::holds_alternative<generated::PlatformSetAppOverrideIntent>(command) ||
         std::holds_alternative<generated::PlatformRemoveAppOverrideIntent>(command);
}

}  // namespace

AccountEngine::AccountEngine(bool available, bool platform_identities)
    : state(available ? EngineState{EngineState::Loading{}}
                      : EngineState{EngineState::Failed{ServiceStatus::unsupportedBuild}}),
      available(available),
      platform_identities(available && platform_identities) {}

bool AccountEngine::loaded_or_saving() const noexcept {
  return std::holds_alternative<EngineState::Loaded>(state.value) ||
         std::holds_alternative<EngineState::Saving>(state.value);
}

std::optional<AccountCall> AccountEngine::send(const generated::Preferences& reading, AccountRequest request) {
  state = EngineState{EngineState::Saving{reading, request}};
  generation += 1;
  busy = true;
  current_message.reset();
  return AccountCall{std::move(request), generation};
}

std::optional<AccountCall> AccountEngine::perform(AccountChange change) {
  const auto* loaded = std::get_if<EngineState::Loaded>(&state.value);
  if (loaded == nullptr || !writable || !available) return std::nullopt;
  const generated::Preferences reading = loaded->reading;
  const std::int64_t revision = reading.revision().value();

  PreferencesPatch patch;
  patch.revision = revision;
  const auto* intent = std::get_if<generated::PlatformPreferenceIntent>(&change.value);
  if (intent == nullptr) {
    std::visit(Cases{
                   [&](const AccountChange::Profession& c) { patch.profession = c.value; },
                   [&](const AccountChange::ProfessionWordList& c) { patch.profession_word_list = c.value; },
                   [&](const AccountChange::Context& c) { patch.context_enabled = c.value; },
                   [](const generated::PlatformPreferenceIntent&) {},
               },
               change.value);
    return send(reading, std::move(patch));
  }

  if (!intents || unreachable) return std::nullopt;
  // Whether the intent may go ahead; a refused application check leaves its
  // message.
  const auto admitted = [&](const generated::PlatformApplication& application) {
    auto refused_with = checked(application);
    if (!refused_with) return true;
    current_message = std::move(refused_with);
    return false;
  };
  const bool goes_ahead =
      std::visit(Cases{
                     [](const generated::PlatformPreferenceIntentSetWritingStyleOptionPayload&) { return true; },
                     [&](const generated::PlatformSetDefaultStyleIntent&) { return tones; },
                     [&](const generated::PlatformSetAppOverrideIntent& c) {
                       if (c.style() && needs_tones(*c.style()) && !tones) return false;
                       return admitted(c.application());
                     },
                     [&](const generated::PlatformRemoveAppOverrideIntent& c) { return admitted(c.application()); },
                 },
                 intent->value());
  if (!goes_ahead) return std::nullopt;

  const auto expected = generated::PreferenceRevision::make(revision);
  if (!expected) {
    current_message = EngineMessage{EngineMessage::AppRefused{}};
    return std::nullopt;
  }
  auto request = protocol::views::preferences::from_intent(*expected, *intent);
  if (!request) {
    current_message = EngineMessage{EngineMessage::AppRefused{}};
    return std::nullopt;
  }
  return send(reading, std::move(*request));
}

std::optional<AccountCall> AccountEngine::perform_built(Built built) {
  if (!std::holds_alternative<EngineState::Loaded>(state.value) || !writable || !intents || unreachable) {
    return std::nullopt;
  }
  if (!built) {
    current_message = EngineMessage{EngineMessage::AppRefused{}};
    return std::nullopt;
  }
  return perform(AccountChange{std::move(*built)});
}

std::optional<AccountCall> AccountEngine::start_read(bool by_try_again) {
  if (!available || busy) return std::nullopt;
  generation += 1;
  busy = true;
  state = EngineState{EngineState::Loading{}};
  intents = false;
  writable = false;
  tones = false;
  current_message.reset();
  queued_message.reset();
  try_again_read = by_try_again;
  return AccountCall{PreferencesRead{by_try_again}, generation};
}

std::optional<AccountCall> AccountEngine::try_again() { return start_read(true); }

std::optional<AccountCall> AccountEngine::fresh_read(std::optional<EngineMessage> queued) {
  generation += 1;
  busy = true;
  queued_message = std::move(queued);
  try_again_read = false;
  state = EngineState{EngineState::Loading{}};
  intents = false;
  writable = false;
  tones = false;
  current_message.reset();
  return AccountCall{PreferencesRead{false}, generation};
}

void AccountEngine::read_answered(std::uint64_t answered, ReadResult result) {
  if (answered != generation || !busy) return;
  busy = false;
  if (!result) {
    const ServiceStatus status = ServiceStatus::of(result.error());
    if (status == ServiceStatus::signInRequired) {
      unreachable = false;
      choice_generation += 1;
    }
    state = EngineState{EngineState::Failed{status}};
    return;
  }
  state = EngineState{EngineState::Loaded{std::move(result->preferences)}};
  intents = result->intents;
  writable = result->writable;
  tones = result->tones;
  if (platform_identities) {
    // Only a try-again read that finds the account writable clears it.
    unreachable = unreachable && !(try_again_read && writable);
  } else {
    unreachable = unreachable && !try_again_read && result->intents;
  }
  current_message =
      unreachable ? std::optional(EngineMessage{EngineMessage::Status{ServiceStatus::unreachable}}) : queued_message;
}

std::optional<AccountCall> AccountEngine::write_answered(std::uint64_t answered, WriteResult result) {
  if (answered != generation || !busy) return std::nullopt;
  busy = false;
  const auto* saving = std::get_if<EngineState::Saving>(&state.value);
  if (saving == nullptr) return std::nullopt;
  if (result) {
    state = EngineState{EngineState::Loaded{std::move(*result)}};
    return std::nullopt;
  }
  const ClientError& failure = result.error();
  if (failure.is<ClientError::Indeterminate>()) return fresh_read(std::nullopt);
  if (changed_elsewhere(failure)) return fresh_read(EngineMessage{EngineMessage::ChangedElsewhere{}});
  const bool intent = std::holds_alternative<generated::PlatformPreferenceIntentRequest>(saving->pending);
  if (failure.is<ClientError::ProtocolViolation>() && intent) {
    unreachable = true;
    return fresh_read(std::nullopt);
  }
  generated::Preferences reading = saving->reading;
  if (app_override(saving->pending)) {
    if (const auto refusal_kind = refusal(failure)) {
      state = EngineState{EngineState::Loaded{std::move(reading)}};
      current_message = refused(*refusal_kind);
      return std::nullopt;
    }
  }
  const ServiceStatus status = ServiceStatus::of(failure);
  if (status == ServiceStatus::signInRequired) {
    intents = false;
    tones = false;
    unreachable = false;
    choice_generation += 1;
    state = EngineState{EngineState::Failed{status}};
    current_message.reset();
    return std::nullopt;
  }
  state = EngineState{EngineState::Loaded{std::move(reading)}};
  current_message = EngineMessage{EngineMessage::Status{status}};
  return std::nullopt;
}

std::optional<std::string> AccountEngine::message(bool phone) const {
  if (loaded_or_saving() && !writable) return std::string(kReadOnlySentence);
  if (current_message) return current_message->sentence(phone);
  if (const auto* failed = std::get_if<EngineState::Failed>(&state.value)) return status_message(failed->status, phone);
  return std::nullopt;
}

std::optional<std::string> AccountEngine::intent_message(bool phone) const {
  if (loaded_or_saving() && unreachable) return std::string(kUnreachable);
  if (current_message) return current_message->sentence(phone);
  // A failed read stops these controls as it stops every other section's,
  // and its retry is shown under this sentence: without it the person would
  // see neither the failure nor the way to try again.
  if (const auto* failed = std::get_if<EngineState::Failed>(&state.value)) return status_message(failed->status, phone);
  if (loaded_or_saving() && !intents) return std::string(kIntentsUnavailable);
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const EngineState& state) {
  std::visit(
      Cases{
          [&](const EngineState::Loading&) { out << "Loading"; },
          [&](const EngineState::Loaded& s) { out << "Loaded(revision " << s.reading.revision().value() << ")"; },
          [&](const EngineState::Saving& s) {
            out << "Saving(revision " << s.reading.revision().value() << ", " << AccountCall{s.pending, 0} << ")";
          },
          [&](const EngineState::Failed& s) { out << "Failed(" << s.status << ")"; },
      },
      state.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const AccountEngine& engine) {
  out << "AccountEngine { state: " << engine.state << ", generation: " << engine.generation
      << ", choice_generation: " << engine.choice_generation << ", busy: " << engine.busy
      << ", intents: " << engine.intents << ", writable: " << engine.writable << ", tones: " << engine.tones
      << ", unreachable: " << engine.unreachable << ", message: ";
  if (engine.current_message) {
    out << *engine.current_message;
  } else {
    out << "none";
  }
  return out << " }";
}

}  // namespace velunor::features::settings::engine
