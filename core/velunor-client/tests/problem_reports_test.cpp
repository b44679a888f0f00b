#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client_test_support.hpp"
#include "support/control_fixture.hpp"
#include "velunor/client/problem_reports/prepared_problem_report.hpp"
#include "velunor/client/problem_reports/problem_report_composer.hpp"
#include "velunor/client/problem_reports/problem_report_facts.hpp"

namespace velunor::client::problem_reports {
namespace {

namespace generated = protocol::generated;
using diagnostics::RecentDiagnosticsSnapshot;
using error::ClientError;
using testing::decoded;

const ClientError kInvalidInput = ClientError::local(error::LocalFailure::invalidInput);
constexpr std::string_view kDevice = "0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2c";
constexpr std::string_view kBuildMembers =
    R"("appVersion":"1.4.0","buildNumber":7,"protocolVersion":1,"agentVersion":"1.4.0","osVersion":"14.5")";

ProblemReportFacts facts() { return ProblemReportFacts::make("1.4.0", "7", "14.5").value(); }

generated::DiagnosticManifestTimings timings(std::string_view json) {
  return decoded<generated::DiagnosticManifestTimings>(json);
}

// A snapshot of a recent diagnostics record holding one entry in each list.
RecentDiagnosticsSnapshot full_snapshot() {
  diagnostics::RecentDiagnostics recent;
  recent.record_session(decoded<generated::SessionId>(R"("6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b")"));
  recent.record_failure(decoded<generated::SessionFailureCode>(R"("InvalidAudio")"));
  recent.record_answer(http::ResponseCorrelation{decoded<generated::TraceId>(R"("0123456789abcdef0123456789abcdef")"),
                                                 decoded<generated::EdgeRequestId>(R"("edge-1")")},
                       true);
  recent.record_timings(timings(R"({"finalToActionMs":120})"));
  return recent.snapshot();
}

std::string manifest_bytes(const std::optional<RecentDiagnosticsSnapshot>& snapshot,
                           std::optional<std::string_view> device) {
  const auto manifest = ProblemReportComposer::manifest(facts(), snapshot, device);
  EXPECT_TRUE(manifest) << manifest.error();
  return protocol::runtime::schema::canonical_bytes(*manifest);
}

TEST(ProblemReportFacts, TheBuildTextIsASigned64BitDecimalThatTheManifestAccepts) {
  struct Row {
    std::string build;
    std::optional<std::int64_t> read;
    bool facts;
  };
  const std::vector<Row> rows = {
      {"42", 42, true},
      {"+42", 42, true},
      {"9007199254740991", 9007199254740991, true},
      {"", std::nullopt, false},
      {"-", std::nullopt, false},
      {"+", std::nullopt, false},
      {"+-5", std::nullopt, false},
      {"4a", std::nullopt, false},
      {" 42", std::nullopt, false},
      {"9223372036854775808", std::nullopt, false},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), false},
      // Read, but the manifest wants a build number above zero that a JSON
      // number holds exactly.
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), false},
      {"0", 0, false},
      {"-5", -5, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(build_number_of(row.build), row.read) << row.build;
    const auto made = ProblemReportFacts::make("1.4.0", row.build, "14.5");
    EXPECT_EQ(made.has_value(), row.facts) << row.build;
    if (made) {
      EXPECT_EQ(made->build_number, *row.read);
      EXPECT_EQ(made->protocol_version, 1U);
      EXPECT_EQ(made->app_version.text(), "1.4.0");
    }
  }
  EXPECT_FALSE(ProblemReportFacts::make("1.4", "7", "14.5")) << "not an agent version";
  EXPECT_FALSE(ProblemReportFacts::make("1.4.0", "7", "macOS 14")) << "an OS version must begin with a digit";
  EXPECT_FALSE(ProblemReportFacts::with_protocol_version("1.4.0", "7", "14.5", 0));
  EXPECT_EQ(ProblemReportFacts::with_protocol_version("1.4.0", "7", "14.5", 2)->protocol_version, 2U);
}

TEST(ProblemReportComposer, TheManifestCarriesDiagnosticsOnlyFromASnapshot) {
  // No snapshot: exactly the five build members, even with a device id.
  EXPECT_EQ(manifest_bytes(std::nullopt, kDevice), "{" + std::string(kBuildMembers) + "}");

  // Empty lists and no timings: the device id only.
  const RecentDiagnosticsSnapshot empty;
  EXPECT_EQ(manifest_bytes(empty, kDevice),
            "{" + std::string(kBuildMembers) + R"(,"deviceId":")" + std::string(kDevice) + "\"}");
  EXPECT_EQ(manifest_bytes(empty, std::nullopt), "{" + std::string(kBuildMembers) + "}");

  // Timings with every member absent are no timings.
  auto blank_timings = empty;
  blank_timings.timings = timings("{}");
  EXPECT_EQ(manifest_bytes(blank_timings, std::nullopt), "{" + std::string(kBuildMembers) + "}");

  EXPECT_EQ(manifest_bytes(full_snapshot(), kDevice),
            "{" + std::string(kBuildMembers) + R"(,"deviceId":")" + std::string(kDevice) +
                R"(","sessionIds":["6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b"],"lastErrorCodes":["InvalidAudio"],)"
                R"("traceIds":["0123456789abcdef0123456789abcdef"],"edgeRequestIds":["edge-1"],)"
                R"("timings":{"finalToActionMs":120}})");
}

