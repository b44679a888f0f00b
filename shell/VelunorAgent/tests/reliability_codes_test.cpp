#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "VelunorAgent/Execution/Record/reliability_codes.hpp"
#include "VelunorCore/boundary_enum_cases.hpp"
#include "VelunorCore/generated/reliability_objects.hpp"

namespace VelunorAgent::reliability_codes_test {
namespace {

using VelunorCore::ActionReport;
using VelunorCore::caseName;
namespace Codes = ReliabilityCodes;

// The name with its first letter raised, as the vocabulary joins names.
std::string joined(std::string_view prefix, std::string_view name) {
  std::string out(prefix);
  out += static_cast<char>(name[0] >= 'a' && name[0] <= 'z' ? name[0] - 'a' + 'A' : name[0]);
  out += name.substr(1);
  return out;
}

TEST(ReliabilityCodes, EveryReportLandsOnTheCaseThatSpellsIt) {
  const std::string id = "00000000-0000-4000-8000-0000000000a1";
  for (const auto reason : VelunorCore::allCases<VelunorCore::ActionFailureReason>())
    EXPECT_EQ(caseName(Codes::wireCode({ActionReport::failed{id, std::nullopt, reason}})),
              joined("failed", caseName(reason)));
  for (const auto reason : VelunorCore::allCases<VelunorCore::UnverifiedReason>())
    EXPECT_EQ(caseName(Codes::wireCode({ActionReport::unverified{id, std::nullopt, reason}})),
              joined("unverified", caseName(reason)));
  for (const auto reason : VelunorCore::allCases<VelunorCore::StaleReason>())
    EXPECT_EQ(caseName(Codes::wireCode({ActionReport::stale{id, std::nullopt, reason}})),
              joined("stale", caseName(reason)));
  EXPECT_EQ(Codes::wireCode({ActionReport::applied{id, std::nullopt}}), VelunorCore::ReliabilityWireResult::applied);
  EXPECT_EQ(Codes::wireCode({ActionReport::unverified{id, std::nullopt, VelunorCore::UnverifiedReason::interrupted}}),
            VelunorCore::ReliabilityWireResult::unverifiedInterrupted);
  EXPECT_EQ(Codes::wireResult({VelunorCore::ActionExecution::invalidated{}}),
            VelunorCore::ReliabilityWireResult::invalidated);
  EXPECT_EQ(Codes::wireResult({VelunorCore::ActionExecution::reported{{ActionReport::applied{id, std::nullopt}}}}),
            VelunorCore::ReliabilityWireResult::applied);
}

TEST(ReliabilityCodes, TargetCodesAreTheCoresClassificationAndTheRole) {
  for (const auto role : VelunorCore::allCases<VelunorCore::TargetRole>()) {
    FocusedTarget facts;
    facts.bundleId = "com.example.editor";
    facts.role = role;
    const auto codes = Codes::targetCodes(facts);
    EXPECT_EQ(caseName(codes.targetRole), caseName(role));
    const auto application = VelunorCore::reliabilityApplication(facts.bundleId);
    EXPECT_EQ(codes.supportedApp, application.supportedApp);
    EXPECT_EQ(codes.appClass, application.appClass);
  }
}

TEST(ReliabilityCodes, RoutesChecksAndOutcomesKeepTheirNames) {
  using Route = VelunorCore::ReliabilityRoute;
  EXPECT_EQ(Codes::route(InsertionDiagnostic::Route::fallback, VelunorCore::InsertionRoute::direct), Route::fallback);
  EXPECT_EQ(Codes::route(InsertionDiagnostic::Route::clipboardEditor, VelunorCore::InsertionRoute::direct),
            Route::clipboardEditor);
  for (const auto insertion : VelunorCore::allCases<VelunorCore::InsertionRoute>())
    EXPECT_EQ(caseName(Codes::route(std::nullopt, insertion)), caseName(insertion));

  for (const auto code : VelunorCore::allCases<RevalidationRefusal>())
    EXPECT_EQ(caseName(Codes::failedCheck({ActionGateRefusal::revalidation{code}})), caseName(code));
  EXPECT_EQ(Codes::failedCheck({ActionGateRefusal::leaseLost{}}), VelunorCore::ReliabilityFailedCheck::leaseLost);
  EXPECT_EQ(Codes::failedCheck({ActionGateRefusal::applicationPolicy{}}),
            VelunorCore::ReliabilityFailedCheck::applicationPolicy);
  EXPECT_EQ(Codes::failedCheck({ActionGateRefusal::mutationGate{}}), VelunorCore::ReliabilityFailedCheck::mutationGate);

  for (const auto outcome : VelunorCore::allCases<VelunorCore::WriteOutcome>())
    EXPECT_EQ(caseName(Codes::write(outcome)), caseName(outcome));
}

TEST(ReliabilityCodes, FallbackPathsAndReadbacksJoinTheirReasons) {
  using Path = FallbackPath;
  for (const auto why : allClipboardIneligibilities)
    EXPECT_NE(Codes::fallback({Path::ineligible{why}}), VelunorCore::ReliabilityFallbackPath::none);
  EXPECT_EQ(Codes::fallback({Path::ineligible{ClipboardIneligibility::consentOff}}),
            VelunorCore::ReliabilityFallbackPath::ineligibleConsentOff);
  EXPECT_EQ(Codes::fallback({Path::noSnapshot{SnapshotGap::overBudget}}),
            VelunorCore::ReliabilityFallbackPath::noSnapshotOverBudget);
  EXPECT_EQ(Codes::fallback({Path::noSnapshot{SnapshotGap::unreadable}}),
            VelunorCore::ReliabilityFallbackPath::noSnapshotUnreadable);
  EXPECT_EQ(Codes::fallback({Path::noSnapshot{SnapshotGap::changed}}),
            VelunorCore::ReliabilityFallbackPath::noSnapshotChanged);
  EXPECT_EQ(Codes::fallback({Path::pasted{}}), VelunorCore::ReliabilityFallbackPath::pasted);
  EXPECT_EQ(Codes::fallback({Path::writeFailed{}}), VelunorCore::ReliabilityFallbackPath::writeFailed);

  using VelunorCore::Readback;
  for (const auto gap : VelunorCore::allCases<VelunorCore::ReadbackGap>())
    EXPECT_EQ(caseName(Codes::readback({Readback::unavailable{gap}})), joined("unavailable", caseName(gap)));
  EXPECT_EQ(Codes::readback({Readback::matches{}}), VelunorCore::ReliabilityReadback::matches);
  EXPECT_EQ(Codes::readback({Readback::differs{}}), VelunorCore::ReliabilityReadback::differs);
}

}  // namespace
}  // namespace VelunorAgent::reliability_codes_test
