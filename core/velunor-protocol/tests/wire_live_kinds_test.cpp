#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/live_kinds.hpp"
#include "velunor/protocol/generated/platform_server_hello.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::canonical_sample;
using wire_test::expect_outcomes;
using wire_test::outcome;

constexpr std::string_view kKindsCapabilities =
    R"({"readSelection":true,"readSurroundingText":false,"insertText":true,"replaceSelection":true,)"
    R"("replaceRange":false,"syntheticKeys":true})";

constexpr std::string_view kHello =
    R"({"type":"platformServerHello","protocolVersion":2,"serverVersion":"3.1.0","minimumAgentVersion":"1.2.0",)"
    R"("acceptedCapabilities":{"audioStreaming":true,"focusedElement":true,"readSelection":false,)"
    R"("readSurroundingText":true,"insertText":true,"syntheticKeys":false,"clipboard":true},"contract":"api-policy-2"})";

TEST(LiveKindsFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"TargetCapabilities", std::string(kKindsCapabilities), &canonical_sample<TargetCapabilities>},
      {"ActionFailureReason", R"("executionFailed")", &canonical_sample<ActionFailureReason>},
      {"ActionRejectionReason", R"("emptyTranscript")", &canonical_sample<ActionRejectionReason>},
      {"FieldState", R"("hasText")", &canonical_sample<FieldState>},
      {"TemplateHow", R"("automatic")", &canonical_sample<TemplateHow>},
      {"TemplateNote", R"("couldNotApply")", &canonical_sample<TemplateNote>},
  });
}

TEST(PlatformServerHelloFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"PlatformServerHello", std::string(kHello), &canonical_sample<PlatformServerHello>},
  });
}

TEST(TargetCapabilities, SixRequiredBooleansInAnyCombination) {
  expect_outcomes<TargetCapabilities>({
      {kKindsCapabilities, "ok"},
      {R"({"readSelection":false,"readSurroundingText":false,"insertText":false,"replaceSelection":false,)"
       R"("replaceRange":false,"syntheticKeys":false})",
       "ok"},
      {R"({"readSelection":true,"readSurroundingText":false,"insertText":true,"replaceSelection":true,)"
       R"("replaceRange":false})",
       "MissingKey at syntheticKeys"},
      {R"({"readSelection":1,"readSurroundingText":false,"insertText":true,"replaceSelection":true,)"
       R"("replaceRange":false,"syntheticKeys":true})",
       "InvalidType at readSelection"},
      {"null", "InvalidType at (root)"},
  });
  auto capabilities = wire_test::decoded<TargetCapabilities>(kKindsCapabilities);
  ASSERT_TRUE(capabilities);
  EXPECT_TRUE(capabilities->replace_selection());
  EXPECT_FALSE(capabilities->replace_range());
}

// Every literal set compares code unit for code unit: no case folding, no trimming.
TEST(LiveEnumerations, MatchTheirLiteralsExactly) {
  expect_outcomes<ActionFailureReason>({
      {R"("permissionDenied")", "ok"},
      {R"("PermissionDenied")", "AnyOf at (root)"},
      {R"("noReadback")", "AnyOf at (root)"},
  });
  expect_outcomes<ActionRejectionReason>(
      {{R"("preconditionMissing")", "ok"}, {R"("actiondisabled")", "AnyOf at (root)"}});
  expect_outcomes<FieldState>({{R"("empty")", "ok"}, {R"("hastext")", "AnyOf at (root)"}, {"null", "AnyOf at (root)"}});
  expect_outcomes<TemplateHow>({
      {R"("offered")", "ok"},
      {R"("")", "AnyOf at (root)"},
      {R"("named ")", "AnyOf at (root)"},
      {"1", "AnyOf at (root)"},
      {"{}", "AnyOf at (root)"},
  });
  expect_outcomes<TemplateNote>({{R"("notInThisApp")", "ok"}, {R"("NewMessageOnly")", "AnyOf at (root)"}});
  auto how = wire_test::decoded<TemplateHow>(R"("automatic")");
  ASSERT_TRUE(how);
  EXPECT_EQ(*how, TemplateHow::automatic);
}

std::string hello_with(std::string_view from, std::string_view to) {
  std::string text(kHello);
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(PlatformServerHello, LiteralsVersionsAndOptionalMinimum) {
  expect_outcomes<PlatformServerHello>({
      {kHello, "ok"},
      {hello_with(R"("api-policy-2")", R"("api-policy-1")"), "InvalidType at contract"},
      {hello_with(R"(,"contract":"api-policy-2")", ""), "MissingKey at contract"},
      {hello_with(R"("platformServerHello")", R"("serverHello")"), "InvalidType at type"},
      {hello_with(R"("1.2.0")", "null"), "InvalidType at minimumAgentVersion"},
      {hello_with(R"("3.1.0")", "\"3.1.0-" + live_test::repeat("a", 59) + "\""),
       "Filter at serverVersion: expected a value with a length of at most 64"},
      {hello_with(R"("protocolVersion":2)", R"("protocolVersion":256)"),
       "Filter at protocolVersion: expected a value between 1 and 255"},
      {hello_with(R"("clipboard":true)", R"("clipboard":"yes")"), "InvalidType at acceptedCapabilities/clipboard"},
  });
  auto bare = wire_test::decoded<PlatformServerHello>(hello_with(R"("minimumAgentVersion":"1.2.0",)", ""));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->minimum_agent_version(), std::nullopt);
  EXPECT_EQ(bare->server_version().text(), "3.1.0");
  EXPECT_EQ(runtime::schema::canonical_bytes(*bare).find("minimumAgentVersion"), std::string::npos);
  const std::string extra = hello_with(R"("contract")", R"("x":1,"contract")");
  EXPECT_EQ(outcome<PlatformServerHello>(extra), "ok");
  EXPECT_EQ(outcome<PlatformServerHello>(extra, wire_test::strict_context()), "UnexpectedKey at x");
}

}  // namespace
}  // namespace velunor::protocol::generated
