#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/reliability_capabilities.hpp"
#include "velunor/protocol/generated/reliability_diagnostics.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace wire_reliability_diagnostics_test {

using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

constexpr std::string_view kStep = R"({"elapsedMs":0,"stage":"admission","result":"observed"})";

// Steps as a JSON array: `count` copies of the smallest step, the one at
// `bad` (when given) replaced.
std::string steps(std::size_t count, std::optional<std::size_t> bad = std::nullopt,
                  std::string_view bad_step = R"({"elapsedMs":0,"stage":"admission","result":"Passed"})") {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ",";
    out += (bad && *bad == i) ? bad_step : kStep;
  }
  return out + "]";
}

std::string diagnostic(int version, std::string_view step_list, std::string_view more = "") {
  return R"({"version":)" + std::to_string(version) + R"(,"completeness":"complete")" + std::string(more) +
         R"(,"steps":)" + std::string(step_list) + "}";
}

TEST(ReliabilityDiagnosticStep, ElapsedTimeStageAndResultAreRequired) {
  expect_outcomes<ReliabilityDiagnosticStep>({
      {kStep, "ok"},
      {R"({"elapsedMs":60000.0,"stage":"verification","result":"passed","gate":"none"})", "ok"},
      {R"({"elapsedMs":60001,"stage":"admission","result":"observed"})",
       "Filter at elapsedMs: expected a value between 0 and 60000"},
      {R"({"elapsedMs":-1,"stage":"admission","result":"observed"})",
       "Filter at elapsedMs: expected a value between 0 and 60000"},
      {R"({"elapsedMs":12.5,"stage":"admission","result":"observed"})", "Filter at elapsedMs: expected an integer"},
      {R"({"elapsedMs":"1","stage":"admission","result":"observed"})", "InvalidType at elapsedMs"},
      {R"({"stage":"admission","result":"observed"})", "MissingKey at elapsedMs"},
      {R"({"elapsedMs":0,"stage":"admission","result":"Passed"})", "AnyOf at result"},
      {R"({"elapsedMs":0,"stage":"admission","result":null})", "AnyOf at result"},
      {R"({"elapsedMs":0,"stage":"admission","result":"observed","caretCheck":"Unread"})", "AnyOf at caretCheck"},
  });
  // "none" is a gate, which an absent gate is not.
  auto with_none = wire_test::decoded<ReliabilityDiagnosticStep>(
      R"({"elapsedMs":0,"stage":"admission","result":"observed","gate":"none"})");
  auto without = wire_test::decoded<ReliabilityDiagnosticStep>(kStep);
  ASSERT_TRUE(with_none && without);
  EXPECT_EQ(with_none->gate(), ReliabilityGate(ReliabilityGate::none));
  EXPECT_NE(*with_none, *without);
  EXPECT_EQ(runtime::schema::canonical_bytes(*without), kStep);
}

TEST(ReliabilityAttemptDiagnostic, GenerationsAreToldApartByTheirVersion) {
  expect_outcomes<ReliabilityAttemptDiagnostic>({
      {R"({"version":1.0,"completeness":"complete","steps":[]})", "ok"},
      {diagnostic(3, "[]"), "InvalidType at version"},
      {R"({"version":"1","completeness":"complete","steps":[]})", "InvalidType at version"},
      {R"({"completeness":"complete","steps":[]})", "MissingKey at version"},
      {diagnostic(1, steps(8)), "ok"},
      {diagnostic(1, steps(9)), "Filter at steps: expected a value with a length of at most 8"},
      {diagnostic(1, steps(9, 2)), "AnyOf at steps/2/result"},
      {diagnostic(1, "[]", R"(,"appVersion":"9999.9999.9999")"), "ok"},
      {diagnostic(1, "[]", R"(,"appVersion":"01.2.3")"), "Filter at appVersion: expected a semver core"},
      {diagnostic(1, "[]", R"(,"appVersion":"1.2")"), "Filter at appVersion: expected a semver core"},
      {diagnostic(1, "[]", R"(,"appVersion":"1.2.3-beta")"), "Filter at appVersion: expected a semver core"},
      {diagnostic(1, "[]", R"(,"appVersion":null)"), "InvalidType at appVersion"},
      {diagnostic(1, "[]", R"(,"supportsInsertAtCaret":null)"), "InvalidType at supportsInsertAtCaret"},
      {diagnostic(1, "[]", R"(,"boundary":{})"), "ok"},
      {R"({"version":1,"completeness":"Complete","steps":[]})", "AnyOf at completeness"},
  });
  expect_outcomes<ReliabilityAttemptDiagnosticV3>({
      {diagnostic(3, "[]"), "ok"},
      {diagnostic(1, "[]"), "InvalidType at version"},
      {diagnostic(3, "[]", R"(,"boundary":{"audioFailure":"Unknown"})"), "AnyOf at boundary/audioFailure"},
  });
  // Generation 1 has no boundary: a strict context refuses it, the default drops it.
  EXPECT_EQ(
      outcome<ReliabilityAttemptDiagnostic>(diagnostic(1, "[]", R"(,"boundary":{})"), wire_test::strict_context()),
      "UnexpectedKey at boundary");
  auto dropped = wire_test::decoded<ReliabilityAttemptDiagnostic>(diagnostic(1, "[]", R"(,"boundary":{})"));
  ASSERT_TRUE(dropped);
  EXPECT_EQ(runtime::schema::canonical_bytes(*dropped), R"({"version":1,"completeness":"complete","steps":[]})");
}

