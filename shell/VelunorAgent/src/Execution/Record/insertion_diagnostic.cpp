#include "VelunorAgent/Execution/Record/insertion_diagnostic.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "VelunorCore/generated/target_ports_objects.hpp"
#include "case_names.hpp"

namespace VelunorAgent {

namespace {

using Diagnostic = InsertionDiagnostic;

using caseNames::caseOf;
using caseNames::nameOf;
using caseNames::Names;

constexpr Names<Diagnostic::Route, 4> routeNames{{{Diagnostic::Route::direct, "direct"},
                                                  {Diagnostic::Route::pasteOnly, "pasteOnly"},
                                                  {Diagnostic::Route::clipboardEditor, "clipboardEditor"},
                                                  {Diagnostic::Route::fallback, "fallback"}}};
constexpr Names<Diagnostic::Phase, 6> phaseNames{{{Diagnostic::Phase::directWrite, "directWrite"},
                                                  {Diagnostic::Phase::directSettled, "directSettled"},
                                                  {Diagnostic::Phase::pasteWrite, "pasteWrite"},
                                                  {Diagnostic::Phase::pasteSettled, "pasteSettled"},
                                                  {Diagnostic::Phase::readbackPoll, "readbackPoll"},
                                                  {Diagnostic::Phase::restored, "restored"}}};
constexpr Names<Diagnostic::Gate, 3> gateNames{{{Diagnostic::Gate::entered, "entered"},
                                                {Diagnostic::Gate::refused, "refused"},
                                                {Diagnostic::Gate::invalidated, "invalidated"}}};
constexpr Names<Diagnostic::LedgerDecision, 4> ledgerNames{{{Diagnostic::LedgerDecision::pending, "pending"},
                                                            {Diagnostic::LedgerDecision::finished, "finished"},
                                                            {Diagnostic::LedgerDecision::invalidated, "invalidated"},
                                                            {Diagnostic::LedgerDecision::expired, "expired"}}};

}  // namespace

std::string_view rawValue(Diagnostic::Route route) noexcept { return nameOf(routeNames, route); }
std::string_view rawValue(Diagnostic::Phase phase) noexcept { return nameOf(phaseNames, phase); }
std::string_view rawValue(Diagnostic::Gate gate) noexcept { return nameOf(gateNames, gate); }
std::string_view rawValue(Diagnostic::LedgerDecision decision) noexcept { return nameOf(ledgerNames, decision); }
std::optional<Diagnostic::Route> insertionRoute(std::string_view raw) noexcept { return caseOf(routeNames, raw); }
std::optional<Diagnostic::Phase> insertionPhase(std::string_view raw) noexcept { return caseOf(phaseNames, raw); }
std::optional<Diagnostic::Gate> insertionGate(std::string_view raw) noexcept { return caseOf(gateNames, raw); }
std::optional<Diagnostic::LedgerDecision> insertionLedgerDecision(std::string_view raw) noexcept {
  return caseOf(ledgerNames, raw);
}

Diagnostic::Route Diagnostic::routeOf(VelunorCore::InsertionRoute route) noexcept {
  switch (route) {
    case VelunorCore::InsertionRoute::pasteOnly:
      return Route::pasteOnly;
    case VelunorCore::InsertionRoute::clipboardEditor:
      return Route::clipboardEditor;
    case VelunorCore::InsertionRoute::direct:
    case VelunorCore::InsertionRoute::none:
      break;
  }
  return Route::direct;
}

Diagnostic::Outcome Diagnostic::Outcome::of(const VelunorCore::ActionExecution& execution) {
  const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
  if (reported == nullptr) return {invalidated{}};
  return std::visit(
      [](const auto& report) -> Outcome {
        using Report = std::decay_t<decltype(report)>;
        if constexpr (std::is_same_v<Report, VelunorCore::ActionReport::applied>) {
          return {applied{}};
        } else if constexpr (std::is_same_v<Report, VelunorCore::ActionReport::failed>) {
          return {failed{report.error}};
        } else if constexpr (std::is_same_v<Report, VelunorCore::ActionReport::unverified>) {
          return {unverified{report.error}};
        } else {
          return {stale{report.error}};
        }
      },
      reported->result.value);
}

InsertionDiagnosticRecorder::InsertionDiagnosticRecorder(Route initial, std::shared_ptr<FallbackClock> clock,
                                                         std::function<bool()> detailEnabled)
    : route(initial), clock_(std::move(clock)), start_(clock_->now()), detailEnabled_(std::move(detailEnabled)) {}

std::shared_ptr<InsertionDiagnosticRecorder> InsertionDiagnosticRecorder::make(bool pasteOnly,
                                                                               std::shared_ptr<FallbackClock> clock,
                                                                               std::function<bool()> detailEnabled) {
  return std::shared_ptr<InsertionDiagnosticRecorder>(new InsertionDiagnosticRecorder(
      pasteOnly ? Route::pasteOnly : Route::direct, std::move(clock), std::move(detailEnabled)));
}

void InsertionDiagnosticRecorder::record(Phase phase, const VelunorCore::ActionExecution& execution,
                                         const std::optional<VelunorCore::InsertionTrace>& trace) {
  std::optional<Diagnostic::Gate> gate;
  switch (phase) {
    case Phase::directSettled:
    case Phase::pasteSettled:
    case Phase::restored:
      break;
    case Phase::directWrite:
    case Phase::pasteWrite:
      gate = trace ? Diagnostic::Gate::entered
             : std::holds_alternative<VelunorCore::ActionExecution::invalidated>(execution.value)
                 ? Diagnostic::Gate::invalidated
                 : Diagnostic::Gate::refused;
      break;
    case Phase::readbackPoll:
      if (!detailOn()) return;
      break;
  }
  const auto elapsed = clock_->now() - start_;
  Step step{phase, elapsed, gate, trace, Diagnostic::Outcome::of(execution)};
  if (onStep) onStep(step, start_ + elapsed);
  steps_.push_back(std::move(step));
  if (steps_.size() <= stepLimit) return;
  truncated_ = true;
  // Settle, write and restore steps outlive polls, and the first polls of a
  // run outlive its later ones: drop the last poll of the first run.
  const auto isPoll = [](const Step& kept) { return kept.phase == Phase::readbackPoll; };
  auto poll = std::find_if(steps_.begin(), steps_.end(), isPoll);
  if (poll == steps_.end()) {
    steps_.erase(steps_.begin());
    return;
  }
  while (std::next(poll) != steps_.end() && isPoll(*std::next(poll))) ++poll;
  steps_.erase(poll);
}

InsertionDiagnostic InsertionDiagnosticRecorder::finish(const VelunorCore::ActionExecution& execution,
                                                        const std::optional<ClipboardOutcome>& outcome) const {
  return {route,
          steps_,
          Diagnostic::Outcome::of(execution),
          outcome ? std::optional(outcome->path) : std::nullopt,
          outcome ? outcome->restore : RestoreOutcome::notNeeded,
          std::nullopt,
          transport,
          lookup,
          truncated_};
}

const ReadbackDetail& InsertionDiagnosticRecorder::readbackDetail() {
  if (!readbackDetail_) {
    readbackDetail_ = ReadbackDetail{[weak = weak_from_this()] {
                                       const auto recorder = weak.lock();
                                       return recorder != nullptr && recorder->detailOn();
                                     },
                                     VelunorCore::ReadbackExtraRead::new_()};
  }
  return *readbackDetail_;
}

void InsertionDiagnosticRecorder::revokeDetail() {
  steps_.clear();
  detailRevoked_ = true;
}

}  // namespace VelunorAgent
