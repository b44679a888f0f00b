#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "velunor/features/service/service_status.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::features::service {
namespace {

namespace wire = protocol::generated;
using client::error::ClientError;
using client::error::IdentityFailure;
using client::error::LocalFailure;
using client::error::TransportFailure;

template <typename T>
T decoded(std::string_view json) {
  auto value = protocol::runtime::schema::decode_canonical<T>(json);
  EXPECT_TRUE(value) << json;
  return std::move(value).value();
}

ClientError api(std::string_view json) { return ClientError::api(decoded<wire::ApiError>(json)); }

TEST(ServiceStatus, EveryFailureHasItsCondition) {
  struct Row {
    ClientError error;
    std::uint8_t status;
  };
  const std::vector<Row> rows{
      {api(R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})"), 3},
      {api(R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})"), 3},
      {api(R"({"_tag":"DeviceProofRejected","reason":"unknownDevice"})"), 5},
      {api(R"({"_tag":"DeviceProofRejected","reason":"signatureInvalid"})"), 5},
      {api(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})"), 9},
      {api(R"({"_tag":"Forbidden","reason":"notPermitted"})"), 5},
      {api(R"({"_tag":"Forbidden","reason":"reverificationRequired"})"), 5},
      {api(R"({"_tag":"UpgradeRequired","reason":"unsupportedProtocolVersion"})"), 4},
      {api(R"({"_tag":"UpgradeRequired","reason":"agentVersionTooOld"})"), 4},
      {api(R"({"_tag":"UpgradeRequired","reason":"notWebSocket"})"), 5},
      {api(R"({"_tag":"RateLimited","retryAfterMs":1000})"), 2},
      {api(R"({"_tag":"ServiceUnavailable","reason":"draining"})"), 2},
      {api(R"({"_tag":"SessionLimitExceeded","scope":"user","max":1})"), 2},
      {api(R"({"_tag":"ServerOverloaded"})"), 2},
      {api(R"({"_tag":"NotFound","resource":"snippet"})"), 5},
      {api(R"({"_tag":"Conflict","reason":"duplicatePhrase"})"), 5},
      {api(R"({"_tag":"LimitExceeded","resource":"devices","max":5})"), 5},
      {api(R"({"_tag":"RequestTooLarge","limit":"body","maxBytes":10})"), 5},
      {api(R"({"_tag":"ValidationFailed","field":"name","rule":"required"})"), 5},
      {api(R"({"_tag":"WebhookRejected","reason":"replayed"})"), 5},
      {api(R"({"_tag":"InternalError"})"), 5},
      {ClientError::transport(TransportFailure::unavailable), 2},
      {ClientError::transport(TransportFailure::timeout), 2},
      {ClientError::local(LocalFailure::configuration), 6},
      {ClientError::local(LocalFailure::notEnrolled), 5},
      {ClientError::local(LocalFailure::credentials), 5},
      {ClientError::local(LocalFailure::signing), 5},
      {ClientError::local(LocalFailure::deviceKeyLocked), 7},
      {ClientError::local(LocalFailure::deviceKeyUnavailable), 8},
      {ClientError::local(LocalFailure::invalidInput), 5},
      {ClientError::local(LocalFailure::endpointUnavailable), 6},
      {ClientError::local(LocalFailure::invalidState), 5},
      {ClientError::local(LocalFailure::backpressure), 5},
      {ClientError::identity(IdentityFailure::signedOut), 3},
      {ClientError::identity(IdentityFailure::offline), 2},
      {ClientError::identity(IdentityFailure::unavailable), 2},
      {ClientError::identity(IdentityFailure::misconfigured), 6},
      {ClientError::identity(IdentityFailure::cancelled), 5},
      {ClientError::identity(IdentityFailure::rateLimited), 5},
      {ClientError::identity(IdentityFailure::requiresHostedSignIn), 5},
      {ClientError::identity(IdentityFailure::rejected), 5},
      {ClientError::UpgradeRefused{503, true}, 5},
      {ClientError::Incompatible{decoded<wire::HelloRejected>(
           R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},)"
           R"("supportedProtocolVersions":[2,3],"minimumAgentVersion":"2.0.0"})")},
       5},
      {ClientError::Session{decoded<wire::SessionFailure>(
                                R"({"_tag":"OutcomeUnknown","actionId":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
                                R"("reason":"disconnected"})"),
                            std::nullopt},
       5},
      {ClientError::Disconnected{1000, std::nullopt}, 5},
      {ClientError::OutcomeUnknown{decoded<wire::ActionId>(R"("0f8fad5b-d9cb-469f-a165-70867728950e")")}, 5},
      {ClientError::indeterminate(client::operations::ControlOperation::updatePreferences), 5},
      {ClientError::cancelled(), 5},
      {ClientError::protocol_violation(), 5},
  };
  for (const auto& [error, status] : rows) {
    EXPECT_EQ(ServiceStatus::of(error), ServiceStatus(status)) << error;
  }
}

TEST(ServiceStatus, FiveConditionsDropWhatAScreenHolds) {
  std::vector<std::uint8_t> dropping;
  for (std::uint8_t value = 0; value <= 9; ++value) {
    if (ServiceStatus(value).drops_held()) dropping.push_back(value);
  }
  EXPECT_EQ(dropping, (std::vector<std::uint8_t>{ServiceStatus::signInRequired, ServiceStatus::updateRequired,
                                                 ServiceStatus::unsupportedBuild, ServiceStatus::deviceKeyUnavailable,
                                                 ServiceStatus::accountDeletionPending}));
}

}  // namespace
}  // namespace velunor::features::service
