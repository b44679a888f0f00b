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
      {server_hello(R"(,"minimumAgentVersion":"1.0")"), "Filter at minimumAgentVersion: expected a SemVer 2.0.0 version"},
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
}

}  // namespace
}  // namespace velunor::protocol::generated
