#include "velunor/session/reliability/attempt_builder.hpp"

#include <algorithm>

#include "velunor/client/reliability/in_flight_marker.hpp"
#include "velunor/protocol/reliability/classification.hpp"
#include "velunor/protocol/reliability/reasons.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/session/reliability/diagnostic_builder.hpp"
#include "velunor/session/reliability/terminal_classifier.hpp"

namespace velunor::session::reliability {

namespace generated = protocol::generated;
using protocol::runtime::NativeText;
using Reason = generated::ReliabilityReason;
using Stage = generated::ReliabilityStage;
using Readback = generated::ReliabilityReadback;

namespace {

constexpr std::int64_t kLatencyCap = 60000;

// What an observation that the shell did not tie to the action may report:
// its route, ledger, target and execution result, nothing of the write.
ExecutionObservation unjoined_part(const ExecutionObservation& observation) {
  ExecutionObservation part;
  part.action_id = observation.action_id;
  part.operation = observation.operation;
  part.execution = observation.execution;
  part.app_class = observation.app_class;
  part.supported_app = observation.supported_app;
  part.target_role = observation.target_role;
  part.route = observation.route;
  part.ledger = observation.ledger;
  return part;
}

bool unverifiable_tier(const ExecutionObservation& observation) noexcept {
  return observation.route == generated::ReliabilityRoute::pasteOnly ||
         (observation.tier && (observation.tier->value() == generated::ReliabilityTier::watch ||
                               observation.tier->value() == generated::ReliabilityTier::position));
}

// The verification reason of a readback after an accepted write, if it has
// one.
std::optional<Reason> verified_by(const ExecutionObservation& observation) noexcept {
  if (!observation.readback) return std::nullopt;
  switch (observation.readback->value()) {
    case Readback::matches:
      return Reason::verificationReadbackMatches;
    case Readback::differs:
      return Reason::verificationReadbackDiffers;
    case Readback::unavailableNoContentCheck:
      if (unverifiable_tier(observation)) return Reason::verificationReadbackUnavailableNoContentCheck;
      return std::nullopt;
    case Readback::unavailableRecheck:
      return Reason::verificationReadbackUnavailableRecheck;
    case Readback::unavailableLengthUnreadable:
      return Reason::verificationReadbackUnavailableLengthUnreadable;
    case Readback::unavailableTextUnreadable:
      return Reason::verificationReadbackUnavailableTextUnreadable;
    case Readback::unavailableUnconfirmed:
      return Reason::verificationReadbackUnavailableUnconfirmed;
    default:
      return std::nullopt;
  }
}

std::optional<Reason> fallback_reason(generated::ReliabilityFallbackPath path) noexcept {
  using Path = generated::ReliabilityFallbackPath;
  switch (path.value()) {
    case Path::noRoute:
      return Reason::executionFallbackNoRoute;
    case Path::noSnapshotOverBudget:
      return Reason::executionFallbackNoSnapshotOverBudget;
    case Path::noSnapshotUnreadable:
      return Reason::executionFallbackNoSnapshotUnreadable;
    case Path::noSnapshotChanged:
      return Reason::executionFallbackNoSnapshotChanged;
    case Path::newerCopy:
      return Reason::executionFallbackNewerCopy;
    case Path::writeFailed:
      return Reason::executionFallbackWriteFailed;
    default:
      return std::nullopt;
  }
}

// The write's own reason and terminal stage, or none when the execution
// result decides.
std::optional<std::pair<Reason, Stage>> judged_by_write(const ExecutionObservation& observation) {
  using Path = generated::ReliabilityFallbackPath;
  using Outcome = generated::ReliabilityWriteOutcome;
  if (observation.fallback_path) {
    if (auto reason = fallback_reason(*observation.fallback_path)) return std::pair{*reason, Stage(Stage::execution)};
    if (*observation.fallback_path == Path::invalidated || *observation.fallback_path == Path::refused) {
      return std::nullopt;
    }
  }
  if (!observation.write_outcome) return std::nullopt;
  switch (observation.write_outcome->value()) {
    case Outcome::accepted:
      if (auto reason = verified_by(observation)) return std::pair{*reason, Stage(Stage::verification)};
      return std::nullopt;
    case Outcome::cannotComplete:
      return std::pair{Reason(Reason::executionWriteCannotComplete), Stage(Stage::execution)};
    case Outcome::apiDisabled:
      return std::pair{Reason(Reason::executionWriteApiDisabled), Stage(Stage::execution)};
    case Outcome::invalidElement:
      return std::pair{Reason(Reason::executionWriteInvalidElement), Stage(Stage::execution)};
    case Outcome::other:
      if (observation.readback &&
          (*observation.readback == Readback::matches || *observation.readback == Readback::differs)) {
        return std::pair{*verified_by(observation), Stage(Stage::verification)};
      }
      if (observation.readback && *observation.readback == Readback::unchanged) return std::nullopt;
      return std::pair{Reason(Reason::executionWriteOther), Stage(Stage::execution)};
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> latency_ms(const DictationLatency& latency, LatencyMark from, LatencyMark to) {
  const auto span = latency.between(from, to);
  if (!span) return std::nullopt;
  return std::min(whole_millis(*span), kLatencyCap);
}

std::optional<std::int64_t> clamped(const std::optional<std::int64_t>& value, std::int64_t low, std::int64_t high) {
  if (!value) return std::nullopt;
  return std::clamp(*value, low, high);
}

std::optional<generated::ReliabilityReadbackAvailability> readback_availability(
    const ExecutionObservation& observation) {
  using Availability = generated::ReliabilityReadbackAvailability;
  if (!observation.readback || *observation.readback == Readback::none ||
      *observation.readback == Readback::unavailableNotDelivered) {
    return Availability::notApplicable;
  }
  if (unverifiable_tier(observation)) return Availability::structurallyUnavailable;
  switch (observation.readback->value()) {
    case Readback::unavailableRecheck:
    case Readback::unavailableLengthUnreadable:
    case Readback::unavailableTextUnreadable:
    case Readback::unavailableUnconfirmed:
      return Availability::failed;
    default:
      return Availability::available;
  }
}

std::optional<NativeText> checked_native(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  return NativeText::from_text(*text);
}

}  // namespace

std::optional<std::string> checked_uuid(std::string_view text) {
  auto uuid = client::reliability::in_flight::uuid(text);
  if (!uuid) return std::nullopt;
  return uuid->text();
}

ReliabilityAttemptClassification ReliabilityAttemptBuilder::classify(const ExecutionObservation& observation,
                                                                     const DictationAttemptEnd& end) {
  Stage candidate = Stage::execution;
  if (observation.restore && *observation.restore != generated::ReliabilityRestore::notNeeded) {
    candidate = Stage::clipboardRestoration;
  } else if (observation.readback && *observation.readback != Readback::none) {
    candidate = Stage::verification;
  }
  candidate = ReliabilityStages::reached(end.stage_reached, candidate);

  if (observation.ledger == generated::ReliabilityLedger::expired || !observation.execution) {
    const auto terminal = ReliabilityTerminalClassifier::classify(end);
    return {ReliabilityStages::reached(candidate, terminal.terminal_stage), terminal.terminal_stage, terminal.reason};
  }
  if (const auto judged = judged_by_write(observation)) {
    return {ReliabilityStages::reached(candidate, judged->second), judged->second, judged->first};
  }
  const Reason reason = ReliabilityTerminalClassifier::result(*observation.execution);
  const Stage terminal = ReliabilityTerminalClassifier::terminal_stage(reason, std::nullopt, end.stage_reached);
  return {ReliabilityStages::reached(candidate, terminal), terminal, reason};
}

std::expected<generated::ReliabilityAttemptEvent, protocol::runtime::DecodeError> ReliabilityAttemptBuilder::event(
    const DictationAttemptEnd& end, const ExecutionObservation* given, const ReliabilityWarningReport& warning,
    const ReliabilityClientFacts& facts, const generated::ReliabilityUuid& event_id,
    const generated::ReliabilityInstant& recorded_at) {
  std::optional<ExecutionObservation> taking_part;
  if (given != nullptr && (!end.action_id || end.action_id->text() == given->action_id)) {
    taking_part = given->joined ? *given : unjoined_part(*given);
  }
  const ExecutionObservation* observation = taking_part ? &*taking_part : nullptr;
  const bool joined = observation != nullptr && observation->joined;

  const ReliabilityAttemptClassification classification = [&]() -> ReliabilityAttemptClassification {
    if (observation != nullptr) return classify(*observation, end);
    const auto terminal = ReliabilityTerminalClassifier::classify(end);
    return {ReliabilityStages::reached(end.stage_reached, terminal.terminal_stage), terminal.terminal_stage,
            terminal.reason};
  }();
  const auto decision = protocol::reliability::decision(classification.reason);

  const auto supported_app = observation != nullptr ? observation->supported_app : end.target_codes.supported_app;
  const auto target_role = observation != nullptr ? observation->target_role : end.target_codes.target_role;
  std::optional<std::string> action_id;
  if (observation != nullptr) {
    action_id = checked_uuid(observation->action_id);
  } else if (end.action_id) {
    action_id = checked_uuid(end.action_id->text());
  }
  std::optional<generated::ReliabilityWireResult> wire_result;
  if (observation != nullptr) {
    wire_result = observation->execution
                      ? ExecutionObservation::wire_code(*observation->execution)
                      : generated::ReliabilityWireResult(generated::ReliabilityWireResult::invalidated);
  }
  const auto& latency = end.latency;
  const LatencyMark mutation_from = end.operation == generated::ReliabilityOperation::replaceSelection
                                        ? LatencyMark::previewEnded
                                        : LatencyMark::actionReceived;
  const ExecutionObservation none;
  const ExecutionObservation& write = joined ? *observation : none;

  return generated::ReliabilityAttemptEvent::make(
      1, event_id, recorded_at, facts.client_version, facts.client_build, facts.channel, facts.os_major,
      end.practice ? generated::ReliabilitySurface::practice : generated::ReliabilitySurface::production,
      checked_native(end.session_id ? checked_uuid(end.session_id->text()) : std::nullopt), checked_native(action_id),
      end.operation, classification.stage_reached, classification.terminal_stage, decision.outcome_class,
      classification.reason, decision.fault_domain, protocol::reliability::mutation_of(decision.outcome_class),
      warning.warning, warning.detail, warning.warning != generated::ReliabilityWarning::none,
      protocol::reliability::app_class_of(supported_app), supported_app, target_role,
      observation != nullptr ? observation->route : generated::ReliabilityRoute(generated::ReliabilityRoute::none),
      write.gate, write.failed_check, write.write_outcome, write.fallback_path, write.transport, write.paste_menu,
      observation != nullptr ? std::optional(observation->ledger) : std::nullopt, wire_result, write.tier,
      write.readback, joined ? readback_availability(write) : std::nullopt, write.length_check, write.origin,
      write.caret_check, write.recheck,
      write.writes ? std::optional<std::int64_t>(*write.writes > 0 ? 1 : 0) : std::nullopt,
      clamped(write.text_reads, 0, 10), clamped(write.settle_polls, 0, 4), write.restore, write.used_clipboard,
      write.paste_accepted, latency_ms(latency, LatencyMark::keyDown, LatencyMark::firstBuffer),
      latency_ms(latency, LatencyMark::firstBuffer, LatencyMark::firstPartial),
      latency_ms(latency, LatencyMark::keyUp, LatencyMark::actionReceived),
      latency_ms(latency, mutation_from, LatencyMark::mutationWritten), clamped(write.execution_ms, 0, kLatencyCap),
      clamped(write.settle_ms, 0, kLatencyCap), clamped(write.restore_ms, 0, kLatencyCap),
      ReliabilityAttemptDiagnosticBuilder::build_detail(decision.outcome_class, observation, end.failure_boundary));
}

}  // namespace velunor::session::reliability
