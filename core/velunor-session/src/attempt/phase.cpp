#include "velunor/session/attempt/phase.hpp"

#include <array>
#include <string_view>

#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"

#include "velunor/protocol/cases.hpp"

namespace velunor::session {

bool DictationTerminal::signed_out() const noexcept {
  if (const auto* cancel = std::get_if<DictationCancel>(&value)) return *cancel == DictationCancel::SignedOut;
  if (const auto* failure = std::get_if<DictationFailure>(&value)) {
    return std::holds_alternative<DictationFailure::SignedOut>(failure->value);
  }
  return false;
}

Redacted Redacted::of(const std::optional<std::u16string>& text) {
  if (!text) return Redacted{};
  return Redacted{protocol::text::scalar_count(protocol::text::utf8_from_utf16(*text))};
}

DictationPhase DictationPhase::ended(DictationAttemptId attempt, const DictationTerminal& terminal) {
  return std::visit(protocol::Cases{
                        [&](const DictationRefusal& refusal) {
                          return DictationPhase{Refused{attempt, refusal}};
                        },
                        [&](const protocol::generated::SessionOutcome& outcome) {
                          return DictationPhase{Completed{attempt, outcome}};
                        },
                        [&](DictationCancel cancel) {
                          return DictationPhase{Cancelled{attempt, cancel}};
                        },
                        [&](const DictationFailure& failure) {
                          return DictationPhase{Failed{attempt, failure}};
                        },
                    },
                    terminal.value);
}

std::ostream& operator<<(std::ostream& out, DictationAttemptId id) {
  return out << "DictationAttemptId { value: " << id.value << " }";
}

std::ostream& operator<<(std::ostream& out, DictationCancel cancel) {
  static constexpr std::array<std::string_view, 6> names = {"User",  "HoldCancelled",   "SignedOut",
                                                            "Sleep", "SessionResigned", "Terminated"};
  return out << names.at(static_cast<std::size_t>(cancel));
}

std::ostream& operator<<(std::ostream& out, ReplacementRefusal refusal) {
  static constexpr std::array<std::string_view, 5> names = {"NoSelection", "Unsupported", "Unreadable", "TooLarge",
                                                            "Changed"};
  return out << names.at(static_cast<std::size_t>(refusal));
}

std::ostream& operator<<(std::ostream& out, DictationAccessLimit) { return out << "fairUse"; }

std::ostream& operator<<(std::ostream& out, const DictationMicrophoneFailure& failure) {
  std::visit(protocol::Cases{
                 [&](const DictationMicrophoneFailure::Input& input) {
                   out << "Input(" << audio::microphone::debug_form(input.failure) << ")";
                 },
                 [&](const DictationMicrophoneFailure::UnsupportedFormat&) { out << "UnsupportedFormat"; },
                 [&](const DictationMicrophoneFailure::Stalled&) { out << "Stalled"; },
             },
             failure.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const DictationServiceRefusal& refusal) {
  std::visit(protocol::Cases{
                 [&](const DictationServiceRefusal::Session& session) { out << "Session(" << session.code << ")"; },
                 [&](const DictationServiceRefusal::Upgrade& upgrade) {
                   out << "Upgrade { status: " << upgrade.status << " }";
                 },
                 [&](const DictationServiceRefusal::Api& api) { out << "Api(" << api.code << ")"; },
             },
             refusal.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const DictationFailure& failure) {
  std::visit(protocol::Cases{
                 [&](const DictationFailure::Offline&) { out << "Offline"; },
                 [&](const DictationMicrophoneFailure& microphone) { out << "Microphone(" << microphone << ")"; },
                 [&](const DictationFailure::NotPermitted&) { out << "NotPermitted"; },
                 [&](const DictationFailure::SignedOut&) { out << "SignedOut"; },
                 [&](const DictationFailure::UpdateRequired&) { out << "UpdateRequired"; },
                 [&](const DictationFailure::TooLong&) { out << "TooLong"; },
                 [&](const DictationServiceRefusal& service) { out << "Service(" << service << ")"; },
                 [&](DictationAccessLimit limit) { out << "AccessLimit(" << limit << ")"; },
                 [&](const DictationFailure::OutcomeUnknown&) { out << "OutcomeUnknown"; },
                 [&](const DictationFailure::Internal&) { out << "Internal"; },
             },
             failure.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const DictationRefusal& refusal) {
  std::visit(protocol::Cases{
                 [&](const DictationRefusal::MicrophoneBlocked& blocked) {
                   out << "MicrophoneBlocked(" << audio::microphone::debug_form(blocked.status) << ")";
                 },
                 [&](const DictationRefusal::NoInput& no_input) {
                   out << "NoInput(" << audio::microphone::debug_form(no_input.failure) << ")";
                 },
                 [&](const target::TargetRefusal& target) { out << "Target(" << target << ")"; },
                 [&](const DictationRefusal::ApplicationOff&) { out << "ApplicationOff"; },
                 [&](const DictationRefusal::OutsidePractice&) { out << "OutsidePractice"; },
                 [&](ReplacementRefusal replacement) { out << "Replacement(" << replacement << ")"; },
             },
             refusal.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const DictationTerminal& terminal) {
  std::visit(protocol::Cases{
                 [&](const DictationRefusal& refusal) { out << "Refused(" << refusal << ")"; },
                 [&](const protocol::generated::SessionOutcome& outcome) { out << "Completed(" << outcome << ")"; },
                 [&](DictationCancel cancel) { out << "Cancelled(" << cancel << ")"; },
                 [&](const DictationFailure& failure) { out << "Failed(" << failure << ")"; },
             },
             terminal.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const Redacted& redacted) {
  if (!redacted.count) return out << "None";
  return out << "<" << *redacted.count << " units>";
}

std::ostream& operator<<(std::ostream& out, const DictationPhase& phase) {
  using P = DictationPhase;
  std::visit(
      protocol::Cases{
          [&](const P::Idle& idle) { out << "Idle { armed: " << (idle.armed ? "true" : "false") << " }"; },
          [&](const P::Refused& refused) { out << "Refused(" << refused.attempt << ", " << refused.refusal << ")"; },
          [&](const P::Listening& listening) {
            out << "Listening { attempt: " << listening.attempt << ", partial: " << Redacted::of(listening.partial)
                << " }";
          },
          [&](const P::Writing& writing) {
            out << "Writing { attempt: " << writing.attempt << ", final_text: " << Redacted::of(writing.final_text)
                << " }";
          },
          [&](const P::Previewing& previewing) {
            out << "Previewing { attempt: " << previewing.attempt
                << ", replacement: " << Redacted::of(previewing.replacement) << " }";
          },
          [&](const P::Executing& executing) { out << "Executing(" << executing.attempt << ")"; },
          [&](const P::Completed& completed) {
            out << "Completed(" << completed.attempt << ", " << completed.outcome << ")";
          },
          [&](const P::Cancelled& cancelled) {
            out << "Cancelled(" << cancelled.attempt << ", " << cancelled.cancel << ")";
          },
          [&](const P::Failed& failed) { out << "Failed(" << failed.attempt << ", " << failed.failure << ")"; },
      },
      phase.value);
  return out;
}

}  // namespace velunor::session
