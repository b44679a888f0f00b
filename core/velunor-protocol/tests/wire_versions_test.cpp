#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/versions.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace wire_versions_test {

using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

constexpr std::string_view kNotSemVer = "Filter at (root): expected a SemVer 2.0.0 version";

TEST(AgentVersion, AcceptsSemVerAndReportsTheFirstFailingCheck) {
  const std::string at_64 = "\"1.0.0-" + std::string(58, 'a') + "\"";
  const std::string at_65 = "\"1.0.0-" + std::string(59, 'a') + "\"";
  expect_outcomes<AgentVersion>({
      {R"("1.2.3")", "ok"},
      {R"("1.0.0-rc1")", "ok"},
      {R"("1.0.0-beta.2+build.5")", "ok"},
      {at_64, "ok"},
      {R"("01.2.3")", kNotSemVer},
      {R"("1.2")", kNotSemVer},
      {R"("v1.2.3")", kNotSemVer},
      {R"("1.0.0-01")", kNotSemVer},
      {R"("1.0.0+")", kNotSemVer},
      // Over-long and no SemVer either: the length check comes first.
      {at_65, "Filter at (root): expected a value with a length of at most 64"},
      {"\"" + std::string(65, 'x') + "\"", "Filter at (root): expected a value with a length of at most 64"},
      {"1", "InvalidType at (root)"},
  });
}

TEST(AgentVersion, MakeChecksTheTextAndKeepsItsUnits) {
  auto version = AgentVersion::make(NativeText::from_text("2.0.0-beta.1"));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->text(), "2.0.0-beta.1");
  EXPECT_EQ(version->value().units, u"2.0.0-beta.1");
  EXPECT_EQ(version->debug(),
            "AgentVersion { value: NativeText { units: [50, 46, 48, 46, 48, 45, 98, 101, 116, 97, 46, 49] } }");
  EXPECT_EQ(outcome(AgentVersion::make(NativeText::from_text("2.0"))), kNotSemVer);
}

TEST(ProtocolVersion, ReadsWholeNumbersBetweenOneAnd255) {
  expect_outcomes<ProtocolVersion>({
      {"1", "ok"},
      {"255", "ok"},
      {"2.0", "ok"},
      {"0", "Filter at (root): expected a value between 1 and 255"},
      {"256", "Filter at (root): expected a value between 1 and 255"},
      {"1.5", "Filter at (root): expected an integer"},
      {R"("2")", "InvalidType at (root)"},
      {R"("NaN")", "InvalidType at (root)"},
      {"null", "InvalidType at (root)"},
  });
  auto two = runtime::schema::from_json<ProtocolVersion>(wire_test::parse("2.0"));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->value(), 2);
  EXPECT_EQ(runtime::schema::canonical_bytes(*two), "2");
  EXPECT_EQ(outcome(ProtocolVersion::make(0)), "Filter at (root): expected a value between 1 and 255");
}

TEST(Platform, MatchesItsLiteralsExactly) {
  expect_outcomes<Platform>({
      {R"("macos")", "ok"},
      {R"("windows")", "ok"},
      {R"("ios")", "ok"},
      {R"("macOS")", "AnyOf at (root)"},
      {R"("Windows")", "AnyOf at (root)"},
      {R"("ios ")", "AnyOf at (root)"},
      {"null", "AnyOf at (root)"},
      {"1", "AnyOf at (root)"},
  });
  auto ios = runtime::schema::from_json<Platform>(wire_test::parse(R"("ios")"));
  ASSERT_TRUE(ios);
  EXPECT_EQ(*ios, Platform::ios);
  EXPECT_EQ(ios->canonical_json(), json::JsonValue::string("ios"));
  EXPECT_EQ(ios->debug(), "ios");
}

constexpr std::string_view kCapabilities =
    R"({"audioStreaming":true,"focusedElement":false,"readSelection":true,"readSurroundingText":false,)"
    R"("insertText":true,"syntheticKeys":false,"clipboard":true})";

TEST(AgentCapabilities, RequiresSevenBooleansAndToleratesOthersUnlessStrict) {
  expect_outcomes<AgentCapabilities>({
      {kCapabilities, "ok"},
      {R"({"audioStreaming":true,"focusedElement":false,"readSelection":true,"readSurroundingText":false,)"
       R"("insertText":true,"syntheticKeys":false})",
       "MissingKey at clipboard"},
      {R"({"audioStreaming":true,"focusedElement":false,"readSelection":true,"readSurroundingText":false,)"
       R"("insertText":true,"syntheticKeys":false,"clipboard":1})",
       "InvalidType at clipboard"},
      {R"({"audioStreaming":true,"focusedElement":false,"readSelection":true,"readSurroundingText":false,)"
       R"("insertText":true,"syntheticKeys":false,"clipboard":true,"eighth":true})",
       "ok"},
      {"[]", "InvalidType at (root)"},
  });
  EXPECT_EQ(outcome<AgentCapabilities>(
                R"({"audioStreaming":true,"focusedElement":false,"readSelection":true,"readSurroundingText":false,)"
                R"("insertText":true,"syntheticKeys":false,"clipboard":true,"eighth":true})",
                wire_test::strict_context()),
            "UnexpectedKey at eighth");
  auto capabilities = wire_test::decoded<AgentCapabilities>(kCapabilities);
  ASSERT_TRUE(capabilities);
  EXPECT_TRUE(capabilities->audio_streaming());
  EXPECT_FALSE(capabilities->read_surrounding_text());
  EXPECT_TRUE(capabilities->clipboard());
  expect_round_trip(*capabilities);
}

