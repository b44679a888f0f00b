#include "velunor/session/reliability/diagnostic_builder.hpp"

#include <algorithm>

#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/runtime/context.hpp"

namespace velunor::session::reliability {

namespace generated = protocol::generated;
namespace json = protocol::json;
using Outcome = generated::ReliabilityOutcomeClass;

namespace {

bool calls_for_detail(Outcome outcome_class) noexcept {
  switch (outcome_class.value()) {
    case Outcome::unconfirmed:
    case Outcome::targetChanged:
    case Outcome::safetyRefusal:
    case Outcome::prerequisiteMissing:
    case Outcome::unexpectedFailure:
      return true;
    default:
      return false;
  }
}

bool restore_went_wrong(const ExecutionObservation& observation) noexcept {
  return observation.restore && (observation.restore->value() == generated::ReliabilityRestore::failed ||
                                 observation.restore->value() == generated::ReliabilityRestore::raced);
}

}  // namespace

std::optional<generated::ReliabilityAttemptDiagnosticV3> ReliabilityAttemptDiagnosticBuilder::with_boundary(
    const generated::ReliabilityAttemptDiagnosticV3& diagnostic,
    const std::optional<generated::ReliabilityFailureBoundary>& boundary) {
  json::JsonValue value = diagnostic.canonical_json();
  json::JsonObject* members = value.if_object();
  if (members == nullptr) return std::nullopt;
  erase_if(*members, [](const json::JsonEntry& entry) { return entry.key() == "boundary"; });
  if (boundary) members->push_back(json::JsonEntry::make("boundary", boundary->canonical_json()));
  auto decoded = generated::ReliabilityAttemptDiagnosticV3::decode(value, {}, protocol::runtime::Context{});
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::optional<generated::ReliabilityAttemptDiagnosticV3> ReliabilityAttemptDiagnosticBuilder::build(
    Outcome outcome_class, const ExecutionObservation* observation) {
  if ((observation == nullptr || !restore_went_wrong(*observation)) && !calls_for_detail(outcome_class)) {
    return std::nullopt;
  }
  if (observation != nullptr && observation->joined && observation->diagnostic) {
    if (auto replaced = with_boundary(*observation->diagnostic, std::nullopt)) return replaced;
  }
  auto placeholder = generated::ReliabilityAttemptDiagnosticV3::make(
      generated::ReliabilityDiagnosticCompleteness::unavailable, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
      std::nullopt, {}, std::nullopt);
  if (!placeholder) return std::nullopt;
  return std::move(*placeholder);
}

std::optional<generated::ReliabilityAttemptDetail> ReliabilityAttemptDiagnosticBuilder::build_detail(
    Outcome outcome_class, const ExecutionObservation* observation,
    const std::optional<generated::ReliabilityFailureBoundary>& boundary) {
  auto diagnostic = build(outcome_class, observation);
  if (!diagnostic) return std::nullopt;
  if (!boundary) return generated::ReliabilityAttemptDetail(std::move(*diagnostic));
  auto bounded = with_boundary(*diagnostic, boundary);
  if (!bounded) return std::nullopt;
  return generated::ReliabilityAttemptDetail(std::move(*bounded));
}

}  // namespace velunor::session::reliability
