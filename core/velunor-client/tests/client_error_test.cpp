#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "client_test_support.hpp"

namespace velunor::client::error {
namespace {

namespace generated = protocol::generated;
using close_frames::CloseFrameName;
using operations::ControlOperation;

using testing::decoded;

generated::ApiError api_body(std::string_view json) { return decoded<generated::ApiError>(json); }

constexpr std::string_view kActionId = R"("0f8fad5b-d9cb-469f-a165-70867728950e")";

TEST(ClientError, DisplaysOneLinePerCase) {
  const auto rejected = decoded<generated::HelloRejected>(
      R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},)"
      R"("supportedProtocolVersions":[2,3],"minimumAgentVersion":"2.0.0"})");
  struct Case {
    ClientError error;
    std::string_view text;
  };
  const std::vector<Case> cases{
      {ClientError::api(api_body(R"({"_tag":"ValidationFailed","field":"name","rule":"required"})")),
       "velunor: api ValidationFailed status=422 retryable=false"},
      {ClientError::api(api_body(R"({"_tag":"RateLimited","retryAfterMs":1000})")),
       "velunor: api RateLimited status=429 retryable=true"},
      {ClientError::api(api_body(R"({"_tag":"SessionLimitExceeded","scope":"user","max":1})")),
       "velunor: api SessionLimitExceeded status=409 retryable=true"},
      {ClientError::UpgradeRefused{503, true}, "velunor: upgrade refused status=503 retryable=true"},
      {ClientError::Incompatible{rejected}, "velunor: incompatible agentVersionTooOld"},
      {ClientError::Session{decoded<generated::SessionFailure>(R"({"_tag":"OutcomeUnknown","actionId":)" +
                                                               std::string(kActionId) + R"(,"reason":"disconnected"})"),
                            std::nullopt},
       "velunor: session OutcomeUnknown"},
      {ClientError::Disconnected{}, "velunor: disconnected code=none frame=unknown"},
      {ClientError::Disconnected{1000, CloseFrameName::sessionEnded},
       "velunor: disconnected code=1000 frame=sessionEnded"},
      {ClientError::OutcomeUnknown{decoded<generated::ActionId>(kActionId)}, "velunor: outcome unknown"},
      {ClientError::indeterminate(ControlOperation::updatePreferences), "velunor: indeterminate updatePreferences"},
      {ClientError::transport(TransportFailure::timeout), "velunor: transport timeout"},
      {ClientError::cancelled(), "velunor: cancelled"},
      {ClientError::protocol_violation(), "velunor: protocol violation"},
      {ClientError::local(LocalFailure::deviceKeyUnavailable), "velunor: local deviceKeyUnavailable"},
      {ClientError::identity(IdentityFailure::requiresHostedSignIn), "velunor: identity requiresHostedSignIn"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.display(), text);
    EXPECT_EQ(error.debug(), text);
    std::ostringstream out;
    out << error;
    EXPECT_EQ(out.str(), text);
  }
}

TEST(ClientError, CaseNumbersFollowTheFixedOrder) {
  EXPECT_EQ(ClientError::api(api_body(R"({"_tag":"ServerOverloaded"})")).case_number(), 1);
  EXPECT_EQ(ClientError(ClientError::Disconnected{}).case_number(), 5);
  EXPECT_EQ(ClientError::indeterminate(ControlOperation::saveTemplates).case_number(), 7);
  EXPECT_EQ(ClientError::cancelled().case_number(), 9);
  EXPECT_EQ(ClientError::identity(IdentityFailure::rejected).case_number(), 12);
}

TEST(ClientError, EqualityComparesEveryField) {
  const auto conflict_a = ClientError::api(api_body(R"({"_tag":"Conflict","reason":"duplicatePhrase"})"));
  const auto conflict_b = ClientError::api(api_body(R"({"_tag":"Conflict","reason":"revisionMismatch"})"));
  EXPECT_EQ(conflict_a.display(), conflict_b.display());
  EXPECT_NE(conflict_a, conflict_b);
  EXPECT_EQ(conflict_a, ClientError(conflict_a));  // a copy is equal
  EXPECT_EQ(ClientError::transport(TransportFailure::unavailable),
            ClientError::transport(TransportFailure::unavailable));
  EXPECT_NE(ClientError::transport(TransportFailure::unavailable), ClientError::transport(TransportFailure::timeout));
  EXPECT_NE(ClientError(ClientError::Disconnected{1000, std::nullopt}),
            ClientError(ClientError::Disconnected{1000, CloseFrameName::sessionEnded}));
  EXPECT_NE(ClientError::local(LocalFailure::signing), ClientError::identity(IdentityFailure::signedOut));
}

TEST(FailureNames, LastCasesOfEachEnumAreNamed) {
  EXPECT_EQ(name(LocalFailure::backpressure), "backpressure");
  EXPECT_EQ(name(IdentityFailure::rejected), "rejected");
  EXPECT_EQ(name(TransportFailure::timeout), "timeout");
}

}  // namespace
}  // namespace velunor::client::error
