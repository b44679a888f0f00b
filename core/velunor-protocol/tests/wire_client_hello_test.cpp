#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/client_hello.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using json::JsonEntry;
using json::JsonValue;
using runtime::MapEntry;
using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

constexpr std::string_view kHelloCapabilities =
    R"({"audioStreaming":true,"focusedElement":true,"readSelection":false,"readSurroundingText":true,)"
    R"("insertText":true,"syntheticKeys":false,"clipboard":true})";

std::string hello(std::string_view members) {
  return std::string(R"({"type":"clientHello","protocolVersion":1,"agentVersion":"1.2.3","platform":"macos",)") +
         R"("capabilities":)" + std::string(kHelloCapabilities) + std::string(members) + "}";
}

std::string platform_hello(std::string_view members, std::string_view capabilities = kHelloCapabilities,
                           std::string_view platform = "windows", std::string_view contract = "api-policy-2") {
  return std::string(R"({"type":"platformClientHello","protocolVersion":2,"agentVersion":"1.2.3","platform":")") +
         std::string(platform) + R"(","capabilities":)" + std::string(capabilities) + R"(,"contract":")" +
         std::string(contract) + "\"" + std::string(members) + "}";
}

TEST(ClientHello, DecodesItsMembersAndRefusesWrongOnes) {
  expect_outcomes<ClientHello>({
      {hello(""), "ok"},
      {R"({"type":"serverHello","protocolVersion":1,"agentVersion":"1.2.3","platform":"macos","capabilities":{}})",
       "InvalidType at type"},
      {R"({"type":"platformClientHello","protocolVersion":1,"agentVersion":"1.2.3","platform":"macos"})",
       "InvalidType at type"},
      {R"({"protocolVersion":1})", "MissingKey at type"},
      {R"({"type":"clientHello","agentVersion":"1.2.3","platform":"macos","capabilities":{}})",
       "MissingKey at protocolVersion"},
      {R"({"type":"clientHello","protocolVersion":1,"agentVersion":"1.2.3","platform":"windows","capabilities":{}})",
       "AnyOf at platform"},
      {R"({"type":"clientHello","protocolVersion":1,"agentVersion":"1.2.3","platform":"macos","capabilities":{}})",
       "MissingKey at capabilities/audioStreaming"},
      {R"({"type":"clientHello","protocolVersion":3.5,"agentVersion":"1.2.3","platform":"macos","capabilities":{}})",
       "Filter at protocolVersion: expected an integer"},
      {R"({"type":"clientHello","protocolVersion":1,"agentVersion":"1.2.3.4","platform":"macos","capabilities":{}})",
       "Filter at agentVersion: expected a SemVer 2.0.0 version"},
      {"[]", "InvalidType at (root)"},
      {R"("clientHello")", "InvalidType at (root)"},
  });
}

TEST(ClientHello, CanonicalBytesFollowTheDeclaredMemberOrder) {
  auto decoded = wire_test::decoded<ClientHello>(
      R"({"capabilities":)" + std::string(kHelloCapabilities) +
      R"(,"platform":"macos","agentVersion":"1.2.3","protocolVersion":3.0,"type":"clientHello"})");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->protocol_version().value(), 3);
  EXPECT_EQ(runtime::schema::canonical_bytes(*decoded),
            R"({"type":"clientHello","protocolVersion":3,"agentVersion":"1.2.3","platform":"macos",)"
            R"("capabilities":{"audioStreaming":true,"focusedElement":true,"readSelection":false,)"
            R"("readSurroundingText":true,"insertText":true,"syntheticKeys":false,"clipboard":true}})");
  EXPECT_EQ(decoded->decoded_json(), decoded->canonical_json());
  expect_round_trip(*decoded);
}

TEST(ClientHello, ToleratesUnknownMembersUnlessTheContextIsStrict) {
  const std::string with_extra = hello(R"(,"foo":{"bar":[1]})");
  auto decoded = wire_test::decoded<ClientHello>(with_extra);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->canonical_json().get("foo"), nullptr);
  EXPECT_EQ(runtime::schema::canonical_bytes(*decoded).find("foo"), std::string::npos);
  EXPECT_EQ(outcome<ClientHello>(with_extra, wire_test::strict_context()), "UnexpectedKey at foo");
}

