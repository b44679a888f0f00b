// The problem report's examples: the document's refusals, the submission
// script, the diagnostics a compose passes on, and the state's snapshot
// lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue_documents.hpp"
#include "velunor/features/problem_report/state.hpp"
#include "velunor/features/testing/problem_report/problem_report_fixture.hpp"
#include "velunor/features/testing/problem_report/problem_report_lines.hpp"

namespace velunor::features::problem_report::fixture_test {

using generated::ProblemReportBody;
using generated::ProblemReportControl;
using generated::ProblemReportState;
using generated::ProblemReportToggle;

constexpr std::string_view kDevice = "3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f";

struct Parts {
  std::string facts = R"({"shortVersion":"1.4.0","build":"812","osVersion":"14.5"})";
  std::string recent = R"({"sessionIds":["6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b"],"failureCodes":["InvalidAudio"],)"
                       R"("timings":{"finalToActionMs":120,"sessionDurationMs":4000}})";
  std::string texts = R"({"short":"It stopped.","long":{"repeat":"ab","count":150}})";
  std::string receipt_status = "201";
  std::string failures = R"({"busy":{"status":429,"value":{"_tag":"RateLimited","retryAfterMs":1000}}})";
  std::string cases = "[]";
};

std::string document(const Parts& parts) {
  return R"({"facts":)" + parts.facts + R"(,"deviceId":")" + std::string(kDevice) + R"(","recent":)" + parts.recent +
         R"(,"texts":)" + parts.texts + R"(,"receipt":{"status":)" + parts.receipt_status +
         R"(,"value":{"reportId":"7d444840-9dc0-41d7-b2f1-8b4b2c6e7f10","status":"received",)"
         R"("createdAt":"2024-05-14T12:00:00Z"}},"failures":)" +
         parts.failures + R"(,"cases":)" + parts.cases + "}";
}

std::string one_case(std::string_view steps, std::string_view send = "[]", bool available = true,
                     bool signed_in = true) {
  return std::string(R"([{"id":"case","available":)") + (available ? "true" : "false") + R"(,"signedIn":)" +
         (signed_in ? "true" : "false") + R"(,"steps":)" + std::string(steps) + R"(,"send":)" + std::string(send) +
         "}]";
}

ProblemReportFixture parsed(const std::string& text) {
  auto fixture = ProblemReportFixture::parse(text);
  EXPECT_TRUE(fixture) << text;
  if (!fixture) std::abort();
  return std::move(*fixture);
}

ProblemReportModel driven(std::string_view steps, std::string_view send = "[]", bool available = true,
                          bool signed_in = true) {
  Parts parts;
  parts.cases = one_case(steps, send, available, signed_in);
  const auto fixture = parsed(document(parts));
  return fixture.drive(fixture.cases.front());
}

TEST(ProblemReportFixture, RefusesDocumentsThatBreakARule) {
  struct Row {
    const char* name;
    Parts parts;
    bool accepted;
  };
  auto with = [](auto change) {
    Parts parts;
    change(parts);
    return parts;
  };
  const std::vector<Row> rows{
      {"the base document", {}, true},
      {"facts the report facts refuse: a build that is no number",
       with([](Parts& p) { p.facts = R"({"shortVersion":"1.4.0","build":"8x","osVersion":"14.5"})"; }), false},
      {"timings null", with([](Parts& p) { p.recent = R"({"sessionIds":[],"failureCodes":[],"timings":null})"; }),
       true},
      {"timings absent", with([](Parts& p) { p.recent = R"({"sessionIds":[],"failureCodes":[]})"; }), false},
      {"a repeated text of count 0", with([](Parts& p) { p.texts = R"({"t":{"repeat":"ab","count":0}})"; }), true},
      {"a repeated text of count -1", with([](Parts& p) { p.texts = R"({"t":{"repeat":"ab","count":-1}})"; }), false},
      {"a repeated text at the bound", with([](Parts& p) { p.texts = R"({"t":{"repeat":"ab","count":524288}})"; }),
       true},
      {"a repeated text one repeat above the bound",
       with([](Parts& p) { p.texts = R"({"t":{"repeat":"ab","count":524289}})"; }), false},
      {"a hostile count, refused before anything is built",
       with([](Parts& p) { p.texts = R"({"t":{"repeat":"ab","count":9007199254740991}})"; }), false},
      {"an empty text repeated any number of times",
       with([](Parts& p) { p.texts = R"({"t":{"repeat":"","count":9007199254740991}})"; }), true},
      {"a typing step naming no text", with([](Parts& p) { p.cases = one_case(R"(["type:missing"])"); }), false},
      {"a step with a capital letter", with([](Parts& p) { p.cases = one_case(R"(["Preview"])"); }), false},
      {"receipt status 65535", with([](Parts& p) { p.receipt_status = "65535"; }), true},
      {"receipt status 65536", with([](Parts& p) { p.receipt_status = "65536"; }), false},
      {"failure status 65535",
       with([](Parts& p) { p.failures = R"({"f":{"status":65535,"value":{"_tag":"RateLimited","retryAfterMs":1}}})"; }),
       true},
      {"failure status 65536",
       with([](Parts& p) { p.failures = R"({"f":{"status":65536,"value":{"_tag":"RateLimited","retryAfterMs":1}}})"; }),
       false},
      {"a failure token naming no failure", with([](Parts& p) { p.cases = one_case(R"([])", R"(["failure:gone"])"); }),
       false},
      {"an unknown send token", with([](Parts& p) { p.cases = one_case(R"([])", R"(["Receipt"])"); }), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ProblemReportFixture::parse(document(row.parts)).has_value(), row.accepted) << row.name;
  }
}

TEST(ProblemReportFixture, ReadsRepeatedTextsAndRecordsTheRecentDiagnostics) {
  const auto fixture = parsed(document({}));
  ASSERT_EQ(fixture.texts.size(), 2u);
  EXPECT_EQ(fixture.texts[0].value, "It stopped.");
  std::string repeated;
  for (int at = 0; at < 150; ++at) repeated += "ab";
  EXPECT_EQ(fixture.texts[1].value, repeated);
  client::diagnostics::RecentDiagnostics diagnostics;
  fixture.record(diagnostics);
  const auto snapshot = diagnostics.snapshot();
  EXPECT_EQ(snapshot.sessions, fixture.session_ids);
  EXPECT_EQ(snapshot.failures, fixture.failure_codes);
  EXPECT_EQ(snapshot.timings, fixture.timings);
}

TEST(ProblemReportFixture, TheSendScriptAnswersEverySubmission) {
  struct Row {
    const char* name;
    std::string send;
    // The phase after "send", by its alternative.
    std::size_t phase;
    std::optional<ProblemReportFailure> failure;
  };
  constexpr std::size_t sending = 2, sent = 3, failed = 4;
  const std::vector<Row> rows{
      {"a failure then hold", R"(["failure:busy","hold"])", sending, std::nullopt},
      {"hold alone", R"(["hold"])", sending, std::nullopt},
      {"receipt alone", R"(["receipt"])", sent, std::nullopt},
      {"transport unavailable alone", R"(["transport:unavailable"])", failed, ProblemReportFailure::unreachable},
      {"an empty list", "[]", failed, ProblemReportFailure::unreachable},
      {"the last token decides", R"(["transport:unavailable","receipt"])", sent, std::nullopt},
      {"a named failure", R"(["failure:busy"])", failed, ProblemReportFailure::rateLimited},
  };
  for (const Row& row : rows) {
    const auto model = driven(R"(["open","type:short","preview","send"])", row.send);
    EXPECT_EQ(model.phase().value.index(), row.phase) << row.name << ": " << model;
    if (const auto* failure = std::get_if<ProblemReportPhase::Failed>(&model.phase().value)) {
      EXPECT_EQ(failure->kind, row.failure) << row.name;
    }
  }
}

TEST(ProblemReportFixture, StartsAndChecksIdentityAsTheCaseSays) {
  EXPECT_EQ(driven("[]", "[]", false).phase(), (ProblemReportPhase{ProblemReportPhase::Unavailable{false}}));
  EXPECT_EQ(driven(R"(["open"])", "[]", false).phase(), (ProblemReportPhase{ProblemReportPhase::Unavailable{false}}));
  EXPECT_EQ(driven(R"(["open"])", "[]", true, true).phase(), (ProblemReportPhase{ProblemReportPhase::Compose{}}));
  EXPECT_EQ(driven(R"(["open"])", "[]", true, false).phase(),
            (ProblemReportPhase{ProblemReportPhase::Unavailable{true}}));
}

TEST(ProblemReportFixture, PassesDiagnosticsAndTheDeviceOnlyWhenAsked) {
  const auto with = driven(R"(["open","preview"])");
  const auto without = driven(R"(["open","diagnosticsOff","preview"])");
  const auto* included = std::get_if<ProblemReportPhase::Review>(&with.phase().value);
  const auto* left_out = std::get_if<ProblemReportPhase::Review>(&without.phase().value);
  ASSERT_NE(included, nullptr) << with;
  ASSERT_NE(left_out, nullptr) << without;
  const auto& full = included->review.prepared.request().diagnostics();
  ASSERT_TRUE(full.device_id());
  EXPECT_EQ(full.device_id()->text(), kDevice);
  EXPECT_TRUE(full.timings());
  const auto& bare = left_out->review.prepared.request().diagnostics();
  EXPECT_FALSE(bare.device_id());
  EXPECT_FALSE(bare.timings());
  EXPECT_FALSE(bare.last_error_codes());
}

TEST(ProblemReportFixture, ReviewStepsReachTheModel) {
  const auto model = driven(R"(["open","type:short","preview","consent","exactData"])");
  const auto* review = std::get_if<ProblemReportPhase::Review>(&model.phase().value);
  ASSERT_NE(review, nullptr) << model;
  EXPECT_TRUE(review->review.description_included);
  EXPECT_TRUE(model.show_exact_data());
  const auto lines = generated::visible_lines(state::on(model, false));
  EXPECT_NE(std::ranges::find_if(lines, [](const std::string& line) { return line.starts_with("exact "); }),
            lines.end());
  EXPECT_NE(std::ranges::find_if(
                lines, [](const std::string& line) { return line.starts_with("description \"It stopped.\""); }),
            lines.end());
}

ProblemReportToggle toggle(bool on, bool enabled) {
  return {"report.diagnostics",
          "Include diagnostics",
          "Versions and recent errors",
          on,
          enabled,
          true,
          {ProblemReportIntent::includeDiagnostics{true}},
          {ProblemReportIntent::includeDiagnostics{false}}};
}

ProblemReportControl control(bool enabled, bool busy) {
  return {"report.send", "Send", {generated::ControlRole::primary{}}, {ProblemReportIntent::send{}}, enabled, busy};
}

ProblemReportState compose_state(std::string text, std::optional<ProblemReportToggle> diagnostics) {
  return {"Report a problem",
          std::nullopt,
          {ProblemReportBody::compose{std::move(text), "What happened?", std::nullopt, true, "Velunor 1.4.0",
                                      "Sent privately."}},
          std::move(diagnostics),
          std::nullopt,
          std::nullopt,
          {control(true, true)},
          "announced"};
}

TEST(ProblemReportLines, WritesEachFormAsItsLines) {
  std::string two_hundred;
  for (int at = 0; at < 200; ++at) two_hundred += "\u00e9";
  struct Row {
    const char* name;
    ProblemReportState state;
    std::vector<std::string> lines;
  };
  const std::vector<Row> rows{
      {"200 scalar values are quoted; a busy toggle is not marked, a busy control is",
       compose_state(two_hundred, toggle(true, false)),
       {"window Report a problem", "text \"" + two_hundred + "\" \"What happened?\" disabled",
        "switch on disabled Include diagnostics \u2014 Versions and recent errors (report.diagnostics)",
        "note Velunor 1.4.0", "footnote Sent privately.", "[x] Send (report.send) spinner"}},
      {"a longer text is its count",
       compose_state(two_hundred + "x", toggle(false, true)),
       {"window Report a problem", "text (201 characters) \"What happened?\" disabled",
        "switch off Include diagnostics \u2014 Versions and recent errors (report.diagnostics)", "note Velunor 1.4.0",
        "footnote Sent privately.", "[x] Send (report.send) spinner"}},
      {"a review without description or consent, nothing left out",
       {"Report a problem",
        "Review",
        {ProblemReportBody::review{std::nullopt,
                                   "Description",
                                   {{"report.row.app", "app", "App", "1.4.0"}},
                                   "Not included",
                                   {},
                                   std::nullopt}},
        std::nullopt,
        std::nullopt,
        std::nullopt,
        {control(false, false)},
        std::nullopt},
       {"window Report a problem", "# Review", "row App: 1.4.0 (report.row.app)",
        "not included: ", "[ ] Send (report.send)"}},
      {"a review's items left out are joined",
       {"Report a problem",
        std::nullopt,
        {ProblemReportBody::review{"Line\nbreak", "Description", {}, "Not included", {"audio", "text"}, "{}"}},
        std::nullopt,
        toggle(true, true),
        control(true, false),
        {},
        std::nullopt},
       {"window Report a problem", "description \"Line\nbreak\" (report.row.description)",
        "checkbox on Include diagnostics \u2014 Versions and recent errors (report.diagnostics)",
        "not included: audio \u00b7 text", "[x] Send (report.send)", "exact {}"}},
      {"a failure with a hint",
       {"Report a problem",
        std::nullopt,
        {ProblemReportBody::failed{"Not sent.", "Try later."}},
        std::nullopt,
        std::nullopt,
        std::nullopt,
        {},
        std::nullopt},
       {"window Report a problem", "notice Not sent. \u2014 Try later."}},
      {"a failure without a hint",
       {"Report a problem",
        std::nullopt,
        {ProblemReportBody::failed{"Not sent.", std::nullopt}},
        std::nullopt,
        std::nullopt,
        std::nullopt,
        {},
        std::nullopt},
       {"window Report a problem", "notice Not sent."}},
      {"sent",
       {"Report a problem",
        std::nullopt,
        {ProblemReportBody::sent{"R-1"}},
        std::nullopt,
        std::nullopt,
        std::nullopt,
        {},
        std::nullopt},
       {"window Report a problem", "sent R-1"}},
  };
  for (const Row& row : rows) EXPECT_EQ(generated::visible_lines(row.state), row.lines) << row.name;
}

TEST(ProblemReportFixture, TheKeptDocumentGivesEveryForm) {
  const auto fixture = parsed(testing::catalogue_documents::read("problem_report.json"));
  const auto entries = fixture.catalogue_on(false);
  ASSERT_EQ(entries.size(), fixture.cases.size());
  for (const auto& [id, state] : entries) {
    const auto lines = generated::visible_lines(state);
    ASSERT_GE(lines.size(), 2u) << id;
    EXPECT_TRUE(lines.front().starts_with("window ")) << id;
  }
  std::vector<std::size_t> forms;
  for (const auto& [id, state] : entries) forms.push_back(state.body.value.index());
  for (std::size_t form = 0; form < std::variant_size_v<decltype(ProblemReportBody::value)>; ++form) {
    EXPECT_NE(std::ranges::find(forms, form), forms.end()) << "no case shows form " << form;
  }
}

}  // namespace velunor::features::problem_report::fixture_test
