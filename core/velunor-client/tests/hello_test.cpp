#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "client_test_support.hpp"
#include "live/connect_admission.hpp"
#include "support/identity_fixture.hpp"
#include "velunor/client/live/hello.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::live {
namespace {

namespace generated = protocol::generated;
using error::ClientError;
using protocol::copy::CopyPlatform;

generated::AgentCapabilities capabilities(bool audio, bool focused, bool selection, bool surrounding, bool insert,
                                          bool keys, bool clipboard) {
  return *generated::AgentCapabilities::make(audio, focused, selection, surrounding, insert, keys, clipboard);
}

config::ClientConfiguration configured(CopyPlatform platform) {
  auto configuration = client::testing::IdentityHarness::configuration();
  configuration.platform = platform;
  return configuration;
}

// Members in the order the protocol declares them, which is the canonical order.
constexpr const char* kOffered =
    R"({"audioStreaming":true,"focusedElement":true,"readSelection":false,"readSurroundingText":true,)"
    R"("insertText":true,"syntheticKeys":false,"clipboard":false})";

TEST(OpeningHello, IsTheLegacyHelloOnMacosAndThePlatformHelloElsewhere) {
  const auto offered = capabilities(true, true, false, true, true, false, false);
  EXPECT_EQ(opening_hello(configured(CopyPlatform::macos), offered).value_or("refused"),
            std::string(R"({"type":"clientHello","protocolVersion":1,"agentVersion":"1.2.3","platform":"macos",)") +
                R"("capabilities":)" + kOffered + "}");
  EXPECT_EQ(
      opening_hello(configured(CopyPlatform::ios), offered).value_or("refused"),
      std::string(R"({"type":"platformClientHello","protocolVersion":1,"agentVersion":"1.2.3","platform":"ios",)") +
          R"("capabilities":)" + kOffered + R"(,"contract":"api-policy-2"})");
}

constexpr const char* kAccepted =
    R"({"audioStreaming":true,"clipboard":false,"focusedElement":false,"insertText":true,"readSelection":false,)"
    R"("readSurroundingText":false,"syntheticKeys":false})";

generated::ServerHello server_hello(std::optional<std::string> minimum) {
  std::optional<generated::AgentVersion> minimum_version;
  if (minimum) minimum_version = *generated::AgentVersion::make(protocol::runtime::NativeText::from_text(*minimum));
  return *generated::ServerHello::make(
      *generated::ProtocolVersion::make(1),
      *generated::AgentVersion::make(protocol::runtime::NativeText::from_text("2.0.0")), minimum_version,
      capabilities(true, false, false, false, true, false, false));
}

TEST(AnsweredHello, ReadsEachContractsAnswer) {
  const std::string legacy =
      std::string(R"({"acceptedCapabilities":)") + kAccepted +
      R"(,"minimumAgentVersion":"1.0.0","protocolVersion":1,"serverVersion":"2.0.0","type":"serverHello"})";
  EXPECT_EQ(answered_hello(CopyPlatform::macos, legacy), HelloAnswer(server_hello("1.0.0")));

  const std::string platform = std::string(R"({"acceptedCapabilities":)") + kAccepted +
                               R"(,"contract":"api-policy-2","protocolVersion":1,"serverVersion":"2.0.0",)"
                               R"("type":"platformServerHello"})";
  EXPECT_EQ(answered_hello(CopyPlatform::ios, platform), HelloAnswer(server_hello(std::nullopt)));

  const std::string rejected =
      R"({"error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},"minimumAgentVersion":"1.5.0","supportedProtocolVersions":[1],"type":"helloRejected"})";
  for (const auto answer_platform : {CopyPlatform::macos, CopyPlatform::ios}) {
    const auto answer = answered_hello(answer_platform, rejected);
    ASSERT_TRUE(answer) << answer.error().reason;
    ASSERT_TRUE(std::holds_alternative<generated::HelloRejected>(*answer));
    EXPECT_EQ(std::get<generated::HelloRejected>(*answer),
              client::testing::decoded<generated::HelloRejected>(rejected));
  }
}

