#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/control_fixture.hpp"
#include "support/fixed_device_record.hpp"
#include "support/reliability_queue_harness.hpp"
#include "velunor/client/reliability/event_client.hpp"

namespace velunor::client::reliability {
namespace {

using error::ClientError;
using error::LocalFailure;
using protocol::generated::ReliabilityEvent;
using protocol::generated::ReliabilityEventOutcome;
using testing::HttpReply;
using Op = operations::ControlOperation;

using testing::FixedDeviceRecord;

struct EventClientTest : testing::ControlFixture {
  std::shared_ptr<const control::ControlClient> control = single_attempt_client();
  credentials::DeviceCredentials credentials{store, provider};
  ReliabilityEventClient events{control, credentials};

  std::vector<ReliabilityEvent> batch(std::size_t count) {
    std::vector<ReliabilityEvent> out;
    for (std::size_t n = 1; n <= count; ++n) out.push_back(reliability_queue_testing::attempt(n));
    return out;
  }
  std::string path(std::size_t request) { return requests().at(request).target; }
  static std::string path_of(Op operation) { return std::string(operations::endpoint(operation).path); }
};

TEST_F(EventClientTest, SubmitsABatchAndReadsOneOutcomePerEvent) {
  server.push(HttpReply::with_status(200, R"({"outcomes":["accepted","duplicate","rejected"]})"));
  const auto outcome = testing::run(events.submit(batch(3)));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, (ReliabilityOutcomes{ReliabilityEventOutcome::accepted, ReliabilityEventOutcome::duplicate,
                                           ReliabilityEventOutcome::rejected}));
  ASSERT_EQ(requests().size(), 1U);
  EXPECT_EQ(path(0), path_of(Op::submitReliabilityEvents));
  EXPECT_NE(requests()[0].body.find(reliability_queue_testing::uuid_of(3)), std::string::npos);
}

TEST_F(EventClientTest, AnOutcomeCountThatDiffersOrAnUndecodableAnswerIsAProtocolViolation) {
  for (const char* body : {R"({"outcomes":["accepted","accepted"]})", R"({"outcomes":"accepted"})"}) {
    server.push(HttpReply::with_status(200, body));
    const auto outcome = testing::run(events.submit(batch(3)));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), ClientError::protocol_violation()) << body;
  }
  EXPECT_EQ(enrolled(), device_id().text()) << "the credentials are left alone";
}

TEST_F(EventClientTest, ARefusalThatTheDeviceIsRevokedTearsTheCredentialsDownThenComesBack) {
  server.push(HttpReply::with_status(401, R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})"));
  const auto outcome = testing::run(events.submit(batch(1)));
  ASSERT_FALSE(outcome);
  const auto* api = outcome.error().as<ClientError::Api>();
  ASSERT_NE(api, nullptr) << outcome.error();
  EXPECT_EQ(protocol::errors::code(api->body), protocol::errors::ApiErrorCode::DeviceProofRejected);
  EXPECT_EQ(enrolled(), std::nullopt);
}

TEST_F(EventClientTest, AListTheRequestRefusesIsInvalidInputAndNothingIsSent) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{51}}) {
    const auto outcome = testing::run(events.submit(batch(count)));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), ClientError::local(LocalFailure::invalidInput)) << count;
  }
  EXPECT_TRUE(requests().empty());
}

