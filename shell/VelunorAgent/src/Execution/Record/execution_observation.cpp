#include "VelunorAgent/Execution/Record/execution_observation.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

#include "VelunorAgent/Execution/Record/reliability_codes.hpp"
#include "VelunorCore/boundary_enum_cases.hpp"

namespace VelunorAgent::ExecutionObservations {

namespace {

using Diagnostic = InsertionDiagnostic;
using Phase = Diagnostic::Phase;
using VelunorCore::caseName;
using VelunorCore::caseNamed;

// Whole milliseconds, the fraction dropped, within what an observation
// carries.
std::int64_t clampedMs(std::chrono::nanoseconds elapsed) {
  return std::clamp<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 0, longestMs);
}

// The last step of one of the phases.
const Diagnostic::Step* lastOf(const Diagnostic& diagnostic, Phase one, Phase other) {
  const auto found =
      std::find_if(diagnostic.steps.rbegin(), diagnostic.steps.rend(),
                   [&](const Diagnostic::Step& step) { return step.phase == one || step.phase == other; });
  return found == diagnostic.steps.rend() ? nullptr : &*found;
}

template <typename E, typename From>
std::optional<E> sameName(From from) {
  return caseNamed<E>(caseName(from));
}

VelunorCore::ReliabilityGate gateOf(Diagnostic::Gate gate) {
  return caseNamed<VelunorCore::ReliabilityGate>(rawValue(gate)).value_or(VelunorCore::ReliabilityGate::none);
}

VelunorCore::ReliabilityRecheck recheckOf(const std::optional<VelunorCore::SecureState>& recheck) {
  if (!recheck) return VelunorCore::ReliabilityRecheck::none;
  return sameName<VelunorCore::ReliabilityRecheck>(*recheck).value_or(VelunorCore::ReliabilityRecheck::unknown);
}

VelunorCore::ReliabilityDiagnosticStepV3Result resultOf(const Diagnostic& diagnostic, const Diagnostic::Step& step) {
  using Result = VelunorCore::ReliabilityDiagnosticStepV3Result;
  if (step.phase == Phase::restored) {
    switch (diagnostic.restore) {
      case RestoreOutcome::notNeeded:
      case RestoreOutcome::restored:
        return Result::passed;
      case RestoreOutcome::skippedNewerCopy:
        return Result::refused;
      case RestoreOutcome::failed:
      case RestoreOutcome::raced:
        return Result::failed;
    }
  }
  if (step.phase == Phase::readbackPoll) return Result::observed;
  if (std::holds_alternative<Diagnostic::Outcome::applied>(step.result.value)) return Result::passed;
  if (std::holds_alternative<Diagnostic::Outcome::unverified>(step.result.value)) return Result::unavailable;
  if (std::holds_alternative<Diagnostic::Outcome::failed>(step.result.value)) return Result::failed;
  return Result::refused;
}

VelunorCore::ReliabilityStage stageOf(Phase phase) {
  switch (phase) {
    case Phase::directWrite:
    case Phase::pasteWrite:
      return VelunorCore::ReliabilityStage::execution;
    case Phase::restored:
      return VelunorCore::ReliabilityStage::clipboardRestoration;
    case Phase::directSettled:
    case Phase::pasteSettled:
    case Phase::readbackPoll:
      break;
  }
  return VelunorCore::ReliabilityStage::verification;
}

VelunorCore::ReliabilityAttemptDiagnosticV3 detailOf(const Diagnostic& diagnostic, const FocusedTarget& facts) {
  VelunorCore::ReliabilityAttemptDiagnosticV3 detail{diagnostic.truncated
                                                         ? VelunorCore::ReliabilityDiagnosticCompleteness::truncated
                                                         : VelunorCore::ReliabilityDiagnosticCompleteness::complete,
                                                     std::nullopt,
                                                     facts.operations.readSelection,
                                                     facts.operations.readSurroundingText,
                                                     facts.operations.insertAtCaret,
                                                     facts.operations.replaceSelection,
                                                     {},
                                                     std::nullopt};
  // A later step never reads as earlier than the one before it.
  std::int64_t running = 0;
  const auto kept = std::min(diagnostic.steps.size(), InsertionDiagnosticRecorder::stepLimit);
  for (std::size_t index = 0; index < kept; ++index) {
    const auto& step = diagnostic.steps[index];
    running = std::max(running, clampedMs(step.elapsed));
    VelunorCore::ReliabilityDiagnosticStepV3 converted{};
    converted.elapsedMs = running;
    converted.stage = stageOf(step.phase);
    if (step.gate) converted.gate = gateOf(*step.gate);
    converted.result = resultOf(diagnostic, step);
    if (step.trace) {
      if (step.trace->recheck) converted.recheck = recheckOf(step.trace->recheck);
      if (step.trace->readback) converted.readback = ReliabilityCodes::readback(*step.trace->readback);
      converted.lengthCheck = step.trace->length;
      converted.caretCheck = step.trace->caret;
      converted.readbackDiffers = step.trace->difference;
      converted.lengthDelta = step.trace->delta;
      converted.unreadableBy = step.trace->unreadableBy;
    }
    detail.steps.push_back(std::move(converted));
  }
  return detail;
}

bool pastedPath(const FallbackPath& path) { return std::holds_alternative<FallbackPath::pasted>(path.value); }

// The trace of the last step that carried one.
const VelunorCore::InsertionTrace* lastTrace(const Diagnostic& diagnostic) {
  const auto found = std::find_if(diagnostic.steps.rbegin(), diagnostic.steps.rend(),
                                  [](const Diagnostic::Step& step) { return step.trace.has_value(); });
  return found == diagnostic.steps.rend() ? nullptr : &*found->trace;
}

// What the write's last trace says of the write, its readback and the
// reads and polls it took.
void readTrace(VelunorCore::ExecutionObservation& observed, const VelunorCore::InsertionTrace* trace) {
  observed.writeOutcome = trace != nullptr && trace->write ? ReliabilityCodes::write(*trace->write)
                                                           : VelunorCore::ReliabilityWriteOutcome::none;
  if (trace != nullptr)
    observed.tier = sameName<VelunorCore::ReliabilityTier>(trace->tier).value_or(VelunorCore::ReliabilityTier::none);
  observed.readback = trace != nullptr && trace->readback ? ReliabilityCodes::readback(*trace->readback)
                                                          : VelunorCore::ReliabilityReadback::none;
  if (trace != nullptr && trace->readback) {
    observed.lengthCheck = trace->length;
    observed.origin = trace->origin;
    observed.caretCheck = trace->caret;
    observed.recheck = recheckOf(trace->recheck);
  }
  observed.writes = trace != nullptr && trace->writes > 0 ? 1 : 0;
  observed.textReads = trace != nullptr ? std::min<std::int64_t>(trace->textReads, 10) : 0;
  observed.settlePolls = trace != nullptr ? std::min<std::int64_t>(trace->settlePolls, 4) : 0;
}

// The paste's road as the diagnostic recorded it: the fallback's path, the
// transport and what the lookup of the paste menu found.
void readPasteRoad(VelunorCore::ExecutionObservation& observed, const Diagnostic& diagnostic) {
  observed.fallbackPath =
      diagnostic.path ? ReliabilityCodes::fallback(*diagnostic.path) : VelunorCore::ReliabilityFallbackPath::none;
  observed.transport = diagnostic.transport
                           ? caseNamed<VelunorCore::ReliabilityTransport>(rawValue(*diagnostic.transport))
                                 .value_or(VelunorCore::ReliabilityTransport::none)
                           : VelunorCore::ReliabilityTransport::none;
  observed.pasteMenu = diagnostic.lookup
                           ? caseNamed<VelunorCore::ReliabilityPasteMenu>(rawValue(diagnostic.lookup->menu))
                                 .value_or(VelunorCore::ReliabilityPasteMenu::none)
                           : VelunorCore::ReliabilityPasteMenu::notLooked;
}

// How long the write took, then its settling and the restore, each from
// the end of the one before.
void readDurations(VelunorCore::ExecutionObservation& observed, const Diagnostic& diagnostic) {
  const auto* written = lastOf(diagnostic, Phase::directWrite, Phase::pasteWrite);
  if (written == nullptr) return;
  const auto* settled = lastOf(diagnostic, Phase::directSettled, Phase::pasteSettled);
  const auto* restored = lastOf(diagnostic, Phase::restored, Phase::restored);
  observed.executionMs = clampedMs(written->elapsed);
  if (settled != nullptr) observed.settleMs = clampedMs(settled->elapsed - written->elapsed);
  if (restored != nullptr)
    observed.restoreMs = clampedMs(restored->elapsed - (settled != nullptr ? settled->elapsed : written->elapsed));
}

}  // namespace