TEST(AnsweredHello, RefusesWhatIsNotThisContractsHandshake) {
  const std::string legacy = std::string(R"({"acceptedCapabilities":)") + kAccepted +
                             R"(,"protocolVersion":1,"serverVersion":"2.0.0","type":"serverHello"})";
  const std::string platform = std::string(R"({"acceptedCapabilities":)") + kAccepted +
                               R"(,"contract":"api-policy-2","protocolVersion":1,"serverVersion":"2.0.0",)"
                               R"("type":"platformServerHello"})";
  const struct {
    CopyPlatform platform;
    std::string text;
  } cases[] = {
      {CopyPlatform::macos, "not json"},
      {CopyPlatform::macos, R"({"type":"sessionAccepted"})"},
      {CopyPlatform::macos, platform},  // the other contract's hello
      {CopyPlatform::ios, legacy},
      {CopyPlatform::macos,
       R"({"acceptedCapabilities":{},"protocolVersion":1,"serverVersion":"2.0.0","type":"serverHello"})"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(answered_hello(c.platform, c.text)) << c.text;
  }
}

TEST(Subset, AcceptedMayOnlyDropOfferedCapabilities) {
  const auto all = capabilities(true, true, true, true, true, true, true);
  const auto none = capabilities(false, false, false, false, false, false, false);
  const struct {
    generated::AgentCapabilities accepted;
    generated::AgentCapabilities offered;
    bool holds;
  } cases[] = {
      {all, all, true},
      {none, all, true},
      {none, none, true},
      {capabilities(true, false, false, false, true, false, false),
       capabilities(true, true, false, false, true, false, false), true},
      {all, none, false},
      // One extra capability anywhere breaks it: the first and the last of the seven.
      {capabilities(true, false, false, false, false, false, false), none, false},
      {capabilities(false, false, false, false, false, false, true), none, false},
      {capabilities(false, false, false, false, false, true, false),
       capabilities(true, true, true, true, true, false, true), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(subset(c.accepted, c.offered), c.holds) << c.accepted << " of " << c.offered;
  }
}

protocol::json::JsonValue json(std::string_view text) { return *protocol::runtime::schema::parse(text); }

TEST(KeyboardProof, OnlyTheStringAcceptedAdmitsTheKeyboardKey) {
  EXPECT_FALSE(accepts_keyboard_proof(nullptr));
  const struct {
    const char* value;
    bool accepts;
  } cases[] = {
      {R"("accepted")", true}, {R"("possession")", false}, {R"("Accepted")", false}, {R"("accepted ")", false},
      {R"(true)", false},      {R"(["accepted"])", false}, {R"(null)", false},
  };
  for (const auto& c : cases) {
    const auto value = json(c.value);
    EXPECT_EQ(accepts_keyboard_proof(&value), c.accepts) << c.value;
  }
}

protocol::endpoints::EndpointDescriptor connect_descriptor(std::string_view document,
                                                           protocol::endpoints::EndpointAuthorization authorization) {
  protocol::endpoints::EndpointDescriptor descriptor;
  descriptor.document = json(document);
  descriptor.method = "GET";
  descriptor.path = "/v1/dictations/connect";
  descriptor.success_status = 101;
  descriptor.number = 1;
  descriptor.authorization = authorization;
  return descriptor;
}

TEST(ConnectAdmission, TheKeyboardKeyNeedsAnAcceptedProofAndEveryoneADeviceProof) {
  using protocol::endpoints::EndpointAuthorization;
  const auto violation = std::unexpected(ClientError::protocol_violation());
  const auto accepted =
      connect_descriptor(R"({"keyboardProof":"accepted"})", EndpointAuthorization::PrincipalAndDevice);
  const auto possession =
      connect_descriptor(R"({"keyboardProof":"possession"})", EndpointAuthorization::PrincipalAndDevice);
  const auto absent = connect_descriptor("{}", EndpointAuthorization::PrincipalAndDevice);
  const auto bearer =
      connect_descriptor(R"({"keyboardProof":"accepted"})", EndpointAuthorization::PendingDeletionPrincipal);

  EXPECT_TRUE(detail::connect_admitted(accepted, true));
  EXPECT_TRUE(detail::connect_admitted(accepted, false));
  EXPECT_EQ(detail::connect_admitted(possession, true), violation);
  EXPECT_EQ(detail::connect_admitted(absent, true), violation);
  // The device key does not care about the keyboard proof.
  EXPECT_TRUE(detail::connect_admitted(absent, false));
  EXPECT_EQ(detail::connect_admitted(bearer, false), violation);
  EXPECT_EQ(detail::connect_admitted(bearer, true), violation);

  // The catalogue's own endpoint admits both.
  const auto& live = protocol::endpoints::descriptor(protocol::endpoints::Operation::ConnectDictation);
  EXPECT_TRUE(detail::connect_admitted(live, true));
  EXPECT_TRUE(detail::connect_admitted(live, false));
}

}  // namespace
}  // namespace velunor::client::live