TEST(ClientHello, RepeatedKeysAreRefusedInMemoryAndByTheScanner) {
  // A value built in code may repeat a key; the decoder refuses it before
  // reading any member.
  auto value = wire_test::parse(hello(""));
  ASSERT_NE(value.if_object(), nullptr);
  auto members = *value.if_object();
  members.push_back(JsonEntry::make("agentVersion", JsonValue::string("1.2.3")));
  EXPECT_EQ(outcome<ClientHello>(JsonValue::object(members)), "UnexpectedKey at agentVersion");

  const std::string repeated = R"({"type":"clientHello", "type":"clientHello"})";
  auto scanned = runtime::schema::decode_canonical<ClientHello>(repeated);
  ASSERT_FALSE(scanned);
  ASSERT_NE(scanned.error().scan(), nullptr);
  EXPECT_EQ(scanned.error().scan()->reason, "duplicate object key");
  EXPECT_EQ(scanned.error().scan()->offset, repeated.rfind("\"type\""));
  EXPECT_EQ(scanned.error().display(), "duplicate object key at byte 23");

  const std::string spaced =
      " {\n\t\"type\" : \"clientHello\" ,\"protocolVersion\": 1 ,\"agentVersion\":\"1.2.3\","
      "\"platform\":\"macos\",\"capabilities\":" +
      std::string(kHelloCapabilities) + "\r\n}  ";
  EXPECT_TRUE(runtime::schema::decode_canonical<ClientHello>(spaced));
}

AgentCapabilities capabilities() {
  auto made = AgentCapabilities::make(true, true, false, true, true, false, true);
  EXPECT_TRUE(made);
  return *made;
}

TEST(ClientHello, MakeBuildsTheHelloTheChannelSends) {
  auto protocol = ProtocolVersion::make(1);
  auto agent = AgentVersion::make(NativeText::from_text("1.2.3"));
  ASSERT_TRUE(protocol && agent);
  auto made = ClientHello::make(*protocol, *agent, capabilities());
  ASSERT_TRUE(made) << made.error().display();
  auto decoded = wire_test::decoded<ClientHello>(hello(""));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*made, *decoded);
  EXPECT_EQ(made->debug(),
            "ClientHello { protocol_version: ProtocolVersion { value: 1 }, agent_version: AgentVersion { value: "
            "NativeText { units: [49, 46, 50, 46, 51] } }, capabilities: AgentCapabilities { audio_streaming: true, "
            "focused_element: true, read_selection: false, read_surrounding_text: true, insert_text: true, "
            "synthetic_keys: false, clipboard: true } }");
  auto other = ClientHello::make(*ProtocolVersion::make(2), *agent, capabilities());
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *made);
}

TEST(ClientHello, ChecksAreObservedUnderTheirSchemaPaths) {
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<ClientHello>(hello(""), observed.context()), "ok");
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{
                                "ClientHello $.fields.protocolVersion.checks[0]",
                                "ClientHello $.fields.protocolVersion.checks[1]",
                                "ClientHello $.fields.agentVersion.checks[0]",
                                "ClientHello $.fields.agentVersion.checks[1]",
                            }));
}

TEST(ClientHelloPlatform, IsDecodedAsAMemberOfClientHello) {
  expect_outcomes<ClientHelloPlatform>(
      {{R"("macos")", "ok"}, {R"("ios")", "AnyOf at (root)"}, {"0", "AnyOf at (root)"}});
  auto macos = wire_test::decoded<ClientHelloPlatform>(R"("macos")");
  ASSERT_TRUE(macos);
  EXPECT_EQ(runtime::schema::canonical_bytes(*macos), R"("macos")");
}

