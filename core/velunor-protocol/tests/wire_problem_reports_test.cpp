#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
#include "reliability_test_support.hpp"
#include "velunor/protocol/generated/diagnostic_manifest.hpp"
#include "velunor/protocol/generated/problem_reports.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::repeat;
using reliability_test::edited;
using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::outcome;

constexpr std::string_view kManifest =
    R"({"appVersion":"1.4.0","buildNumber":7,"protocolVersion":1,"agentVersion":"1.4.0","osVersion":"14.5"})";

std::string manifest(std::initializer_list<reliability_test::Change> changes = {}) {
  return edited(kManifest, changes);
}

// A JSON array of `count` session ids, the third replaced by `third` when given.
std::string session_ids(std::size_t count, std::string_view third = "") {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ",";
    out += (i == 2 && !third.empty()) ? std::string(third) : "\"" + std::string(reliability_test::kSessionUuid) + "\"";
  }
  return out + "]";
}

TEST(DiagnosticManifest, MembersListsAndTheirLimits) {
  constexpr std::string_view kPattern =
      "Filter at osVersion: expected a string matching the RegExp ^[0-9][0-9A-Za-z.()+-]*$";
  expect_outcomes<DiagnosticManifest>({
      {kManifest, "ok"},
      {manifest({{"buildNumber", "0"}}), "Filter at buildNumber: expected a value greater than 0"},
      {manifest({{"buildNumber", "2.5"}}), "Filter at buildNumber: expected an integer"},
      {manifest({{"buildNumber", "7.0"}}), "ok"},
      {manifest({{"osVersion", R"("14.6.1")"}}), "ok"},
      {manifest({{"osVersion", R"("macOS14")"}}), kPattern},
      {manifest({{"osVersion", R"("14 5")"}}), kPattern},
      // The length check runs first, even when the pattern also fails.
      {manifest({{"osVersion", "\" " + repeat("x", 64) + "\""}}),
       "Filter at osVersion: expected a value with a length of at most 64"},
      {manifest({{"deviceId", "null"}}), "InvalidType at deviceId"},
      {manifest({{"sessionIds", session_ids(20)}}), "ok"},
      {manifest({{"sessionIds", session_ids(21)}}),
       "Filter at sessionIds: expected a value with a length of at most 20"},
      {manifest({{"sessionIds", session_ids(21, R"("nope")")}}),
       "Filter at sessionIds/2: expected a lowercase canonical UUID"},
      {manifest({{"lastErrorCodes", R"(["StaleContext","staleContext"])"}}), "AnyOf at lastErrorCodes/1"},
      {manifest({{"timings", R"({"sessionDurationMs":-1})"}}),
       "Filter at timings/sessionDurationMs: expected a value greater than or equal to 0"},
      {manifest({{"timings", "{}"}}), "ok"},
      {manifest({{"appVersion", ""}}), "MissingKey at appVersion"},
  });
  EXPECT_EQ(outcome<DiagnosticManifest>(manifest({{"extra", "1"}}), wire_test::strict_context()),
            "UnexpectedKey at extra");
  // An empty list is written; an absent one is not.
  auto empty = wire_test::decoded<DiagnosticManifest>(manifest({{"traceIds", "[]"}, {"extra", "1"}}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(runtime::schema::canonical_bytes(*empty), manifest({{"traceIds", "[]"}}));
  auto absent = wire_test::decoded<DiagnosticManifest>(kManifest);
  ASSERT_TRUE(absent);
  EXPECT_EQ(runtime::schema::canonical_bytes(*absent), kManifest);
  EXPECT_NE(*empty, *absent);
  EXPECT_EQ(absent->os_version().text(), "14.5");
}

TEST(DiagnosticManifest, MakeHoldsTheListLimitsToo) {
  auto base = wire_test::decoded<DiagnosticManifest>(kManifest);
  auto session = SessionId::make(NativeText::from_text(reliability_test::kSessionUuid));
  ASSERT_TRUE(base && session);
  const std::optional<DeviceId> no_device;
  const std::optional<std::vector<SessionFailureCode>> no_codes;
  const std::optional<std::vector<TraceId>> no_traces;
  const std::optional<std::vector<EdgeRequestId>> no_edges;
  const std::optional<DiagnosticManifestTimings> no_timings;
  const auto made = [&](std::size_t sessions) {
    return DiagnosticManifest::make(
        base->app_version(), 7, base->protocol_version(), base->agent_version(), NativeText::from_text("14.5"),
        no_device, std::vector<SessionId>(sessions, *session), no_codes, no_traces, no_edges, no_timings);
  };
  ASSERT_TRUE(made(20));
  EXPECT_EQ(outcome(made(21)), "Filter at sessionIds: expected a value with a length of at most 20");
}

TEST(DiagnosticManifestTimings, DecodedAloneItNamesTheManifestsTimings) {
  const wire_test::Observed observed;
  ASSERT_EQ(outcome<DiagnosticManifestTimings>(R"({"finalToActionMs":3})", observed.context()), "ok");
  ASSERT_EQ(observed.seen->size(), 2u);
  EXPECT_EQ((*observed.seen)[0], "DiagnosticManifest $.fields.timings.fields.finalToActionMs.checks[0]");
}

TEST(ProblemReportDescription, WellFormedThenNonBlankThenAtMost4096Bytes) {
  constexpr std::string_view kBlank = "Filter at (root): expected a non-blank description";
  constexpr std::string_view kLong = "Filter at (root): expected at most 4096 UTF-8 bytes";
  expect_outcomes<ProblemReportDescription>({
      {R"("It stopped.")", "ok"},
      {R"("")", kBlank},
      {R"(" \n\t ")", kBlank},
      {R"("\u00a0\ufeff")", kBlank},
      {"\"" + repeat(" ", 5000) + "\"", kBlank},
      {"\"" + repeat("a", 4096) + "\"", "ok"},
      {"\"" + repeat("a", 4097) + "\"", kLong},
      // Surrounding spaces count: the text is kept untrimmed.
      {"\" " + repeat("a", 4096) + "\"", kLong},
      {"\"" + repeat("\u00e9", 2048) + "\"", "ok"},
      {"\"" + repeat("\u20ac", 1366) + "\"", kLong},
      {R"("\ud800 stray")", "Filter at (root): expected well-formed Unicode text"},
      {"\"\\ud800" + repeat("a", 5000) + "\"", "Filter at (root): expected well-formed Unicode text"},
      {"12", "InvalidType at (root)"},
  });
  auto made = ProblemReportDescription::make(NativeText::from_text("my words"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->debug(), "ProblemReportDescription { value: [REDACTED] }");
  EXPECT_EQ(outcome(ProblemReportDescription::make(NativeText::from_text("  "))), kBlank);
}

TEST(SubmitProblemReportRequest, TheDescriptionIsOptionalTheManifestIsNot) {
  expect_outcomes<SubmitProblemReportRequest>({
      {R"({"diagnostics":)" + std::string(kManifest) + "}", "ok"},
      {R"({"description":"Hi","diagnostics":)" + std::string(kManifest) + "}", "ok"},
      {R"({"description":null,"diagnostics":)" + std::string(kManifest) + "}", "InvalidType at description"},
      {R"({"description":"Hi"})", "MissingKey at diagnostics"},
      {R"({"diagnostics":)" + manifest({{"buildNumber", "0"}}) + "}",
       "Filter at diagnostics/buildNumber: expected a value greater than 0"},
  });
  auto manifest_value = wire_test::decoded<DiagnosticManifest>(kManifest);
  ASSERT_TRUE(manifest_value);
  const std::optional<ProblemReportDescription> no_description;
  const SubmitProblemReportRequest request(no_description, *manifest_value);
  EXPECT_EQ(runtime::schema::canonical_bytes(request), R"({"diagnostics":)" + std::string(kManifest) + "}");
  const SubmitProblemReportRequest described(*ProblemReportDescription::make(NativeText::from_text("secret words")),
                                             *manifest_value);
  EXPECT_EQ(described.debug().find("secret"), std::string::npos);
  wire_test::expect_round_trip(described);
}

TEST(ProblemReportReceipt, IsReadFromTheAnswersBytes) {
  const std::string receipt = R"({"reportId":"0f8e6d2c-1b4a-1c3d-9e8f-7a6b5c4d3e2f","status":"open",)"
                              R"("createdAt":"2026-12-15T11:31:14Z"})";
  auto read = runtime::schema::decode_canonical<ProblemReportReceipt>(receipt);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->status(), ProblemReportStatus(ProblemReportStatus::open));
  expect_outcomes<ProblemReportReceipt>({
      {edited(receipt, {{"status", R"("Open")"}}), "AnyOf at status"},
      {edited(receipt, {{"reportId", ""}}), "MissingKey at reportId"},
      {edited(receipt, {{"extra", "1"}}), "ok"},
  });
  auto trailing = runtime::schema::decode_canonical<ProblemReportReceipt>(
      R"({"reportId":"0f8e6d2c-1b4a-1c3d-9e8f-7a6b5c4d3e2f","status":"open",})");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().violation(), nullptr);
  EXPECT_NE(trailing.error().display().find(" at byte "), std::string::npos) << trailing.error().display();
}

TEST(ProblemReportsFamily, EveryTypeRoundTripsAndRunsTheTablesRootChecks) {
  using live_test::canonical_sample;
  const std::string full = manifest({{"deviceId", R"("0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f")"},
                                     {"sessionIds", session_ids(2)},
                                     {"lastErrorCodes", R"(["ServerOverloaded"])"},
                                     {"traceIds", R"(["4bf92f3577b34da6a3ce929d0e0e4736"])"},
                                     {"edgeRequestIds", R"(["req_1-A"])"},
                                     {"timings", R"({"hotkeyToFirstAudioMs":10,"sessionDurationMs":4000})"}});
  live_test::expect_samples({
      {"DiagnosticManifest", full, &canonical_sample<DiagnosticManifest>},
      {"DiagnosticManifestTimings", R"({"firstAudioToPartialMs":250})", &canonical_sample<DiagnosticManifestTimings>},
      {"ProblemReportDescription", R"("It stopped.")", &canonical_sample<ProblemReportDescription>},
      {"ProblemReportStatus", R"("closed")", &canonical_sample<ProblemReportStatus>},
      {"ProblemReportReceipt",
       R"({"reportId":"0f8e6d2c-1b4a-1c3d-9e8f-7a6b5c4d3e2f","status":"received","createdAt":"2026-12-15T11:31:14Z"})",
       &canonical_sample<ProblemReportReceipt>},
      {"SubmitProblemReportRequest", R"({"description":"Hi","diagnostics":)" + full + "}",
       &canonical_sample<SubmitProblemReportRequest>},
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