VelunorCore::ExecutionObservation observation(std::string actionId, VelunorCore::ReliabilityOperation operation,
                                              const FocusedTarget& facts, VelunorCore::ActionExecution execution,
                                              VelunorCore::ReliabilityLedger ledger,
                                              const std::optional<InsertionDiagnostic>& diagnostic,
                                              const std::optional<ClipboardOutcome>& outcome, bool joined,
                                              const std::optional<ActionGateRefusal>& refusal, bool includeDetail) {
  const auto codes = ReliabilityCodes::targetCodes(facts);
  VelunorCore::ExecutionObservation observed{};
  observed.actionId = std::move(actionId);
  observed.operation = operation;
  observed.execution = std::move(execution);
  observed.joined = joined;
  observed.appClass = codes.appClass;
  observed.supportedApp = codes.supportedApp;
  observed.targetRole = codes.targetRole;
  observed.route =
      ReliabilityCodes::route(diagnostic ? std::optional(diagnostic->route) : std::nullopt, facts.insertion);
  observed.ledger = ledger;
  // A refusal collected while another action overlapped may be that one's.
  if (joined)
    observed.failedCheck =
        refusal ? ReliabilityCodes::failedCheck(*refusal) : VelunorCore::ReliabilityFailedCheck::none;

  if (!diagnostic) {
    if (outcome) {
      observed.restore = ReliabilityCodes::restore(outcome->restore);
      observed.usedClipboard = pastedPath(outcome->path);
      observed.pasteAccepted = outcome->pasteAccepted;
    }
    return observed;
  }

  const auto* written = lastOf(*diagnostic, Phase::directWrite, Phase::pasteWrite);
  if (written != nullptr) observed.gate = written->gate ? gateOf(*written->gate) : VelunorCore::ReliabilityGate::none;
  readTrace(observed, lastTrace(*diagnostic));
  readPasteRoad(observed, *diagnostic);
  observed.restore = ReliabilityCodes::restore(diagnostic->restore);
  const auto& path = outcome ? std::optional(outcome->path) : diagnostic->path;
  observed.usedClipboard = path && pastedPath(*path);
  observed.pasteAccepted = outcome && outcome->pasteAccepted;
  readDurations(observed, *diagnostic);
  if (includeDetail) observed.diagnostic = detailOf(*diagnostic, facts);
  return observed;
}

ExecutionTrace::Codes traceCodes(const VelunorCore::ExecutionObservation& observed) {
  using Key = VelunorCore::DictationTraceAttributeKey;
  using Value = VelunorCore::ExecutionTraceValue;
  ExecutionTrace::Codes codes{{Key::velunorRoute, Value{Value::route{observed.route}}}};
  if (observed.writeOutcome) codes.emplace_back(Key::velunorResult, Value{Value::result{*observed.writeOutcome}});
  codes.emplace_back(Key::velunorSupportedApp, Value{Value::supportedApp{observed.supportedApp}});
  codes.emplace_back(Key::velunorAppClass, Value{Value::appClass{observed.appClass}});
  codes.emplace_back(Key::velunorTargetRole, Value{Value::targetRole{observed.targetRole}});
  return codes;
}

}  // namespace VelunorAgent::ExecutionObservations
