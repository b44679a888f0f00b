#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/server_hello.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

constexpr std::string_view kCapabilities =
    R"({"audioStreaming":true,"focusedElement":false,"readSelection":true,"readSurroundingText":true,)"
    R"("insertText":true,"syntheticKeys":false,"clipboard":true})";

std::string server_hello(std::string_view members) {
  return R"({"type":"serverHello","protocolVersion":1,"serverVersion":"4.1.0")" + std::string(members) +
         R"(,"acceptedCapabilities":)" + std::string(kCapabilities) + "}";
}

TEST(ServerHello, MinimumAgentVersionIsOptionalButNeverNull) {
  expect_outcomes<ServerHello>({
      {server_hello(""), "ok"},
      {server_hello(R"(,"minimumAgentVersion":"1.0.0")"), "ok"},
      {server_hello(R"(,"minimumAgentVersion":null)"), "InvalidType at minimumAgentVersion"},
      {server_hello(R"(,"minimumAgentVersion":"1.0")"),
       "Filter at minimumAgentVersion: expected a SemVer 2.0.0 version"},
      {R"({"type":"serverHello","protocolVersion":1,"serverVersion":"4.1.0"})", "MissingKey at acceptedCapabilities"},
      {R"({"type":"platformServerHello","protocolVersion":1})", "InvalidType at type"},
  });
  auto without = wire_test::decoded<ServerHello>(server_hello(""));
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->minimum_agent_version());
  EXPECT_EQ(runtime::schema::canonical_bytes(*without).find("minimumAgentVersion"), std::string::npos);
}

TEST(ServerHello, MakeBuildsTheHelloThePlatformContractIsTurnedInto) {
  auto hello = wire_test::decoded<ServerHello>(server_hello(R"(,"minimumAgentVersion":"1.0.0")"));
  ASSERT_TRUE(hello);
  auto made = ServerHello::make(hello->protocol_version(), hello->server_version(), hello->minimum_agent_version(),
                                hello->accepted_capabilities());
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(*made, *hello);
  EXPECT_EQ(runtime::schema::canonical_bytes(*made),
            R"({"type":"serverHello","protocolVersion":1,"serverVersion":"4.1.0","minimumAgentVersion":"1.0.0",)"
            R"("acceptedCapabilities":{"audioStreaming":true,"focusedElement":false,"readSelection":true,)"
            R"("readSurroundingText":true,"insertText":true,"syntheticKeys":false,"clipboard":true}})");
}

TEST(HelloRejected, NamesTheIncompatibilityAndTheSupportedVersions) {
  constexpr std::string_view kError = R"("error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"})";
  auto rejected = [&](std::string_view versions, std::string_view members = "") {
    return R"({"type":"helloRejected",)" + std::string(kError) + R"(,"supportedProtocolVersions":)" +
           std::string(versions) + std::string(members) + "}";
  };
  expect_outcomes<HelloRejected>({
      {rejected("[1,2]"), "ok"},
      {rejected("[2.0]", R"(,"minimumAgentVersion":"3.0.0")"), "ok"},
      {rejected("[]"), "MissingKey at supportedProtocolVersions/0"},
      {rejected(R"([1,"2"])"), "InvalidType at supportedProtocolVersions/1"},
      {rejected("[1,256]"), "Filter at supportedProtocolVersions/1: expected a value between 1 and 255"},
      {rejected("1"), "InvalidType at supportedProtocolVersions"},
      {R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"notWebSocket"},)"
       R"("supportedProtocolVersions":[1]})",
       "AnyOf at error/reason"},
      {R"({"type":"helloRejected","error":{"_tag":"UpgradeRequired","reason":"agentVersionTooOld"},)"
       R"("supportedProtocolVersions":[1]})",
       "InvalidType at error/_tag"},
  });
  auto decoded = wire_test::decoded<HelloRejected>(rejected("[3,1]"));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->supported_protocol_versions().size(), 2u);
  EXPECT_EQ(decoded->supported_protocol_versions()[0].value(), 3);
  EXPECT_EQ(decoded->error().reason(), IncompatibleClientReason::agentVersionTooOld);

  auto made = HelloRejected::make(decoded->error(), decoded->supported_protocol_versions(), std::nullopt);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, *decoded);
  EXPECT_EQ(outcome(HelloRejected::make(decoded->error(), {}, std::nullopt)),
            "MissingKey at supportedProtocolVersions/0");
}

TEST(SessionAccepted, CarriesNoData) {
  expect_outcomes<SessionAccepted>({
      {R"({"type":"sessionAccepted"})", "ok"},
      {R"({"type":"sessionAccepted","sessionId":"x"})", "ok"},
      {R"({"type":"sessionStarted"})", "InvalidType at type"},
  });
  EXPECT_EQ(outcome<SessionAccepted>(R"({"type":"sessionAccepted","sessionId":"x"})", wire_test::strict_context()),
            "UnexpectedKey at sessionId");
}

TEST(ServerHelloFamily, EveryTypeRoundTrips) {
  auto hello = wire_test::decoded<ServerHello>(server_hello(R"(,"minimumAgentVersion":"2.0.0-rc.1")"));
  ASSERT_TRUE(hello);
  expect_round_trip(*hello);
  expect_round_trip(SessionAccepted());
  auto rejected = wire_test::decoded<HelloRejected>(
      R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"unsupportedProtocolVersion"},)"
      R"("supportedProtocolVersions":[2,3],"minimumAgentVersion":"1.4.0"})");
  ASSERT_TRUE(rejected);
  expect_round_trip(*rejected);
}

}  // namespace
}  // namespace velunor::protocol::generated
