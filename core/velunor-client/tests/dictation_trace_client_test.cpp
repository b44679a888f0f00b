#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/control_fixture.hpp"
#include "support/dictation_trace_samples.hpp"
#include "support/fixed_device_record.hpp"
#include "support/test_keyboard_key.hpp"
#include "velunor/client/testing/test_p256_key.hpp"
#include "velunor/client/dictation_traces/trace_client.hpp"
#include "velunor/client/live/keyboard_signer.hpp"

namespace velunor::client::dictation_traces {
namespace {

namespace samples = dictation_trace_samples;
using error::ClientError;
using error::LocalFailure;
using protocol::generated::DictationTrace;
using protocol::generated::DictationTraceOutcome;
using testing::HttpReply;
using Op = operations::ControlOperation;

using KeyboardKey = ::velunor::client::testing::TestKeyboardKey;

constexpr const char* kKeyboardHeaders[] = {"x-velunor-keyboard-key-fingerprint", "x-velunor-keyboard-nonce",
                                            "x-velunor-keyboard-signature", "x-velunor-keyboard-timestamp"};

struct TraceClientTest : testing::ControlFixture {
  std::shared_ptr<const control::ControlClient> control = single_attempt_client();
  DictationTraceClient traces{control, credentials::DeviceCredentials(store, provider)};

  static std::vector<DictationTrace> batch(std::size_t count) {
    std::vector<DictationTrace> out;
    for (std::size_t n = 1; n <= count; ++n) out.push_back(samples::trace(n));
    return out;
  }
};

TEST_F(TraceClientTest, UploadsWithTheDeviceProofAndReadsOneOutcomePerTrace) {
  server.push(HttpReply::with_status(200, R"({"outcomes":["accepted","duplicate","rejected"]})"));
  const auto outcome = testing::run(traces.submit(batch(3)));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, (DictationTraceOutcomes{DictationTraceOutcome::accepted, DictationTraceOutcome::duplicate,
                                              DictationTraceOutcome::rejected}));
  const auto seen = requests();
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].target, operations::endpoint(Op::submitDictationTraces).path);
  EXPECT_EQ(seen[0].body.substr(0, 11), R"({"traces":[)");
  EXPECT_NE(seen[0].body.find(reliability_queue_testing::uuid_of(3)), std::string::npos);
  EXPECT_TRUE(has_header(seen[0], "authorization"));
  EXPECT_TRUE(has_header(seen[0], "x-velunor-device-id"));
  for (const char* name : kKeyboardHeaders) EXPECT_FALSE(has_header(seen[0], name)) << name;
}

TEST_F(TraceClientTest, ABatchTheRequestRefusesFailsLocallyAndSendsNothing) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{11}}) {
    const auto outcome = testing::run(traces.submit(batch(count)));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), ClientError::local(LocalFailure::invalidInput)) << count;
  }
  EXPECT_TRUE(requests().empty());
}

TEST_F(TraceClientTest, AnOutcomeCountThatDiffersOrAnUndecodableAnswerIsAProtocolViolation) {
  for (const char* body :
       {R"({"outcomes":["accepted","accepted"]})", R"({"outcomes":["accepted","accepted","accepted","accepted"]})",
        R"({"outcomes":"accepted"})", "not json"}) {
    server.push(HttpReply::with_status(200, body));
    const auto outcome = testing::run(traces.submit(batch(3)));
    ASSERT_FALSE(outcome) << body;
    EXPECT_EQ(outcome.error(), ClientError::protocol_violation()) << body;
  }
  EXPECT_EQ(enrolled(), device_id().text()) << "the credentials are left alone";
}

TEST_F(TraceClientTest, ARefusalThatTheDeviceIsRevokedReachesTheCallerAfterTheTeardown) {
  server.push(HttpReply::with_status(401, R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})"));
  const auto outcome = testing::run(traces.submit(batch(1)));
  ASSERT_FALSE(outcome);
  const auto* api = outcome.error().as<ClientError::Api>();
  ASSERT_NE(api, nullptr) << outcome.error();
  EXPECT_EQ(protocol::errors::code(api->body), protocol::errors::ApiErrorCode::DeviceProofRejected);
  EXPECT_EQ(enrolled(), std::nullopt);
}

TEST_F(TraceClientTest, AnAuthorisationThatRefusesStopsTheUploadUnsent) {
  const SendAuthorization refuse =
      std::make_shared<const std::function<boost::asio::awaitable<std::expected<void, ClientError>>()>>(
          []() -> boost::asio::awaitable<std::expected<void, ClientError>> {
            co_return std::unexpected(ClientError::cancelled());
          });
  const auto outcome = testing::run(traces.submit_authorized(batch(1), refuse));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), ClientError::cancelled());
  EXPECT_TRUE(requests().empty());
}

TEST_F(TraceClientTest, TheStoredDeviceComesFromTheCredentials) {
  EXPECT_EQ(testing::run(traces.stored_device()), StoredDeviceResult(device_id().text()));
  EXPECT_EQ(testing::run(DictationTraceClient(control, std::nullopt).stored_device()),
            StoredDeviceResult(std::optional<std::string>()));
  DictationTraceClient failing(control,
                               credentials::DeviceCredentials(store, provider)
                                   .with_record_reading(std::make_shared<testing::FixedDeviceRecord>(
                                       std::unexpected(ClientError::transport(error::TransportFailure::unavailable)))));
  EXPECT_EQ(testing::run(failing.stored_device()),
            StoredDeviceResult(std::unexpected(ClientError::local(LocalFailure::signing))));
}

TEST_F(TraceClientTest, TheKeyboardVariantSignsWithTheKeyboardKeyAndKnowsNoDevice) {
  auto keyboard_control = control::ControlClient::keyboard(configuration(), real_transport(), freshness, clock);
  ASSERT_TRUE(keyboard_control);
  const auto signer =
      std::make_shared<const live::KeyboardRequestSigner>(configuration(), std::make_shared<KeyboardKey>(), freshness);
  DictationTraceClient keyboard = DictationTraceClient::keyboard(
      std::make_shared<const control::ControlClient>(std::move(*keyboard_control)), signer);
  EXPECT_EQ(testing::run(keyboard.stored_device()), StoredDeviceResult(std::optional<std::string>()));

  server.push(HttpReply::with_status(200, R"({"outcomes":["accepted","accepted"]})"));
  const auto outcome = testing::run(keyboard.submit(batch(2)));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->size(), 2U);
  const auto seen = requests();
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].target, operations::endpoint(Op::submitDictationTraces).path);
  EXPECT_FALSE(has_header(seen[0], "authorization"));
  EXPECT_FALSE(has_header(seen[0], "x-velunor-device-id"));
  for (const char* name : kKeyboardHeaders) EXPECT_TRUE(has_header(seen[0], name)) << name;
  EXPECT_EQ(provider->tokens.load(), 0);

  std::ostringstream described;
  described << keyboard;
  EXPECT_NE(described.str().find("credentials: None, keyboard: Some(KeyboardRequestSigner"), std::string::npos)
      << described.str();
}

}  // namespace
}  // namespace velunor::client::dictation_traces