TEST(ClientCompatibility, ReasonIsPresentExactlyWhenAnUpdateIsRequired) {
  expect_outcomes<ClientCompatibility>({
      {R"({"state":"supported","minimumAgentVersion":"1.0.0"})", "ok"},
      {R"({"state":"updateRequired","reason":"agentVersionTooOld","minimumAgentVersion":"2.0.0"})", "ok"},
      {R"({"state":"updateRequired","minimumAgentVersion":"2.0.0"})", "Filter at (root)"},
      {R"({"state":"supported","reason":"agentVersionTooOld","minimumAgentVersion":"1.0.0"})", "Filter at (root)"},
      {R"({"state":"supported","reason":null,"minimumAgentVersion":"1.0.0"})", "AnyOf at reason"},
      {R"({"state":"Supported","minimumAgentVersion":"1.0.0"})", "AnyOf at state"},
      {R"({"state":"supported","minimumAgentVersion":"1.0"})",
       "Filter at minimumAgentVersion: expected a SemVer 2.0.0 version"},
      {R"({"state":"supported"})", "MissingKey at minimumAgentVersion"},
  });
  auto refused = ClientCompatibility::decode(
      wire_test::parse(R"({"state":"updateRequired","minimumAgentVersion":"2.0.0"})"), {"compatibility"}, {});
  ASSERT_FALSE(refused);
  const auto* violation = refused.error().violation();
  ASSERT_NE(violation, nullptr);
  EXPECT_EQ(violation->path, json::DataPath{"compatibility"});
  EXPECT_EQ(violation->nested_path, json::DataPath{"reason"});
  EXPECT_EQ(violation->returned_issue, "reason is present exactly when an update is required");
  EXPECT_EQ(violation->expected, std::nullopt);
}

TEST(ClientCompatibility, WritesReasonOnlyWhenPresent) {
  auto supported = wire_test::decoded<ClientCompatibility>(R"({"minimumAgentVersion":"1.0.0","state":"supported"})");
  ASSERT_TRUE(supported);
  EXPECT_EQ(supported->reason(), std::nullopt);
  EXPECT_EQ(runtime::schema::canonical_bytes(*supported), R"({"state":"supported","minimumAgentVersion":"1.0.0"})");
  expect_round_trip(*supported);
  auto update = wire_test::decoded<ClientCompatibility>(
      R"({"state":"updateRequired","reason":"clientUpdateRequired","minimumAgentVersion":"3.1.4"})");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->reason(), CompatibilityReason::clientUpdateRequired);
  EXPECT_EQ(update->debug(),
            "ClientCompatibility { state: updateRequired, reason: Some(clientUpdateRequired), minimum_agent_version: "
            "AgentVersion { value: NativeText { units: [51, 46, 49, 46, 52] } } }");
  expect_round_trip(*update);
}

TEST(ProtocolRequirements, ReadsAndWritesCurrentAndMinimum) {
  expect_outcomes<ProtocolRequirements>({
      {R"({"current":3,"minimumAgentVersion":"1.4.0"})", "ok"},
      {R"({"current":"1","minimumAgentVersion":"1.4.0"})", "InvalidType at current"},
      {R"({"current":0,"minimumAgentVersion":"1.4.0"})", "Filter at current: expected a value between 1 and 255"},
  });
  auto requirements = wire_test::decoded<ProtocolRequirements>(R"({"minimumAgentVersion":"1.4.0","current":3.0})");
  ASSERT_TRUE(requirements);
  EXPECT_EQ(requirements->current().value(), 3);
  EXPECT_EQ(runtime::schema::canonical_bytes(*requirements), R"({"current":3,"minimumAgentVersion":"1.4.0"})");
  expect_round_trip(*requirements);
}

TEST(IosRelease, ChannelIsFixedAndTheAddressOptional) {
  expect_outcomes<IosRelease>({
      {R"({"channel":"appStore"})", "ok"},
      {R"({"channel":"appStore","appStoreUrl":"https://apps.example.com/app/velunor"})", "ok"},
      {R"({"channel":"beta"})", "InvalidType at channel"},
      {R"({})", "MissingKey at channel"},
      {R"({"channel":"appStore","appStoreUrl":"http://apps.example.com"})",
       "Filter at appStoreUrl: expected an https URL without credentials"},
      // Present null is not absence: it is read as an address and refused.
      {R"({"channel":"appStore","appStoreUrl":null})", "InvalidType at appStoreUrl"},
  });
  auto bare = wire_test::decoded<IosRelease>(R"({"channel":"appStore"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->app_store_url(), std::nullopt);
  EXPECT_EQ(runtime::schema::canonical_bytes(*bare), R"({"channel":"appStore"})");
  expect_round_trip(*bare);
  auto linked =
      wire_test::decoded<IosRelease>(R"({"appStoreUrl":"https://apps.example.com:8443/a?b#c","channel":"appStore"})");
  ASSERT_TRUE(linked);
  EXPECT_EQ(runtime::schema::canonical_bytes(*linked),
            R"({"channel":"appStore","appStoreUrl":"https://apps.example.com:8443/a?b#c"})");
  expect_round_trip(*linked);
}

}  // namespace wire_versions_test
}  // namespace velunor::protocol::generated
