#include "velunor/session/session/hold.hpp"

#include <sstream>
#include <variant>

#include "velunor/protocol/text/utf16.hpp"

namespace velunor::session {

using client::error::ClientError;
using target::ContextGap;
using target::TargetRefusal;
using target::TargetRefusalCause;
using target::UnknownSecureReason;

namespace hold {

namespace {

TargetRefusal unknown_refusal(UnknownSecureReason reason, std::optional<std::string> application_name) {
  return TargetRefusal{TargetRefusalCause::unknown(reason), std::move(application_name), {}, std::nullopt};
}

// The refusal a recheck's verdict gives: a field found secure stays secure,
// one found not secure has changed its shape since it was admitted.
TargetRefusal from_verdict(const target::SecureVerdict& verdict, std::optional<std::string> application_name) {
  if (const auto* evidence = std::get_if<target::SecureEvidence>(&verdict.value)) {
    return TargetRefusal{TargetRefusalCause::secure(*evidence), std::move(application_name), {}, std::nullopt};
  }
  if (const auto* reason = std::get_if<UnknownSecureReason>(&verdict.value)) {
    return unknown_refusal(*reason, std::move(application_name));
  }
  return unknown_refusal(UnknownSecureReason::shape_changed(), std::move(application_name));
}

DictationRefusal replacement(ReplacementRefusal refusal) { return DictationRefusal{refusal}; }

}  // namespace

std::optional<reliability::PolicyRefusal> policy_refused(const client::policy::ApplicationPolicyAccess* access,
                                                         const target::TargetFacts& facts, HoldIntent intent) {
  if (access == nullptr) return std::nullopt;
  const auto key = facts.policy_key();
  if (!key) return reliability::PolicyRefusal::unavailable;
  const auto operations = facts.policy_requirements(intent == HoldIntent::replaceSelection);
  switch (access->verdict(protocol::text::utf16_from_utf8(*key), operations)) {
    case protocol::views::RestrictionVerdict::Allowed:
      return std::nullopt;
    case protocol::views::RestrictionVerdict::Denied:
      return reliability::PolicyRefusal::denied;
    case protocol::views::RestrictionVerdict::NotApplicable:
      break;
  }
  return reliability::PolicyRefusal::unavailable;
}

TargetRefusal policy_refusal(std::optional<std::string> application_name) {
  return unknown_refusal(UnknownSecureReason::capture_failed(target::TargetCaptureFailure::unreadable),
                         std::move(application_name));
}

std::optional<DictationRefusal> refusal_replacing(const target::CapturedContext& context,
                                                  std::optional<std::string> application_name) {
  const auto& anchor = context.anchor.value;
  if (std::holds_alternative<target::ContextAnchor::Selection>(anchor)) return std::nullopt;
  const auto* unanchored = std::get_if<target::ContextAnchor::Unanchored>(&anchor);
  if (unanchored == nullptr) return replacement(ReplacementRefusal::Unreadable);
  const ContextGap& gap = unanchored->gap;
  switch (gap.kind()) {
    case ContextGap::Kind::untrusted:
      return DictationRefusal{unknown_refusal(
          UnknownSecureReason::capture_failed(target::TargetCaptureFailure::untrusted), std::move(application_name))};
    case ContextGap::Kind::secureRecheck:
      if (gap.verdict()) return DictationRefusal{from_verdict(*gap.verdict(), std::move(application_name))};
      return replacement(ReplacementRefusal::Unreadable);
    case ContextGap::Kind::caretNotSelection:
      return replacement(ReplacementRefusal::NoSelection);
    case ContextGap::Kind::selectionTooLarge:
      return replacement(ReplacementRefusal::TooLarge);
    case ContextGap::Kind::changedDuringCapture:
      return replacement(ReplacementRefusal::Changed);
    default:
      return replacement(ReplacementRefusal::Unreadable);
  }
}

std::optional<TargetRefusal> secure_recheck_refusal(const target::CapturedContext& context,
                                                    std::optional<std::string> application_name) {
  const auto* gap = context.anchor.gap();
  if (gap == nullptr || gap->kind() != ContextGap::Kind::secureRecheck || !gap->verdict()) return std::nullopt;
  return from_verdict(*gap->verdict(), std::move(application_name));
}

DictationMicrophoneFailure microphone_failure(const audio::capture::AudioCaptureFailure& failure) {
  if (const auto* input = std::get_if<audio::capture::AudioCaptureFailure::Input>(&failure.value)) {
    return {DictationMicrophoneFailure::Input{input->failure}};
  }
  if (std::holds_alternative<audio::capture::AudioCaptureFailure::Overflow>(failure.value)) {
    return {DictationMicrophoneFailure::Stalled{}};
  }
  return {DictationMicrophoneFailure::UnsupportedFormat{}};
}

}  // namespace hold

std::string AttemptUplink::debug_form() const {
  std::ostringstream out;
  out << "AttemptUplink { attempt: " << attempt_ << ", poster: Poster { sender: .. }, clock: " << *clock_ << " }";
  return out.str();
}

void AttemptUplink::started(const audio::capture::CaptureStartReport& report) {
  (void)poster_.step(attempt_, Step{Step::UplinkStarted{report}});
}

void AttemptUplink::capture_finished(const audio::capture::CaptureSummary& summary) {
  (void)poster_.step(attempt_, Step{Step::CaptureFinished{summary}});
}

void AttemptUplink::audio_ended() { (void)poster_.step(attempt_, Step{Step::AudioEnded{clock_->now()}}); }

std::string LiveUplinkTransport::debug_form() const { return "LiveUplinkTransport { live: " + live_->debug() + " }"; }

boost::asio::awaitable<std::expected<void, audio::uplink::UplinkTransportFailure>> LiveUplinkTransport::send(
    audio::framing::AudioChunk chunk) {
  const auto live = live_;
  auto sent = co_await live->send_audio(std::move(chunk.bytes));
  if (!sent) co_return std::unexpected(audio::uplink::UplinkTransportFailure{});
  co_return std::expected<void, audio::uplink::UplinkTransportFailure>();
}

boost::asio::awaitable<std::expected<void, audio::uplink::UplinkTransportFailure>> LiveUplinkTransport::end_audio() {
  const auto live = live_;
  auto ended = co_await live->end_audio();
  if (!ended) co_return std::unexpected(audio::uplink::UplinkTransportFailure{});
  co_return std::expected<void, audio::uplink::UplinkTransportFailure>();
}

void LiveUplinkTransport::abort() { live_->abort(); }

}  // namespace velunor::session
