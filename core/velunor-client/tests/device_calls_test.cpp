#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "client_test_support.hpp"
#include "support/bootstrap_samples.hpp"
#include "support/control_fixture.hpp"
#include "velunor/client/testing/scripted_control_api.hpp"

namespace velunor::client {
namespace {

namespace generated = protocol::generated;
using async::Duration;
using control::ControlClient;
using control::RequestGate;
using error::ClientError;
using error::LocalFailure;
using protocol::runtime::NativeText;
using testing::HttpReply;
using testing::ScriptedControlApi;

constexpr std::string_view kDraining = R"({"_tag":"ServiceUnavailable","reason":"draining"})";
constexpr std::string_view kRevoked = R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})";
constexpr std::string_view kEnroll = "/v1/devices/enroll";

std::string device_json(const generated::DeviceId& id, std::string_view platform = "macos",
                        std::string_view status = "active") {
  std::string json = testing::bootstrap_samples::device(id.text(), platform);
  if (status == "revoked") {
    json.replace(json.find(R"("active")"), 8, R"("revoked")");
    json.insert(json.size() - 1, R"(,"revokedAt":"2024-05-02T09:30:00Z")");
  }
  return json;
}

struct DeviceCallsTest : testing::ControlFixture {
  ScriptedControlApi api{server};
  generated::DeviceId self = device_id();
  generated::DeviceId other = device_id('d');

  std::string revoke_path(const generated::DeviceId& id) const { return "/v1/devices/" + id.text(); }

  ControlClient client_for(protocol::copy::CopyPlatform platform) const {
    auto made_configuration = configuration();
    made_configuration.platform = platform;
    auto made = ControlClient::make(made_configuration, provider, store, real_transport(), freshness, clock);
    EXPECT_TRUE(made);
    return *made;
  }

  std::optional<generated::DeviceId> recorded() {
    auto identity = run(store->identity());
    EXPECT_TRUE(identity);
    return identity ? identity->device_id : std::nullopt;
  }
};

TEST_F(DeviceCallsTest, ARevokedRefusalOfARetryIsSuccessOnlyWhenRevokingThisDevice) {
  struct Row {
    bool revoking_self;
    bool first_unavailable;
    bool succeeds;
  };
  for (const Row row : {Row{true, true, true}, Row{false, true, false}, Row{true, false, false}}) {
    ScriptedControlApi scripted(server);
    const auto& id = row.revoking_self ? self : other;
    std::vector<HttpReply> replies;
    if (row.first_unavailable) replies.push_back(HttpReply::with_status(503, std::string(kDraining)));
    replies.push_back(HttpReply::with_status(401, std::string(kRevoked)));
    scripted.answer_in_turn("DELETE", revoke_path(id), replies);
    const auto before = requests().size();

    testing::Running<std::optional<std::expected<void, ClientError>>> call(held(client.revoke_device(id)));
    if (row.first_unavailable) advance_once_sleeping(Duration::from_millis(250));
    const auto result = call.get().value();
    if (row.succeeds) {
      EXPECT_TRUE(result);
    } else {
      EXPECT_EQ(result, std::unexpected(testing::api_error(kRevoked)));
    }
    EXPECT_EQ(requests().size() - before, replies.size());
  }
}

TEST_F(DeviceCallsTest, ASignOutBetweenAttemptsLeavesTheRetryUnsent) {
  api.answer_in_turn("DELETE", revoke_path(other),
                     {HttpReply::with_status(503, std::string(kDraining)), HttpReply::with_status(204)});
  auto gate_calls = std::make_shared<std::atomic<int>>(0);
  RequestGate gate = std::make_shared<const std::function<boost::asio::awaitable<std::expected<void, ClientError>>()>>(
      [gate_calls]() -> boost::asio::awaitable<std::expected<void, ClientError>> {
        if (++*gate_calls == 1) co_return std::expected<void, ClientError>();
        co_return std::unexpected(ClientError::identity(error::IdentityFailure::signedOut));
      });
  testing::Running<std::optional<std::expected<void, ClientError>>> call(held(client.revoke_device(other, gate)));
  advance_once_sleeping(Duration::from_millis(250));
  EXPECT_EQ(call.get().value(), std::unexpected(ClientError::identity(error::IdentityFailure::signedOut)));
  EXPECT_EQ(*gate_calls, 2);
  ASSERT_EQ(api.count("DELETE", revoke_path(other)), 1U);
  EXPECT_EQ(api.requests().front().body, "");
}

