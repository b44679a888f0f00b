// The client error on the shell: its bytes (the same as the core's table),
// names parsed back into the shell's enums, a name no case has refusing the
// whole read, equality, hashing, descriptions, and one round trip per case
// through entries that fail with it.

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "VelunorCore/core_call.hpp"
#include "VelunorCore/generated/client_error_converters.hpp"
#include "VelunorShellSupport/identity_values.hpp"
#include "client_error_entries.h"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/client_error_cases.hpp"

namespace VelunorCore {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::readBack;
using testing::readFailure;
using testing::text;
using testing::written;
using VelunorShellSupport::IdentityFailure;
using VelunorShellSupport::LocalFailure;
using VelunorShellSupport::TransportFailure;

namespace errorCases = velunor::ffi::value_cases::client_error;
constexpr std::string_view kActionId = errorCases::action_id;

// One value of every case, in declaration order.
std::vector<ClientError> everyCase() {
  return {
      {ClientError::Api{ApiFailure{ApiErrorCode::limitExceeded, "dictionaryEntries"}}},
      {ClientError::UpgradeRefused{426, true}},
      {ClientError::Incompatible{
          HelloRefusal{IncompatibleClientReason::unsupportedProtocolVersion, {4}, std::nullopt}}},
      {ClientError::Session{SessionFailureReport{SessionFailureCode::payloadTooLarge, "audioFrame"},
                            "0123456789abcdef0123456789abcdef"}},
      {ClientError::Disconnected{4001, CloseFrameName::helloTimeout}},
      {ClientError::OutcomeUnknown{std::string(kActionId)}},
      {ClientError::Indeterminate{ControlOperation::revokeKeyboardKey}},
      {ClientError::Transport{TransportFailure::unavailable}},
      {ClientError::Cancelled{}},
      {ClientError::ProtocolViolation{}},
      {ClientError::Local{LocalFailure::backpressure}},
      {ClientError::Identity{IdentityFailure::rejected}},
  };
}

TEST(ClientErrorShell, CasesAsTheirBytesBothWays) {
  struct Row {
    ClientError error;
    Bytes golden;
  };
  const std::vector<Row> rows{
      {{ClientError::Api{ApiFailure{ApiErrorCode::validationFailed, "required"}}}, errorCases::api_required},
      {{ClientError::UpgradeRefused{426, false}}, errorCases::upgrade_refused_426},
      {{ClientError::Incompatible{HelloRefusal{IncompatibleClientReason::agentVersionTooOld, {2, 3}, "2.0.0"}}},
       errorCases::incompatible_too_old},
      // An empty version list is a count of 0.
      {{ClientError::Incompatible{
           HelloRefusal{IncompatibleClientReason::unsupportedProtocolVersion, {}, std::nullopt}}},
       {0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {{ClientError::Session{SessionFailureReport{SessionFailureCode::outcomeUnknown, "disconnected"}, std::nullopt}},
       errorCases::session_outcome_unknown},
      {{ClientError::Disconnected{}}, errorCases::disconnected_bare},
      {{ClientError::Disconnected{1000, CloseFrameName::sessionEnded}}, errorCases::disconnected_session_ended},
      {{ClientError::OutcomeUnknown{std::string(kActionId)}}, errorCases::outcome_unknown},
      {{ClientError::Indeterminate{ControlOperation::listDevices}}, errorCases::indeterminate_list_devices},
      {{ClientError::Transport{TransportFailure::timeout}}, errorCases::transport_timeout},
      {{ClientError::Cancelled{}}, errorCases::cancelled},
      {{ClientError::ProtocolViolation{}}, errorCases::protocol_violation},
      {{ClientError::Local{LocalFailure::deviceKeyLocked}}, errorCases::local_device_key_locked},
      {{ClientError::Identity{IdentityFailure::requiresHostedSignIn}}, errorCases::identity_hosted_sign_in},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(describe(row.error));
    EXPECT_EQ(written(row.error), row.golden);
    EXPECT_EQ(readBack<ClientError>(row.golden), row.error);
  }
}

ClientNameRefusal refusalOf(const Bytes& error) {
  try {
    (void)readBack<ClientError>(error);
  } catch (const ClientNameRefusal& refusal) {
    return refusal;
  }
  return ClientNameRefusal("none", "");
}

TEST(ClientErrorShell, ANameNoCaseHasRefusesTheWholeRead) {
  EXPECT_EQ(refusalOf(bytes({{0, 0, 0, 5, 0, 1}, text("TooLarge")})).type(), "CloseFrameName");
  EXPECT_EQ(refusalOf(bytes({{0, 0, 0, 5, 1, 0x03, 0xE8, 1}, text("policyViolation")})).type(), "CloseFrameName");
  EXPECT_EQ(refusalOf(bytes({{0, 0, 0, 7}, text("listdevices")})).type(), "ControlOperation");
  EXPECT_EQ(refusalOf(bytes({{0, 0, 0, 8}, text("Timeout")})).type(), "TransportFailure");
  EXPECT_EQ(refusalOf(bytes({{0, 0, 0, 11}, text("")})).type(), "LocalFailure");
  EXPECT_EQ(readBack<ClientError>(bytes({{0, 0, 0, 5, 0, 1}, text("tooLarge")})),
            (ClientError{ClientError::Disconnected{std::nullopt, CloseFrameName::tooLarge}}));
}

// The control operation and the close frame's name are the boundary's own
// enums on the shell: every case crosses as its name and is read back from
// it, and only the exact name is a case.
template <typename E>
void expectEveryCaseCrossesAsItsName(std::size_t count) {
  const auto& cases = BoundaryEnumCases<E>::all;
  ASSERT_EQ(cases.size(), count);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto name = BoundaryEnumCases<E>::names[i];
    SCOPED_TRACE(name);
    EXPECT_EQ(static_cast<std::size_t>(cases[i]), i);
    EXPECT_EQ(written(cases[i]), text(name));
    EXPECT_EQ(readBack<E>(text(name)), cases[i]);
  }
}

TEST(ClientErrorShell, EveryCloseFrameNameCrossesAsItsExactName) {
  expectEveryCaseCrossesAsItsName<CloseFrameName>(17);
  EXPECT_EQ(BoundaryEnumCases<CloseFrameName>::all.back(), CloseFrameName::sessionEnded);
  EXPECT_EQ(readBack<CloseFrameName>(text("tooLarge")), CloseFrameName::tooLarge);
  EXPECT_EQ(refusalOf(bytes({{0, 0, 0, 5, 1, 0x03, 0xE8, 1}, text("")})).type(), "CloseFrameName");
  EXPECT_EQ(describe(CloseFrameName::helloTimeout), "VelunorCore.CloseFrameName.helloTimeout");
}

TEST(ClientErrorShell, EveryControlOperationCrossesAsItsExactName) {
  expectEveryCaseCrossesAsItsName<ControlOperation>(29);
  EXPECT_EQ(BoundaryEnumCases<ControlOperation>::names[11], "getReliabilityDiagnosticCapabilitiesV3");
  EXPECT_EQ(BoundaryEnumCases<ControlOperation>::all.back(), ControlOperation::updateSnippet);
  EXPECT_EQ(refusalOf(bytes({{0, 0, 0, 7}, text("")})).type(), "ControlOperation");
  EXPECT_EQ(describe(ControlOperation::listDevices), "VelunorCore.ControlOperation.listDevices");
}

TEST(ClientErrorShell, NumbersAndTagsOutsideTheirRangesAreTheBindingsOwnErrors) {
  const std::string unexpectedCase = BoundaryInternalError(BoundaryInternalError::Kind::unexpectedEnumCase).what();
  EXPECT_EQ(readFailure<ClientError>({0, 0, 0, 13}), unexpectedCase);
  // A hello refusal's reason has two cases.
  EXPECT_EQ(readFailure<ClientError>({0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0}), unexpectedCase);
  EXPECT_EQ(readFailure<ClientError>({0, 0, 0, 12, 0, 0, 0, 15}), unexpectedCase);
  EXPECT_EQ(readFailure<ClientError>({0, 0, 0, 5, 2, 0}),
            BoundaryInternalError(BoundaryInternalError::Kind::unexpectedOptionalTag).what());
  EXPECT_EQ(readFailure<ClientError>({0, 0, 0, 9, 0}),
            BoundaryInternalError(BoundaryInternalError::Kind::incompleteData).what());
}

TEST(ClientErrorShell, EqualityAndHashingGoCaseByCaseAndFieldByField) {
  const auto cases = everyCase();
  std::set<std::size_t> hashes;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (std::size_t j = 0; j < cases.size(); ++j) EXPECT_EQ(cases[i] == cases[j], i == j) << i << " " << j;
    EXPECT_EQ(std::hash<ClientError>{}(cases[i]), std::hash<ClientError>{}(ClientError(cases[i])));
    hashes.insert(std::hash<ClientError>{}(cases[i]));
  }
  EXPECT_EQ(hashes.size(), cases.size());
  // Within a case, every field counts, and an absent value differs from a
  // present one.
  const ClientError noCode{ClientError::Disconnected{std::nullopt, CloseFrameName::tooLarge}};
  const ClientError code{ClientError::Disconnected{0, CloseFrameName::tooLarge}};
  const ClientError otherFrame{ClientError::Disconnected{0, CloseFrameName::outOfOrder}};
  EXPECT_NE(noCode, code);
  EXPECT_NE(code, otherFrame);
  const std::unordered_set<ClientError> set{noCode, code, otherFrame, noCode};
  EXPECT_EQ(set.size(), 3u);
  const ClientError versions{
      ClientError::Incompatible{HelloRefusal{IncompatibleClientReason::agentVersionTooOld, {2, 3}, std::nullopt}}};
  const ClientError otherVersions{
      ClientError::Incompatible{HelloRefusal{IncompatibleClientReason::agentVersionTooOld, {3, 2}, std::nullopt}}};
  EXPECT_NE(versions, otherVersions);
  EXPECT_NE(std::hash<ClientError>{}(versions), std::hash<ClientError>{}(otherVersions));
}

TEST(ClientErrorShell, DescriptionsNameModuleTypeCaseAndPayload) {
  const std::vector<std::pair<ClientError, std::string>> rows{
      {{ClientError::Cancelled{}}, "VelunorCore.ClientError.Cancelled"},
      {{ClientError::ProtocolViolation{}}, "VelunorCore.ClientError.ProtocolViolation"},
      {{ClientError::Transport{TransportFailure::timeout}},
       "VelunorCore.ClientError.Transport(VelunorShellSupport.TransportFailure.timeout)"},
      {{ClientError::Local{LocalFailure::notEnrolled}},
       "VelunorCore.ClientError.Local(VelunorShellSupport.LocalFailure.notEnrolled)"},
      {{ClientError::Indeterminate{ControlOperation::listDevices}},
       "VelunorCore.ClientError.Indeterminate(VelunorCore.ControlOperation.listDevices)"},
      {{ClientError::Disconnected{}}, "VelunorCore.ClientError.Disconnected(code: nil, frame: nil)"},
      {{ClientError::Disconnected{1000, CloseFrameName::sessionEnded}},
       "VelunorCore.ClientError.Disconnected(code: 1000, frame: VelunorCore.CloseFrameName.sessionEnded)"},
      {{ClientError::UpgradeRefused{426, false}},
       "VelunorCore.ClientError.UpgradeRefused(status: 426, retryable: false)"},
      {{ClientError::Api{ApiFailure{ApiErrorCode::notFound, "problemReport"}}},
       "VelunorCore.ClientError.Api(VelunorCore.ApiFailure(code: VelunorCore.ApiErrorCode.notFound, reason: "
       "\"problemReport\"))"},
      {{ClientError::Incompatible{HelloRefusal{IncompatibleClientReason::agentVersionTooOld, {2, 3}, std::nullopt}}},
       "VelunorCore.ClientError.Incompatible(VelunorCore.HelloRefusal(reason: "
       "VelunorCore.IncompatibleClientReason.agentVersionTooOld, supportedProtocolVersions: [2, 3], "
       "minimumAgentVersion: nil))"},
      {{ClientError::Identity{IdentityFailure::codeExpired}},
       "VelunorCore.ClientError.Identity(VelunorShellSupport.IdentityFailure.codeExpired)"},
  };
  for (const auto& [error, description] : rows) EXPECT_EQ(describe(error), description);
  EXPECT_EQ(describe(KeyFailure::Locked), "VelunorCore.KeyFailure.Locked");
  EXPECT_EQ(describe(KeyFailure::Unrecoverable), "VelunorCore.KeyFailure.Unrecoverable");
  EXPECT_EQ(describe(SecureStoreFailure::Missing), "VelunorCore.SecureStoreFailure.Missing");
  EXPECT_EQ(describe(SecureStoreFailure::TooLarge), "VelunorCore.SecureStoreFailure.TooLarge");
}

// The core reads what the shell wrote and writes it back as the typed error
// of a call; the shell reads it as the call's failure.
TEST(ClientErrorShell, EveryCaseTheShellSendsComesBackFromTheCore) {
  for (const auto& error : everyCase()) {
    SCOPED_TRACE(describe(error));
    const auto failed = coreCallWithError<ClientError>(
        [&](CoreCallStatus* status) { velunor_test_fail_with_client_error(lowerBuffer(error), status); }, [] {});
    ASSERT_FALSE(failed.has_value());
    const auto index = error.value.index();
    if (index == 0 || index == 3) {
      // The error body and the session failure are only handed out.
      ASSERT_NE(failed.error().internal(), nullptr);
      const auto& description = failed.error().internal()->description();
      EXPECT_TRUE(description.starts_with("Failed to convert arg 'error':")) << description;
      EXPECT_NE(description.find("the core only hands this value out"), std::string::npos) << description;
      continue;
    }
    ASSERT_NE(failed.error().typed(), nullptr) << failed.error().internal()->description();
    EXPECT_EQ(*failed.error().typed(), error);
  }
}

// A value the protocol refuses fails the call's argument, with the
// protocol type's name before the refusal.
TEST(ClientErrorShell, AnIncompatibleErrorWithoutVersionsFailsTheArgument) {
  const ClientError error{
      ClientError::Incompatible{HelloRefusal{IncompatibleClientReason::unsupportedProtocolVersion, {}, std::nullopt}}};
  const auto failed = coreCallWithError<ClientError>(
      [&](CoreCallStatus* status) { velunor_test_fail_with_client_error(lowerBuffer(error), status); }, [] {});
  ASSERT_FALSE(failed.has_value());
  ASSERT_NE(failed.error().internal(), nullptr);
  const auto& description = failed.error().internal()->description();
  EXPECT_TRUE(description.starts_with("Failed to convert arg 'error':")) << description;
  EXPECT_NE(description.find("Caused by: HelloRejected: "), std::string::npos) << description;
}

// The shell's identity failure is the very enum the binding carries: each of
// the core's cases arrives as the shell's case in the same place, and is
// written as the core's case number.
TEST(ClientErrorShell, EveryIdentityFailureOfTheCoreArrivesAsTheShellsCaseOfTheSameOrder) {
  const auto failures = VelunorShellSupport::allCases<IdentityFailure>();
  for (std::size_t position = 0; position < failures.size(); ++position) {
    const ClientError expected{ClientError::Identity{failures[position]}};
    SCOPED_TRACE(describe(expected));
    const auto failed = coreCallWithError<ClientError>(
        [&](CoreCallStatus* status) {
          velunor_test_fail_with_core_identity_failure(static_cast<std::uint8_t>(position), status);
        },
        [] {});
    ASSERT_FALSE(failed.has_value());
    ASSERT_NE(failed.error().typed(), nullptr) << failed.error().internal()->description();
    EXPECT_EQ(*failed.error().typed(), expected);
    const Bytes number{0, 0, 0, static_cast<std::uint8_t>(position + 1)};
    EXPECT_EQ(written(failures[position]), number);
    EXPECT_EQ(readBack<IdentityFailure>(number), failures[position]);
  }
}

TEST(ClientErrorShell, EveryCaseTheCoreRaisesArrivesAsTheShellsValue) {
  const auto expected = everyCase();
  for (std::uint8_t which = 1; which <= 12; ++which) {
    const auto failed = coreCallWithError<ClientError>(
        [&](CoreCallStatus* status) { velunor_test_fail_with_core_client_error(which, status); }, [] {});
    ASSERT_FALSE(failed.has_value());
    ASSERT_NE(failed.error().typed(), nullptr) << int(which);
    EXPECT_EQ(*failed.error().typed(), expected[which - 1]) << describe(*failed.error().typed());
  }
}

}  // namespace
}  // namespace VelunorCore
