#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/platform_handshake.hpp"
#include "velunor/protocol/generated/server_payload.hpp"
#include "velunor/protocol/generated/template_outcome.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {
namespace payload_part_documents {

using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

constexpr std::string_view kPartsCapabilities =
    R"({"audioStreaming":true,"focusedElement":true,"readSelection":true,"readSurroundingText":true,)"
    R"("insertText":true,"syntheticKeys":true,"clipboard":false})";

std::string platform_hello(std::string_view contract_member) {
  return R"({"type":"platformServerHello","protocolVersion":2,"serverVersion":"5.0.0","acceptedCapabilities":)" +
         std::string(kPartsCapabilities) + std::string(contract_member) + "}";
}

TEST(PlatformServerHandshake, ChoosesAMemberOnlyWhenEveryDiscriminatorMatches) {
  expect_outcomes<PlatformServerHandshake>({
      {platform_hello(R"(,"contract":"api-policy-2")"), "ok"},
      {R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"unsupportedProtocolVersion"},)"
       R"("supportedProtocolVersions":[1]})",
       "ok"},
      // Another contract, or none, is no platform hello at all.
      {platform_hello(R"(,"contract":"api-policy-1")"), "AnyOf at (root)"},
      {platform_hello(""), "AnyOf at (root)"},
      {R"({"type":"serverHello"})", "AnyOf at (root)"},
      {R"({"type":"sessionAccepted"})", "AnyOf at (root)"},
      {"[]", "AnyOf at (root)"},
      // A chosen member's own failure is the union's.
      {R"({"type":"helloRejected","supportedProtocolVersions":[]})", "MissingKey at error"},
  });
  const std::string bytes = " " + platform_hello(R"(, "contract" : "api-policy-2")") + "\n";
  auto hello = runtime::schema::decode_canonical<PlatformServerHandshake>(bytes);
  ASSERT_TRUE(hello) << hello.error().display();
  EXPECT_TRUE(std::holds_alternative<PlatformServerHello>(hello->value()));
  expect_round_trip(*hello);
  auto truncated = runtime::schema::decode_canonical<PlatformServerHandshake>(R"({"type":"helloRejected")");
  ASSERT_FALSE(truncated);
  EXPECT_NE(truncated.error().scan(), nullptr);
}

std::string outcome_json(std::string_view sections, std::string_view how = "named") {
  return R"({"templateId":"7c9e6679-7425-40de-944b-e07fc1f90ae7","name":"Referral","how":")" + std::string(how) +
         R"(","inserted":"formatted","alternative":"Dear Dr Lee","missingSections":)" + std::string(sections) +
         R"(,"signOff":"added"})";
}

TEST(TemplateOutcome, ReadsEveryMemberAndNamesTheBadHeading) {
  expect_outcomes<TemplateOutcome>({
      {outcome_json("[]"), "ok"},
      {outcome_json(R"(["History","Plan"])"), "ok"},
      {outcome_json(R"(["History"," Plan"])"), "Filter at missingSections/1: expected a trimmed, non-empty line"},
      {outcome_json("[]", "Named"), "AnyOf at how"},
      {outcome_json("null"), "InvalidType at missingSections"},
      {"null", "InvalidType at (root)"},
  });
  auto decoded = wire_test::decoded<TemplateOutcome>(outcome_json(R"(["History"])", "offered"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->how(), TemplateHow::offered);
  EXPECT_EQ(decoded->missing_sections().size(), 1u);
  const TemplateOutcome copy = *decoded;
  EXPECT_EQ(copy, *decoded);
  // The alternative is transcript text: it is not shown.
  EXPECT_NE(decoded->debug().find("alternative: TranscriptText { value: [REDACTED] }"), std::string::npos);
  expect_round_trip(*decoded);
}

TEST(ActionRejected, ReadsItsReason) {
  expect_outcomes<ActionRejected>({
      {R"({"type":"actionRejected","reason":"emptyTranscript"})", "ok"},
      {R"({"type":"actionRejected","reason":"EmptyTranscript"})", "AnyOf at reason"},
      {R"({"type":"actionRejected","reason":3})", "AnyOf at reason"},
      {R"({"type":"actionRejected"})", "MissingKey at reason"},
      {R"({"type":"actionPlanned","reason":"emptyTranscript"})", "InvalidType at type"},
  });
  auto rejected = wire_test::decoded<ActionRejected>(R"({"reason":"secureTarget","type":"actionRejected"})");
  ASSERT_TRUE(rejected);
  EXPECT_EQ(runtime::schema::canonical_bytes(*rejected), R"({"type":"actionRejected","reason":"secureTarget"})");
  expect_round_trip(*rejected);
}

}  // namespace payload_part_documents
}  // namespace
}  // namespace velunor::protocol::generated
