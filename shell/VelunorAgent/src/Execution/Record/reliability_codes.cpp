#include "VelunorAgent/Execution/Record/reliability_codes.hpp"

#include <string>
#include <string_view>
#include <variant>

#include "VelunorCore/boundary_enum_cases.hpp"
#include "VelunorCore/generated/reliability_objects.hpp"
#include "case_names.hpp"
#include "VelunorShellSupport/cases.hpp"

namespace VelunorAgent::ReliabilityCodes {

namespace {

using VelunorCore::ActionReport;
using VelunorCore::caseName;
using VelunorCore::caseNamed;

// The names of the agent's own cases that the vocabulary spells out.
constexpr caseNames::Names<ClipboardIneligibility, 7> ineligibilityNames{{
    {ClipboardIneligibility::notRefusedUnchanged, "notRefusedUnchanged"},
    {ClipboardIneligibility::notInsertText, "notInsertText"},
    {ClipboardIneligibility::consentOff, "consentOff"},
    {ClipboardIneligibility::notAccepted, "notAccepted"},
    {ClipboardIneligibility::pending, "pending"},
    {ClipboardIneligibility::accessDenied, "accessDenied"},
    {ClipboardIneligibility::content, "content"},
}};
constexpr caseNames::Names<SnapshotGap, 3> gapNames{{
    {SnapshotGap::overBudget, "overBudget"},
    {SnapshotGap::unreadable, "unreadable"},
    {SnapshotGap::changed, "changed"},
}};
constexpr caseNames::Names<RestoreOutcome, 5> restoreNames{{
    {RestoreOutcome::notNeeded, "notNeeded"},
    {RestoreOutcome::restored, "restored"},
    {RestoreOutcome::skippedNewerCopy, "skippedNewerCopy"},
    {RestoreOutcome::failed, "failed"},
    {RestoreOutcome::raced, "raced"},
}};

template <typename E>
E named(std::string_view name, E otherwise) {
  return caseNamed<E>(name).value_or(otherwise);
}

using VelunorShellSupport::Cases;

}  // namespace

VelunorCore::ReliabilityWireResult wireCode(const ActionReport& report) {
  const auto name =
      std::visit(Cases{
                     [](const ActionReport::applied&) { return std::string("applied"); },
                     [](const ActionReport::failed& failed) { return "failed." + std::string(caseName(failed.error)); },
                     [](const ActionReport::unverified& unverified) {
                       return "unverified." + std::string(caseName(unverified.error));
                     },
                     [](const ActionReport::stale& stale) { return "stale." + std::string(caseName(stale.error)); },
                 },
                 report.value);
  return named(name, VelunorCore::ReliabilityWireResult::none);
}

VelunorCore::ReliabilityWireResult wireResult(const VelunorCore::ActionExecution& execution) {
  if (const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value))
    return wireCode(reported->result);
  return VelunorCore::ReliabilityWireResult::invalidated;
}

VelunorCore::ReliabilityTargetCodes targetCodes(const FocusedTarget& facts) {
  const auto application = VelunorCore::reliabilityApplication(facts.bundleId);
  return {application.supportedApp, application.appClass,
          named(caseName(facts.role), VelunorCore::ReliabilityTargetRole::other)};
}

VelunorCore::ReliabilityRoute route(std::optional<InsertionDiagnostic::Route> recorded,
                                    VelunorCore::InsertionRoute insertion) {
  const auto name = recorded ? rawValue(*recorded) : caseName(insertion);
  return named(name, VelunorCore::ReliabilityRoute::none);
}

VelunorCore::ReliabilityFailedCheck failedCheck(const ActionGateRefusal& refusal) {
  const auto name =
      std::visit(Cases{
                     [](const ActionGateRefusal::revalidation& refused) { return caseName(refused.code); },
                     [](const ActionGateRefusal::leaseLost&) { return std::string_view("leaseLost"); },
                     [](const ActionGateRefusal::applicationPolicy&) { return std::string_view("applicationPolicy"); },
                     [](const ActionGateRefusal::mutationGate&) { return std::string_view("mutationGate"); },
                 },
                 refusal.value);
  return named(name, VelunorCore::ReliabilityFailedCheck::none);
}

VelunorCore::ReliabilityWriteOutcome write(VelunorCore::WriteOutcome outcome) {
  return named(caseName(outcome), VelunorCore::ReliabilityWriteOutcome::other);
}

VelunorCore::ReliabilityFallbackPath fallback(const FallbackPath& path) {
  const auto name =
      std::visit(Cases{
                     [](const FallbackPath::ineligible& ineligible) {
                       return "ineligible." + std::string(caseNames::nameOf(ineligibilityNames, ineligible.why));
                     },
                     [](const FallbackPath::noSnapshot& missing) {
                       return "noSnapshot." + std::string(caseNames::nameOf(gapNames, missing.gap));
                     },
                     [](const FallbackPath::noRoute&) { return std::string("noRoute"); },
                     [](const FallbackPath::invalidated&) { return std::string("invalidated"); },
                     [](const FallbackPath::refused&) { return std::string("refused"); },
                     [](const FallbackPath::newerCopy&) { return std::string("newerCopy"); },
                     [](const FallbackPath::writeFailed&) { return std::string("writeFailed"); },
                     [](const FallbackPath::pasted&) { return std::string("pasted"); },
                 },
                 path.value);
  return named(name, VelunorCore::ReliabilityFallbackPath::none);
}

VelunorCore::ReliabilityReadback readback(const VelunorCore::Readback& readback) {
  using VelunorCore::Readback;
  const auto name = std::visit(Cases{
                                   [](const Readback::matches&) { return std::string("matches"); },
                                   [](const Readback::unchanged&) { return std::string("unchanged"); },
                                   [](const Readback::differs&) { return std::string("differs"); },
                                   [](const Readback::unavailable& unavailable) {
                                     return "unavailable." + std::string(caseName(unavailable.gap));
                                   },
                               },
                               readback.value);
  return named(name, VelunorCore::ReliabilityReadback::none);
}

VelunorCore::ReliabilityRestore restore(RestoreOutcome outcome) {
  return named(caseNames::nameOf(restoreNames, outcome), VelunorCore::ReliabilityRestore::notNeeded);
}

}  // namespace VelunorAgent::ReliabilityCodes