TEST_F(EventClientTest, NegotiatesTheHighestGenerationFallingBackOnlyWhenAnOperationIsMissing) {
  struct Row {
    const char* why;
    std::vector<HttpReply> replies;
    std::optional<std::uint64_t> version;
  };
  const Row rows[] = {
      {"v3 empty", {HttpReply::with_status(200, R"({"diagnosticVersions":[]})")}, std::nullopt},
      {"v3 lists", {HttpReply::with_status(200, R"({"diagnosticVersions":[3,1]})")}, 3},
      {"v2 answers", {HttpReply::with_status(404), HttpReply::with_status(200, R"({"diagnosticVersions":[1,2]})")}, 2},
      {"v1 answers",
       {HttpReply::with_status(404), HttpReply::with_status(404),
        HttpReply::with_status(200, R"({"diagnosticVersions":[1]})")},
       1},
      {"v1 empty",
       {HttpReply::with_status(404), HttpReply::with_status(404),
        HttpReply::with_status(200, R"({"diagnosticVersions":[]})")},
       std::nullopt},
      {"none offered",
       {HttpReply::with_status(404), HttpReply::with_status(404), HttpReply::with_status(404)},
       std::nullopt},
  };
  std::size_t asked = 0;
  for (const Row& row : rows) {
    for (const HttpReply& reply : row.replies) server.push(reply);
    const auto version = testing::run(events.diagnostic_version());
    ASSERT_TRUE(version) << row.why << ": " << version.error();
    EXPECT_EQ(*version, row.version) << row.why;
    const Op order[] = {Op::getReliabilityDiagnosticCapabilitiesV3, Op::getReliabilityDiagnosticCapabilitiesV2,
                        Op::getReliabilityDiagnosticCapabilities};
    ASSERT_EQ(requests().size(), asked + row.replies.size()) << row.why;
    for (std::size_t i = 0; i < row.replies.size(); ++i) EXPECT_EQ(path(asked + i), path_of(order[i])) << row.why;
    asked += row.replies.size();
  }
}

TEST_F(EventClientTest, ARefusalOfTheFirstCapabilityReadEndsTheNegotiation) {
  server.push(HttpReply::with_status(429, R"({"_tag":"RateLimited","retryAfterMs":5000})"));
  const auto version = testing::run(events.diagnostic_version());
  ASSERT_FALSE(version);
  EXPECT_EQ(protocol::errors::code(version.error().as<ClientError::Api>()->body),
            protocol::errors::ApiErrorCode::RateLimited);
  EXPECT_EQ(requests().size(), 1U);
}

TEST_F(EventClientTest, AnAuthorisationThatRefusesStopsTheRequestUnsent) {
  const SendAuthorization refuse =
      std::make_shared<const std::function<boost::asio::awaitable<std::expected<void, ClientError>>()>>(
          []() -> boost::asio::awaitable<std::expected<void, ClientError>> {
            co_return std::unexpected(ClientError::cancelled());
          });
  const auto outcome = testing::run(events.submit_authorized(batch(1), refuse));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), ClientError::cancelled());
  EXPECT_TRUE(requests().empty());
}

TEST_F(EventClientTest, StoredDeviceNarrowsItsErrors) {
  EXPECT_EQ(testing::run(ReliabilityEventClient(control, std::nullopt).stored_device()),
            StoredDeviceResult(std::optional<std::string>()));
  EXPECT_EQ(testing::run(events.stored_device()), StoredDeviceResult(device_id().text()));
  struct Row {
    ClientError given;
    ClientError returned;
  };
  const Row rows[] = {
      {ClientError::local(LocalFailure::credentials), ClientError::local(LocalFailure::signing)},
      {ClientError::local(LocalFailure::invalidState), ClientError::local(LocalFailure::signing)},
      {ClientError::protocol_violation(), ClientError::local(LocalFailure::signing)},
      {ClientError::local(LocalFailure::notEnrolled), ClientError::local(LocalFailure::notEnrolled)},
      {ClientError::local(LocalFailure::deviceKeyLocked), ClientError::local(LocalFailure::deviceKeyLocked)},
      {ClientError::cancelled(), ClientError::cancelled()},
      {ClientError::identity(error::IdentityFailure::signedOut),
       ClientError::identity(error::IdentityFailure::signedOut)},
  };
  for (const Row& row : rows) {
    ReliabilityEventClient failing(
        control, credentials::DeviceCredentials(store, provider)
                     .with_record_reading(std::make_shared<FixedDeviceRecord>(std::unexpected(row.given))));
    EXPECT_EQ(testing::run(failing.stored_device()), StoredDeviceResult(std::unexpected(row.returned))) << row.given;
  }
}

}  // namespace
}  // namespace velunor::client::reliability