TEST(ProblemReportComposer, RejectedTimingsOrRefusedValuesComposeNothing) {
  // The latest dictation's timings could not be expressed.
  diagnostics::RecentDiagnostics recent;
  recent.record_session(decoded<generated::SessionId>(R"("6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b")"));
  {
    auto state = recent.state();
    state->timings = std::nullopt;
    state->timings_rejected = true;
  }
  const auto rejected = recent.snapshot();
  EXPECT_EQ(ProblemReportComposer::compose(facts(), rejected, kDevice, std::nullopt), std::unexpected(kInvalidInput));
  EXPECT_EQ(ProblemReportComposer::compose(facts(), full_snapshot(), "not-a-device", std::nullopt),
            std::unexpected(kInvalidInput));
}

TEST(ProblemReportComposer, ClassifyTellsWhetherADescriptionCanBeSent) {
  using Kind = ProblemDescriptionClass::Kind;
  const std::vector<std::pair<std::string, Kind>> rows = {
      {"", Kind::Blank},
      {" \n\t ", Kind::Blank},
      {"The microphone stops after a minute.", Kind::Valid},
      {std::string(4096, 'a'), Kind::Valid},
      {std::string(4097, 'a'), Kind::TooLong},
      {"broken \xff text", Kind::Invalid},
  };
  for (const auto& [text, kind] : rows) {
    const auto verdict = ProblemReportComposer::classify(text);
    EXPECT_EQ(verdict.kind, kind) << text.substr(0, 40);
    EXPECT_EQ(verdict.description.has_value(), kind == Kind::Valid);
    if (verdict.description) {
      EXPECT_EQ(verdict.description->value().text(), text);
    }
  }
}

TEST(ProblemReportComposer, RecomposingChangesTheDescriptionAndKeepsTheDiagnosticsBytes) {
  const auto described = ProblemReportComposer::classify("It stops.").description;
  const auto report =
      PreparedProblemReport::make(ProblemReportComposer::compose(facts(), full_snapshot(), kDevice, described).value());
  const std::string diagnostics = manifest_bytes(full_snapshot(), kDevice);
  EXPECT_EQ(report.canonical_text(), R"({"description":"It stops.","diagnostics":)" + diagnostics + "}");

  const auto bare = ProblemReportComposer::recompose(report, std::nullopt);
  EXPECT_EQ(bare.canonical_text(), R"({"diagnostics":)" + diagnostics + "}");
  EXPECT_EQ(bare.request().diagnostics(), report.request().diagnostics());
  EXPECT_EQ(ProblemReportComposer::recompose(bare, described), report);

  std::ostringstream out;
  out << report;
  EXPECT_EQ(out.str().find("It stops."), std::string::npos) << out.str();
}

struct ProblemReportSubmission : testing::ControlFixture {};

TEST_F(ProblemReportSubmission, TheServerReceivesExactlyTheTextTheUserWasShown) {
  const auto described = ProblemReportComposer::classify(
                             "Der Cursor springt \xC3\xBC"
                             "berall hin.")
                             .description;
  const auto report =
      PreparedProblemReport::make(ProblemReportComposer::compose(facts(), full_snapshot(), kDevice, described).value());
  const std::string receipt =
      R"({"reportId":"7d444840-9dc0-41d7-b2f1-8b4b2c6e7f10","status":"received","createdAt":"2026-01-02T03:04:05Z"})";
  server.push(testing::HttpReply::with_status(201, receipt));
  const auto answer = testing::run(held(client.submit_problem_report(report))).value();
  EXPECT_EQ(answer, decoded<generated::ProblemReportReceipt>(receipt));
  ASSERT_EQ(requests().size(), 1U);
  EXPECT_EQ(requests()[0].method + " " + requests()[0].target, "POST /v1/problem-reports");
  EXPECT_EQ(requests()[0].body, report.canonical_text());

  // An accepted report whose receipt is lost may have been stored.
  server.push(testing::HttpReply::with_status(201, "{}"));
  EXPECT_EQ(testing::run(held(client.submit_problem_report(report))).value(),
            std::unexpected(ClientError::indeterminate(operations::ControlOperation::submitProblemReport)));
  EXPECT_EQ(requests().size(), 2U);
}

}  // namespace
}  // namespace velunor::client::problem_reports