TEST(ReliabilityAttemptDiagnostic, OlderStepsDropOrRefuseTheNewerMembers) {
  const std::string with_difference =
      diagnostic(2, R"([{"elapsedMs":3,"stage":"verification","result":"failed","readbackDiffers":"atEnd"}])");
  auto v2 = wire_test::decoded<ReliabilityAttemptDiagnosticV2>(with_difference);
  ASSERT_TRUE(v2);
  EXPECT_EQ(
      runtime::schema::canonical_bytes(*v2),
      R"({"version":2,"completeness":"complete","steps":[{"elapsedMs":3,"stage":"verification","result":"failed"}]})");
  EXPECT_EQ(outcome<ReliabilityAttemptDiagnosticV2>(with_difference, wire_test::strict_context()),
            "UnexpectedKey at steps/0/readbackDiffers");
  EXPECT_EQ(
      outcome<ReliabilityAttemptDiagnosticV3>(
          diagnostic(3, R"([{"elapsedMs":3,"stage":"verification","result":"failed","readbackDiffers":"atEnd"}])"),
          wire_test::strict_context()),
      "ok");
}

TEST(ReliabilityAttemptDetail, TheVersionMemberChoosesTheGeneration) {
  expect_outcomes<ReliabilityAttemptDetail>({
      {diagnostic(1, "[]"), "ok"},
      {diagnostic(2, "[]"), "ok"},
      {R"({"version":3.0,"completeness":"unavailable","steps":[]})", "ok"},
      {"null", "AnyOf at (root)"},
      {R"({"completeness":"complete","steps":[]})", "AnyOf at (root)"},
      {diagnostic(4, "[]"), "AnyOf at (root)"},
      {R"({"version":"3","completeness":"complete","steps":[]})", "AnyOf at (root)"},
      // Once chosen, only that generation is tried.
      {diagnostic(3, steps(1, 0)), "AnyOf at steps/0/result"},
  });
  auto third =
      wire_test::decoded<ReliabilityAttemptDetail>(R"({"version":3.0,"completeness":"unavailable","steps":[]})");
  ASSERT_TRUE(third);
  ASSERT_TRUE(std::holds_alternative<ReliabilityAttemptDiagnosticV3>(third->value()));
  EXPECT_EQ(
      third->debug(),
      "ReliabilityAttemptDiagnosticV3(ReliabilityAttemptDiagnosticV3 { completeness: Unavailable, app_version: None, "
      "supports_read_selection: None, supports_read_surrounding_text: None, supports_insert_at_caret: None, "
      "supports_replace_selection: None, steps: [], boundary: None })");
  EXPECT_NE(*third, *wire_test::decoded<ReliabilityAttemptDetail>(diagnostic(2, "[]")));
}