TEST_F(DeviceCallsTest, AFreshKeyIsEnrolledUnderTheLegacyContractOnMacos) {
  ASSERT_TRUE(run(store->destroy()));
  api.answer_in_turn("POST", kEnroll,
                     {HttpReply::with_status(201, device_json(other, "macos", "revoked")),
                      HttpReply::with_status(201, device_json(other))});

  EXPECT_EQ(run(client.enroll_device(NativeText::from_text("Studio"), std::nullopt)),
            std::unexpected(ClientError::protocol_violation()));
  EXPECT_EQ(recorded(), std::nullopt);

  const auto enrolled = run(client.enroll_device(NativeText::from_text("Studio"), NativeText::from_text("14.5")));
  ASSERT_TRUE(enrolled) << enrolled.error();
  EXPECT_EQ(enrolled->device_id(), other);
  EXPECT_EQ(recorded(), other);

  const auto sent = api.requests("POST", kEnroll);
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[1].target, kEnroll);
  const auto identity = run(store->identity());
  EXPECT_EQ(sent[1].body, R"({"publicKey":")" + identity->public_key.text() +
                              R"(","name":"Studio","platform":"macos","agentVersion":"1.2.3","osVersion":"14.5"})");
}

TEST_F(DeviceCallsTest, AnAnswerWithAnotherIdThanTheRecordedOneIsRefused) {
  api.answer_in_turn("POST", kEnroll,
                     {HttpReply::with_status(201, device_json(other)), HttpReply::with_status(201, device_json(self))});
  EXPECT_EQ(run(client.enroll_device(NativeText::from_text("Studio"), std::nullopt)),
            std::unexpected(ClientError::protocol_violation()));
  EXPECT_EQ(recorded(), self);
  (void)calls();
  const auto again = run(client.enroll_device(NativeText::from_text("Studio"), std::nullopt));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->device_id(), self);
  // The same id again is recorded without rewriting the stored item.
  for (const auto& call : calls()) EXPECT_NE(call, "SecureStore::replace");
}

TEST_F(DeviceCallsTest, OnIosTheRequestSelectsThePlatformContract) {
  ASSERT_TRUE(run(store->destroy()));
  const auto ios = client_for(protocol::copy::CopyPlatform::ios);
  auto answer = [&](std::string_view platform) {
    return HttpReply::with_status(
        201, R"({"device":)" + device_json(other, platform) + R"(,"policyContract":"api-policy-2"})");
  };
  api.answer_in_turn("POST", kEnroll, {answer("macos"), answer("ios")});
  EXPECT_EQ(run(ios.enroll_device(NativeText::from_text("Phone"), std::nullopt)),
            std::unexpected(ClientError::protocol_violation()));
  EXPECT_EQ(recorded(), std::nullopt);
  const auto enrolled = run(ios.enroll_device(NativeText::from_text("Phone"), std::nullopt));
  ASSERT_TRUE(enrolled) << enrolled.error();
  EXPECT_EQ(recorded(), other);

  const auto sent = api.requests("POST", kEnroll);
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(ScriptedControlApi::query_of(sent[0]), "contract=api-policy-2");
  EXPECT_NE(sent[0].body.find(R"("registration":{)"), std::string::npos);
  EXPECT_NE(sent[0].body.find(R"("platform":"ios")"), std::string::npos);
}

TEST_F(DeviceCallsTest, NothingIsSentForWindowsOrARefusedName) {
  EXPECT_EQ(run(client_for(protocol::copy::CopyPlatform::windows)
                    .enroll_device(NativeText::from_text("Tower"), std::nullopt)),
            std::unexpected(ClientError::local(LocalFailure::configuration)));
  EXPECT_EQ(run(client.enroll_device(NativeText::from_text(""), std::nullopt)),
            std::unexpected(ClientError::local(LocalFailure::invalidInput)));
  EXPECT_EQ(run(client.enroll_device(NativeText::from_text("Studio"), NativeText::from_text(std::string(300, 'v')))),
            std::unexpected(ClientError::local(LocalFailure::invalidInput)));
  EXPECT_TRUE(api.requests().empty());
}

}  // namespace
}  // namespace velunor::client