TEST(PlatformClientHello, RefusesEveryMemberItDoesNotName) {
  expect_outcomes<PlatformClientHello>({
      {platform_hello(""), "ok"},
      {platform_hello(R"(,"x":1)"), "Filter at (root)"},
      {platform_hello(R"(,"x":null)"), "Filter at (root)"},
      {platform_hello("", kHelloCapabilities, "windows", "api-policy-1"), "InvalidType at contract"},
      {platform_hello("", kHelloCapabilities, "linux"), "AnyOf at platform"},
      {platform_hello("", R"({"audioStreaming":true,"focusedElement":true,"readSelection":false,)"
                          R"("readSurroundingText":true,"insertText":true,"syntheticKeys":false,"clipboard":1})"),
       "InvalidType at capabilities/clipboard"},
      {platform_hello("",
                      R"({"audioStreaming":true,"focusedElement":true,"readSelection":false,)"
                      R"("readSurroundingText":true,"insertText":true,"syntheticKeys":false,"clipboard":true,"x":0})"),
       "Filter at capabilities"},
  });
  // The allowed-keys check refuses an extra member in every context; a strict
  // one does not turn it into UnexpectedKey.
  EXPECT_EQ(outcome<PlatformClientHello>(platform_hello(R"(,"x":1)"), wire_test::strict_context()), "Filter at (root)");
  auto refused = runtime::schema::from_json<PlatformClientHello>(wire_test::parse(platform_hello(R"(,"x":1)")));
  ASSERT_FALSE(refused);
  ASSERT_NE(refused.error().violation(), nullptr);
  EXPECT_EQ(refused.error().violation()->expected, std::nullopt);
  EXPECT_EQ(refused.error().violation()->nested_path, json::DataPath{});
}

TEST(PlatformClientHello, CanonicalBytesFollowTheDeclaredMemberOrder) {
  auto decoded = wire_test::decoded<PlatformClientHello>(platform_hello(""));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->platform(), Platform::windows);
  EXPECT_EQ(decoded->contract().text(), "api-policy-2");
  EXPECT_TRUE(decoded->extras().empty());
  EXPECT_TRUE(decoded->capabilities().extras().empty());
  EXPECT_EQ(runtime::schema::canonical_bytes(*decoded),
            R"({"type":"platformClientHello","protocolVersion":2,"agentVersion":"1.2.3","platform":"windows",)"
            R"("capabilities":{"audioStreaming":true,"focusedElement":true,"readSelection":false,)"
            R"("readSurroundingText":true,"insertText":true,"syntheticKeys":false,"clipboard":true},)"
            R"("contract":"api-policy-2"})");
  expect_round_trip(*decoded);
}

TEST(PlatformClientHello, MakeRefusesAdditionalMembers) {
  auto caps = PlatformClientHelloCapabilities::make(true, true, false, true, true, false, true, {});
  ASSERT_TRUE(caps) << caps.error().display();
  auto protocol = ProtocolVersion::make(2);
  auto agent = AgentVersion::make(NativeText::from_text("1.2.3"));
  ASSERT_TRUE(protocol && agent);
  auto made = PlatformClientHello::make(*protocol, *agent, Platform::windows, *caps, {});
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(*made, *wire_test::decoded<PlatformClientHello>(platform_hello("")));
  expect_round_trip(*made);

  const std::vector<MapEntry> extra{MapEntry{u"x", JsonValue::integer(1)}};
  EXPECT_EQ(outcome(PlatformClientHello::make(*protocol, *agent, Platform::ios, *caps, extra)), "Filter at (root)");
  EXPECT_EQ(outcome(PlatformClientHelloCapabilities::make(true, true, true, true, true, true, true, extra)),
            "Filter at (root)");
}

TEST(PlatformClientHelloCapabilities, ChecksAreObservedUnderItsParentsSchemaPath) {
  const wire_test::Observed alone;
  EXPECT_EQ(outcome<PlatformClientHelloCapabilities>(kHelloCapabilities, alone.context()), "ok");
  EXPECT_EQ(*alone.seen, std::vector<std::string>{"PlatformClientHello $.fields.capabilities.checks[0]"});

  const wire_test::Observed nested;
  EXPECT_EQ(outcome<PlatformClientHello>(platform_hello(""), nested.context()), "ok");
  EXPECT_EQ(*nested.seen, (std::vector<std::string>{
                              "PlatformClientHello $.fields.protocolVersion.checks[0]",
                              "PlatformClientHello $.fields.protocolVersion.checks[1]",
                              "PlatformClientHello $.fields.agentVersion.checks[0]",
                              "PlatformClientHello $.fields.agentVersion.checks[1]",
                              "PlatformClientHello $.fields.capabilities.checks[0]",
                              "PlatformClientHello $.checks[0]",
                          }));
}

}  // namespace
}  // namespace velunor::protocol::generated