TEST(ReliabilityAttemptDiagnosticV3, MakeBuildsTheThirdGeneration) {
  const std::optional<runtime::NativeText> no_version;
  const std::optional<bool> no_flag;
  const std::optional<ReliabilityFailureBoundary> no_boundary;
  auto unavailable = ReliabilityAttemptDiagnosticV3::make(ReliabilityDiagnosticCompleteness::unavailable, no_version,
                                                          no_flag, no_flag, no_flag, no_flag, {}, no_boundary);
  ASSERT_TRUE(unavailable);
  EXPECT_EQ(runtime::schema::canonical_bytes(*unavailable), R"({"version":3,"completeness":"unavailable","steps":[]})");

  const std::optional<ReliabilityGate> no_gate;
  const std::optional<ReliabilityRecheck> no_recheck;
  const std::optional<ReliabilityReadback> no_readback;
  const std::optional<ReliabilityLengthCheck> no_length;
  const std::optional<ReliabilityCaretCheck> no_caret;
  const std::optional<ReliabilityLengthDelta> no_delta;
  const std::optional<ReliabilityReadbackUnreadableBy> no_reason;
  const std::optional<ReliabilityReadbackDifference> no_difference;
  auto step = ReliabilityDiagnosticStepV3::make(
      120, ReliabilityStage::verification, no_gate, no_recheck, ReliabilityDiagnosticStepV3Result::failed,
      ReliabilityReadback(ReliabilityReadback::differs), no_length, no_caret,
      ReliabilityReadbackDifference(ReliabilityReadbackDifference::atEnd), no_delta, no_reason);
  ASSERT_TRUE(step);
  EXPECT_EQ(outcome(ReliabilityDiagnosticStepV3::make(60001, ReliabilityStage::execution, no_gate, no_recheck,
                                                      ReliabilityDiagnosticStepV3Result::passed, no_readback, no_length,
                                                      no_caret, no_difference, no_delta, no_reason)),
            "Filter at elapsedMs: expected a value between 0 and 60000");
  // An empty boundary is kept and written as {}.
  const std::optional<ReliabilityAudioFailureBoundary> no_audio;
  const std::optional<ReliabilityTargetFailureBoundary> no_target;
  auto bounded = ReliabilityAttemptDiagnosticV3::make(
      ReliabilityDiagnosticCompleteness::truncated, runtime::NativeText::from_text("14.2.1"), true, no_flag, false,
      no_flag, {*step}, ReliabilityFailureBoundary(no_audio, no_target));
  ASSERT_TRUE(bounded);
  EXPECT_EQ(runtime::schema::canonical_bytes(*bounded),
            R"({"version":3,"completeness":"truncated","appVersion":"14.2.1","supportsReadSelection":true,)"
            R"("supportsInsertAtCaret":false,"steps":[{"elapsedMs":120,"stage":"verification","result":"failed",)"
            R"("readback":"differs","readbackDiffers":"atEnd"}],"boundary":{}})");
  expect_round_trip(*bounded);
  std::vector<ReliabilityDiagnosticStepV3> nine(9, *step);
  EXPECT_EQ(outcome(ReliabilityAttemptDiagnosticV3::make(ReliabilityDiagnosticCompleteness::complete, no_version,
                                                         no_flag, no_flag, no_flag, no_flag, nine, no_boundary)),
            "Filter at steps: expected a value with a length of at most 8");
}

TEST(ReliabilityFailureBoundary, EmptyIsABoundaryWithNeitherFailure) {
  auto empty = wire_test::decoded<ReliabilityFailureBoundary>("{}");
  auto audio = wire_test::decoded<ReliabilityFailureBoundary>(R"({"audioFailure":"unknown"})");
  ASSERT_TRUE(empty && audio);
  EXPECT_EQ(runtime::schema::canonical_bytes(*empty), "{}");
  EXPECT_EQ(runtime::schema::canonical_bytes(*audio), R"({"audioFailure":"unknown"})");
  EXPECT_EQ(audio->debug(), "ReliabilityFailureBoundary { audio_failure: Some(Unknown), target_failure: None }");
  EXPECT_EQ(outcome<ReliabilityFailureBoundary>(R"({"targetFailure":"unknown","x":1})", wire_test::strict_context()),
            "UnexpectedKey at x");
}

