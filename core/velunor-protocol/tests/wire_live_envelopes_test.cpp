#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/live_envelopes.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::canonical_sample;
using live_test::expect_detailed;
using wire_test::outcome;

constexpr std::string_view kCapabilities =
    R"({"audioStreaming":true,"focusedElement":true,"readSelection":true,"readSurroundingText":true,)"
    R"("insertText":true,"syntheticKeys":false,"clipboard":true})";
const std::string kServerHello = R"({"type":"serverHello","protocolVersion":1,"serverVersion":"2.4.0",)"
                                 R"("acceptedCapabilities":)" + std::string(kCapabilities) + "}";
constexpr std::string_view kRejected =
    R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},)"
    R"("supportedProtocolVersions":[2,3],"minimumAgentVersion":"2.0.0"})";

TEST(LiveEnvelopesFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"ServerHandshake (hello)", kServerHello, &canonical_sample<ServerHandshake>},
      {"ServerHandshake (rejected)", std::string(kRejected), &canonical_sample<ServerHandshake>},
  });
}

TEST(ServerHandshake, TheTypeChoosesTheHelloOrTheRejection) {
  expect_detailed<ServerHandshake>({
      {kServerHello, "ok"},
      {kRejected, "ok"},
      {R"({"type":"platformServerHello","protocolVersion":1,"serverVersion":"2.4.0","acceptedCapabilities":)" +
           std::string(kCapabilities) + R"(,"contract":"api-policy-2"})",
       "AnyOf at (root)"},
      {R"({"type":"sessionAccepted"})", "AnyOf at (root)"},
      {R"({"protocolVersion":1})", "AnyOf at (root)"},
      {"[]", "AnyOf at (root)"},
      // A known kind with a bad body is that member's failure; the other is not tried.
      {R"({"type":"serverHello","serverVersion":"2.4.0"})", "MissingKey at protocolVersion"},
      {R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"agentVersionTooOld"},)"
       R"("supportedProtocolVersions":[]})",
       "MissingKey at supportedProtocolVersions/0"},
  });
  auto hello = wire_test::decoded<ServerHandshake>(kServerHello);
  ASSERT_TRUE(hello);
  ASSERT_TRUE(std::holds_alternative<ServerHello>(hello->value()));
  EXPECT_EQ(std::get<ServerHello>(hello->value()).server_version().text(), "2.4.0");
  auto rejected = runtime::schema::decode_canonical<ServerHandshake>(kRejected);
  ASSERT_TRUE(rejected);
  EXPECT_TRUE(std::holds_alternative<HelloRejected>(rejected->value()));

  const std::string trailing = kServerHello + " {}";
  auto scanned = runtime::schema::decode_canonical<ServerHandshake>(trailing);
  ASSERT_FALSE(scanned);
  ASSERT_NE(scanned.error().scan(), nullptr);
  EXPECT_EQ(scanned.error().scan()->reason, "trailing bytes after the document");
  EXPECT_EQ(scanned.error().scan()->offset, kServerHello.size() + 1);
}

TEST(ServerHandshake, TheChosenMemberIsObservedUnderItsPosition) {
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<ServerHandshake>(kRejected, observed.context()), "ok");
  ASSERT_FALSE(observed.seen->empty());
  EXPECT_EQ(observed.seen->front(), "ServerHandshake $.members[1].fields.supportedProtocolVersions.elements[0].checks[0]");
}

}  // namespace
}  // namespace velunor::protocol::generated