TEST(ReliabilityDiagnosticCapabilities, EachGenerationTakesItsNumbers) {
  expect_outcomes<ReliabilityDiagnosticCapabilities>({
      {R"({"diagnosticVersions":[]})", "ok"},
      {R"({"diagnosticVersions":[1.0]})", "ok"},
      {R"({"diagnosticVersions":[2]})", "InvalidType at diagnosticVersions/0"},
      {R"({"diagnosticVersions":[1,1]})", "Filter at diagnosticVersions: expected a value with a length of at most 1"},
      {R"({})", "MissingKey at diagnosticVersions"},
      {R"({"diagnosticVersions":{}})", "InvalidType at diagnosticVersions"},
  });
  expect_outcomes<ReliabilityDiagnosticCapabilitiesV2>({
      {R"({"diagnosticVersions":[1,2]})", "ok"},
      {R"({"diagnosticVersions":[2,2]})", "ok"},
      {R"({"diagnosticVersions":[3]})", "AnyOf at diagnosticVersions/0"},
      {R"({"diagnosticVersions":["1"]})", "AnyOf at diagnosticVersions/0"},
      {R"({"diagnosticVersions":[1,2,1]})",
       "Filter at diagnosticVersions: expected a value with a length of at most 2"},
  });
  expect_outcomes<ReliabilityDiagnosticCapabilitiesV3>({
      {R"({"diagnosticVersions":[3]})", "ok"},
      {R"({"diagnosticVersions":[1,2]})", "ok"},
      {R"({"diagnosticVersions":[2,2]})", "ok"},
      {R"({"diagnosticVersions":[]})", "ok"},
      {R"({"diagnosticVersions":[4]})", "AnyOf at diagnosticVersions/0"},
      {R"({"diagnosticVersions":[1,2,3,1]})",
       "Filter at diagnosticVersions: expected a value with a length of at most 3"},
      // Elements are decoded before the length is checked.
      {R"({"diagnosticVersions":[1,2,3,4]})", "AnyOf at diagnosticVersions/3"},
  });
  auto v3 = runtime::schema::decode_canonical<ReliabilityDiagnosticCapabilitiesV3>(R"({"diagnosticVersions":[2.0,1]})");
  ASSERT_TRUE(v3);
  ASSERT_EQ(v3->diagnostic_versions().size(), 2u);
  EXPECT_EQ(v3->diagnostic_versions()[0].value(),
            ReliabilityDiagnosticCapabilitiesV3DiagnosticVersionsElement::Member1);
  EXPECT_EQ(runtime::schema::canonical_bytes(*v3), R"({"diagnosticVersions":[2,1]})");
  EXPECT_EQ(v3->debug(), "ReliabilityDiagnosticCapabilitiesV3 { diagnostic_versions: [Member1(2), Member0(1)] }");
  EXPECT_FALSE(
      runtime::schema::decode_canonical<ReliabilityDiagnosticCapabilitiesV2>(R"({"diagnosticVersions":[1,]})"));
}

TEST(ReliabilityDiagnosticsFamily, EveryTypeRoundTripsAndRunsTheTablesRootChecks) {
  using live_test::canonical_sample;
  const std::string v3_step =
      R"({"elapsedMs":5,"stage":"execution","gate":"entered","recheck":"notSecure","result":"passed",)"
      R"("readback":"unavailable.textUnreadable","lengthCheck":"shorterByOne","caretCheck":"atAnchor",)"
      R"("readbackDiffers":"inMiddle","lengthDelta":"few","unreadableBy":"sizeMismatch"})";
  const std::string full_v2 =
      R"({"version":2,"completeness":"truncated","appVersion":"1.0.0","supportsReadSelection":true,)"
      R"("supportsReadSurroundingText":false,"supportsInsertAtCaret":true,"supportsReplaceSelection":false,"steps":)" +
      std::string("[") + std::string(kStep) +
      R"(],"boundary":{"audioFailure":"framesStopped","targetFailure":"beginUnreadable"}})";
  live_test::expect_samples({
      {"ReliabilityDiagnosticStep", std::string(kStep), &canonical_sample<ReliabilityDiagnosticStep>},
      {"ReliabilityDiagnosticStepV3", v3_step, &canonical_sample<ReliabilityDiagnosticStepV3>},
      {"ReliabilityDiagnosticStepResult", R"("unavailable")", &canonical_sample<ReliabilityDiagnosticStepResult>},
      {"ReliabilityDiagnosticStepV3Result", R"("refused")", &canonical_sample<ReliabilityDiagnosticStepV3Result>},
      {"ReliabilityFailureBoundary", R"({"targetFailure":"readmissionUnreadable"})",
       &canonical_sample<ReliabilityFailureBoundary>},
      {"ReliabilityAttemptDiagnostic", diagnostic(1, steps(2)), &canonical_sample<ReliabilityAttemptDiagnostic>},
      {"ReliabilityAttemptDiagnosticV2", full_v2, &canonical_sample<ReliabilityAttemptDiagnosticV2>},
      {"ReliabilityAttemptDiagnosticV3", diagnostic(3, "[" + v3_step + "]"),
       &canonical_sample<ReliabilityAttemptDiagnosticV3>},
      {"ReliabilityAttemptDetail", full_v2, &canonical_sample<ReliabilityAttemptDetail>},
      {"ReliabilityDiagnosticCapabilities", R"({"diagnosticVersions":[1]})",
       &canonical_sample<ReliabilityDiagnosticCapabilities>},
      {"ReliabilityDiagnosticCapabilitiesV2", R"({"diagnosticVersions":[2,1]})",
       &canonical_sample<ReliabilityDiagnosticCapabilitiesV2>},
      {"ReliabilityDiagnosticCapabilitiesV3", R"({"diagnosticVersions":[3,3]})",
       &canonical_sample<ReliabilityDiagnosticCapabilitiesV3>},
  });
}

}  // namespace wire_reliability_diagnostics_test
}  // namespace velunor::protocol::generated
