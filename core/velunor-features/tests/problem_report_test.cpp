// The problem report's reducer and record: tables of inputs against effects
// and records, over reports composed from fixed build facts and a small
// record of recent diagnostics.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "content_samples.hpp"
#include "velunor/client/diagnostics/recent_diagnostics.hpp"
#include "velunor/client/problem_reports/problem_report_composer.hpp"
#include "velunor/client/problem_reports/problem_report_facts.hpp"
#include "velunor/features/problem_report/model.hpp"
#include "velunor/features/problem_report/state.hpp"
#include "velunor/features/service/screen_notices.hpp"
#include "velunor/features/service/service_status.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::problem_report::problem_report_test {

namespace samples = testing::content_samples;
namespace wire = protocol::generated;
namespace notices = service::notices;
using client::diagnostics::RecentDiagnosticsSnapshot;
using client::error::ClientError;
using client::problem_reports::ProblemReportComposer;
using client::problem_reports::ProblemReportFacts;
using generated::ProblemReportBody;
using ports::ShellDestination;
using service::ServiceStatus;
using Intent = ProblemReportIntent;
using Effects = std::vector<ProblemReportEffect>;

constexpr std::string_view kDevice = "3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f";

ProblemReportFacts facts() { return ProblemReportFacts::make("1.4.0", "812", "14.5").value(); }

RecentDiagnosticsSnapshot recent() {
  client::diagnostics::RecentDiagnostics record;
  record.record_session(samples::decoded<wire::SessionId>(R"("6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b")"));
  record.record_failure(samples::decoded<wire::SessionFailureCode>(R"("InvalidAudio")"));
  record.record_failure(samples::decoded<wire::SessionFailureCode>(R"("OutcomeUnknown")"));
  record.record_timings(
      samples::decoded<wire::DiagnosticManifestTimings>(R"({"finalToActionMs":120,"sessionDurationMs":4000})"));
  return record.snapshot();
}

// A report as the preview task makes it.
PreparedProblemReport report(bool diagnostics = false, std::optional<std::string_view> device = std::nullopt) {
  auto request = ProblemReportComposer::compose(facts(), diagnostics ? std::optional(recent()) : std::nullopt, device,
                                                std::nullopt);
  EXPECT_TRUE(request) << request.error();
  return PreparedProblemReport::make(std::move(*request));
}

wire::ProblemReportReceipt receipt() {
  return samples::decoded<wire::ProblemReportReceipt>(
      R"({"reportId":"7d444840-9dc0-41d7-b2f1-8b4b2c6e7f10","status":"received","createdAt":"2024-05-14T12:00:00Z"})");
}

ProblemReportInput intent(Intent intent) { return {ProblemReportInput::Intent{std::move(intent)}}; }
ProblemReportInput typed(std::string text) { return intent({Intent::typed{std::move(text)}}); }
ProblemReportInput prepared(PreparedProblemReport prepared, std::uint64_t generation = 0) {
  return {ProblemReportInput::Prepared{std::move(prepared), generation}};
}
ProblemReportInput prepared_failure(ClientError error, std::uint64_t generation = 0) {
  return {ProblemReportInput::Prepared{std::unexpected(std::move(error)), generation}};
}
ProblemReportInput submitted(wire::ProblemReportReceipt receipt, std::uint64_t generation = 0) {
  return {ProblemReportInput::Submitted{std::move(receipt), generation}};
}
ProblemReportInput submit_failure(ClientError error, std::uint64_t generation = 0) {
  return {ProblemReportInput::Submitted{std::unexpected(std::move(error)), generation}};
}

ProblemReportEffect prepare(std::uint64_t generation = 0, bool diagnostics = true) {
  return {ProblemReportEffect::Prepare{generation, diagnostics}};
}
ProblemReportEffect submit(PreparedProblemReport prepared, std::uint64_t generation = 0) {
  return {ProblemReportEffect::Submit{std::move(prepared), generation}};
}
ProblemReportEffect notify(ServiceInput input) { return {ProblemReportEffect::Notify{std::move(input)}}; }
const ProblemReportEffect kCancel{ProblemReportEffect::CancelTask{}};
const ProblemReportEffect kClear{ProblemReportEffect::ClearDiagnostics{}};

// A model showing the review of `text` as typed.
ProblemReportModel reviewing(std::string text, bool include = false) {
  ProblemReportModel model(true);
  model.reduce(typed(std::move(text)));
  if (!include) model.reduce(intent({Intent::includeDiagnostics{false}}));
  model.reduce(intent({Intent::preview{}}));
  model.reduce(prepared(report()));
  EXPECT_TRUE(std::holds_alternative<ProblemReportPhase::Review>(model.phase().value)) << model;
  return model;
}

const ProblemReportReview& review_of(const ProblemReportModel& model) {
  if (const auto* sending = std::get_if<ProblemReportPhase::Sending>(&model.phase().value)) return sending->review;
  return std::get<ProblemReportPhase::Review>(model.phase().value).review;
}

TEST(ProblemReportModel, ClassifiesTheDescriptionBeforePreparingAnything) {
  struct Row {
    const char* name;
    std::string text;
    Effects effects;
    ProblemReportPhase phase;
  };
  const std::vector<Row> rows{
      {"empty", "", {prepare()}, {ProblemReportPhase::Compose{true, std::nullopt}}},
      {"blank", "   \n", {prepare()}, {ProblemReportPhase::Compose{true, std::nullopt}}},
      {"4096 bytes", std::string(4094, 'a') + "\u00e9", {prepare()}, {ProblemReportPhase::Compose{true, std::nullopt}}},
      {"4097 bytes",
       std::string(4095, 'a') + "\u00e9",
       {},
       {ProblemReportPhase::Compose{false, ProblemReportRefusal::tooLong}}},
  };
  for (const Row& row : rows) {
    ProblemReportModel model(true);
    model.reduce(typed(row.text));
    EXPECT_EQ(model.reduce(intent({Intent::preview{}})), row.effects) << row.name;
    EXPECT_EQ(model.phase(), row.phase) << row.name;
  }
  // Typing again clears the refusal.
  ProblemReportModel model(true);
  model.reduce(typed(std::string(5000, 'a')));
  model.reduce(intent({Intent::preview{}}));
  model.reduce(typed("shorter"));
  EXPECT_EQ(model.phase(), ProblemReportPhase{ProblemReportPhase::Compose{}});
}

TEST(ProblemReportModel, APreviewRunsAloneAndOnlyItsOwnAnswerCounts) {
  ProblemReportModel model(true);
  EXPECT_EQ(model.reduce(intent({Intent::opened{}})), Effects{{ProblemReportEffect::CheckIdentity{0}}});
  EXPECT_EQ(model.reduce(intent({Intent::preview{}})), Effects{prepare()});
  EXPECT_EQ(model.reduce(intent({Intent::preview{}})), Effects{});
  model.reduce(typed("ignored while preparing"));
  model.reduce(intent({Intent::includeDiagnostics{false}}));
  EXPECT_EQ(model.description(), "");
  EXPECT_TRUE(model.include_diagnostics());
  // Opening the window again keeps the preview and checks the identity.
  EXPECT_EQ(model.reduce(intent({Intent::opened{}})), Effects{{ProblemReportEffect::CheckIdentity{0}}});
  EXPECT_FALSE(model.task().idle());
  // Closing it cancels the preview and drops its late answer.
  EXPECT_EQ(model.reduce(intent({Intent::closed{}})), Effects{kCancel});
  EXPECT_EQ(model.generation(), 1u);
  EXPECT_EQ(model.reduce(prepared(report())), Effects{});
  EXPECT_EQ(model.phase(), ProblemReportPhase{ProblemReportPhase::Compose{}});
}

TEST(ProblemReportModel, ConsentRecomposesTheReport) {
  auto model = reviewing("It stopped after a minute.");
  const auto& before = review_of(model);
  ASSERT_TRUE(before.description);
  EXPECT_FALSE(before.description_included);
  EXPECT_FALSE(before.prepared.request().description());
  const auto without = before.prepared.canonical_bytes();
  model.reduce(intent({Intent::includeDescription{true}}));
  EXPECT_TRUE(review_of(model).description_included);
  EXPECT_EQ(review_of(model).prepared.request().description(), before.description);
  EXPECT_NE(review_of(model).prepared.canonical_bytes(), without);
  model.reduce(intent({Intent::includeDescription{false}}));
  EXPECT_EQ(review_of(model).prepared.canonical_bytes(), without);
}

TEST(ProblemReportModel, SubmissionFailuresPickTheirRetry) {
  const ClientError too_large = samples::api(R"({"_tag":"RequestTooLarge","limit":"description","maxBytes":4096})");
  const ClientError rate_limited = samples::api(R"({"_tag":"RateLimited","retryAfterMs":1000})");
  const ClientError indeterminate =
      ClientError::indeterminate(client::operations::ControlOperation::submitProblemReport);
  const ClientError changed = ClientError::local(client::error::LocalFailure::invalidState);
  struct Row {
    const char* name;
    ClientError error;
    std::optional<ProblemReportFailure> kind;  // none: back to compose
    std::optional<Intent> retry;
  };
  const std::vector<Row> rows{
      {"too large", too_large, std::nullopt, std::nullopt},
      {"rate limited", rate_limited, ProblemReportFailure::rateLimited, Intent{Intent::tryAgain{}}},
      {"may have arrived", indeterminate, ProblemReportFailure::mayHaveArrived, Intent{Intent::sendAgain{}}},
      {"sign-in changed", changed, ProblemReportFailure::signInChanged, Intent{Intent::tryAgain{}}},
      {"offline", samples::kOffline, ProblemReportFailure::unreachable, Intent{Intent::tryAgain{}}},
      {"update required", samples::api(R"({"_tag":"UpgradeRequired","reason":"agentVersionTooOld"})"),
       ProblemReportFailure::updateRequired, Intent{Intent::update{}}},
      {"not sent", ClientError::protocol_violation(), ProblemReportFailure::notSent, Intent{Intent::tryAgain{}}},
  };
  for (const Row& row : rows) {
    auto model = reviewing("It stopped.");
    const auto review = review_of(model);
    EXPECT_EQ(model.reduce(intent({Intent::send{}})), Effects{submit(review.prepared)}) << row.name;
    EXPECT_EQ(model.reduce(submit_failure(row.error)),
              (Effects{notify(notices::status(ServiceStatus::of(row.error))), notify(notices::failed(row.error))}))
        << row.name;
    if (!row.kind) {
      EXPECT_EQ(model.phase(), (ProblemReportPhase{ProblemReportPhase::Compose{false, ProblemReportRefusal::tooLong}}));
      EXPECT_EQ(model.description(), "It stopped.");
      continue;
    }
    EXPECT_EQ(model.phase(), (ProblemReportPhase{ProblemReportPhase::Failed{review, *row.kind}})) << row.name;
    const auto offers = model.offers();
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[1].intent, *row.retry) << row.name;
    // Only a report that may have arrived is sent again, byte for byte.
    const Effects again = model.reduce(intent({Intent::sendAgain{}}));
    EXPECT_EQ(again, row.kind == ProblemReportFailure::mayHaveArrived ? Effects{submit(review.prepared)} : Effects{})
        << row.name;
  }
}

TEST(ProblemReportModel, TryAgainKeepsTheDescriptionOnlyWhenTheFailedReportHadIt) {
  auto model = reviewing("It stopped.");
  model.reduce(intent({Intent::includeDescription{true}}));
  model.reduce(intent({Intent::send{}}));
  model.reduce(submit_failure(samples::kOffline));
  EXPECT_EQ(model.reduce(intent({Intent::tryAgain{}})), Effects{prepare(0, false)});
  // The failure stays on screen while the new preview runs.
  EXPECT_TRUE(std::holds_alternative<ProblemReportPhase::Failed>(model.phase().value));
  model.reduce(prepared(report()));
  EXPECT_TRUE(review_of(model).description_included);

  ProblemReportModel failed_preview(true);
  failed_preview.reduce(typed("It stopped."));
  failed_preview.reduce(intent({Intent::preview{}}));
  failed_preview.reduce(prepared_failure(samples::kOffline));
  failed_preview.reduce(intent({Intent::tryAgain{}}));
  failed_preview.reduce(prepared(report()));
  EXPECT_FALSE(review_of(failed_preview).description_included);
}

TEST(ProblemReportModel, AReceiptStartsAfresh) {
  auto model = reviewing("It stopped.");
  model.reduce(intent({Intent::send{}}));
  EXPECT_EQ(model.reduce(submitted(receipt())), Effects{});
  EXPECT_EQ(model.phase(), ProblemReportPhase{ProblemReportPhase::Sent{receipt()}});
  EXPECT_EQ(model.description(), "");
  EXPECT_TRUE(model.include_diagnostics());
  EXPECT_EQ(model.reduce(intent({Intent::done{}})),
            Effects{{ProblemReportEffect::Navigate{ShellDestination::closeProblemReport}}});
  EXPECT_EQ(model.reduce(intent({Intent::opened{}})), Effects{{ProblemReportEffect::CheckIdentity{1}}});
  EXPECT_EQ(model.phase(), ProblemReportPhase{ProblemReportPhase::Compose{}});
}

TEST(ProblemReportModel, SigningOutDropsTheReportAndItsDiagnostics) {
  auto model = reviewing("It stopped.");
  model.reduce(intent({Intent::send{}}));
  EXPECT_EQ(model.reduce({ProblemReportInput::SignedOut{}}), (Effects{kClear, kCancel}));
  EXPECT_EQ(model.phase(), ProblemReportPhase{ProblemReportPhase::Unavailable{true}});
  EXPECT_EQ(model.reduce(submitted(receipt())), Effects{});
  EXPECT_EQ(model.reduce(intent({Intent::signIn{}})),
            Effects{{ProblemReportEffect::Navigate{ShellDestination::setup}}});
  // An identity check of the current generation that finds no user.
  ProblemReportModel checked(true);
  checked.reduce(intent({Intent::opened{}}));
  EXPECT_EQ(checked.reduce({ProblemReportInput::IdentityChecked{0, false}}),
            (Effects{kClear, notify(notices::status(ServiceStatus::signInRequired))}));
  // A submission refused as signed out shows sign in.
  auto refused = reviewing("It stopped.");
  refused.reduce(intent({Intent::send{}}));
  EXPECT_EQ(refused.reduce(submit_failure(samples::kUnauthenticated)),
            (Effects{kClear, notify(notices::status(ServiceStatus::signInRequired)),
                     notify(notices::failed(samples::kUnauthenticated))}));
  EXPECT_EQ(refused.phase(),
            (ProblemReportPhase{ProblemReportPhase::Failed{std::nullopt, ProblemReportFailure::signedOut}}));
}

TEST(ProblemReportModel, WithoutAClientNothingStarts) {
  ProblemReportModel model(false);
  EXPECT_EQ(model.reduce(intent({Intent::opened{}})), Effects{});
  EXPECT_EQ(model.reduce(intent({Intent::preview{}})), Effects{});
  EXPECT_EQ(model.phase(), ProblemReportPhase{ProblemReportPhase::Unavailable{false}});
  EXPECT_TRUE(model.offers().empty());
}

TEST(ProblemReportModel, TheDescriptionNeverPrints) {
  auto model = reviewing("my secret words");
  std::ostringstream out;
  out << model << " " << typed("my secret words") << " " << review_of(model) << " "
      << submit(review_of(model).prepared);
  EXPECT_EQ(out.str().find("secret"), std::string::npos) << out.str();
}

// The records.

TEST(ProblemReportState, ShowsEachPhase) {
  {
    SCOPED_TRACE("unavailable");
    const auto state = state::on(ProblemReportModel(false), false);
    EXPECT_EQ(state.heading, std::nullopt);
    EXPECT_EQ(state.body, ProblemReportBody{ProblemReportBody::unavailable{"This build of Velunor can't dictate"}});
    EXPECT_EQ(state.announcement, "This build of Velunor can't dictate");
    EXPECT_TRUE(state.controls.empty());
    EXPECT_EQ(state.diagnostics, std::nullopt);
    EXPECT_EQ(state.exact_data, std::nullopt);
  }
  {
    SCOPED_TRACE("compose with a refusal, then preparing");
    ProblemReportModel model(true);
    model.reduce(typed(std::string(5000, 'a')));
    model.reduce(intent({Intent::preview{}}));
    auto state = state::on(model, false);
    const auto refusal = "That's too long to send. Shorten it, then preview again.";
    EXPECT_EQ(std::get<ProblemReportBody::compose>(state.body.value).refusal, refusal);
    EXPECT_EQ(state.announcement, refusal);
    model.reduce(typed("short"));
    model.reduce(intent({Intent::preview{}}));
    state = state::on(model, false);
    EXPECT_FALSE(state.diagnostics->enabled);
    EXPECT_TRUE(state.controls[1].busy);
    EXPECT_FALSE(state.controls[1].enabled);
  }
  {
    SCOPED_TRACE("a review without a typed description or diagnostics");
    const auto state = state::on(reviewing(""), false);
    const auto& body = std::get<ProblemReportBody::review>(state.body.value);
    EXPECT_EQ(body.description, std::nullopt);
    EXPECT_EQ(state.consent, std::nullopt);
    EXPECT_EQ(body.not_included,
              (std::vector<std::string>{"What you said", "Your audio", "The text around your cursor", "Your clipboard",
                                        "Window titles and web addresses", "Recent sessions, errors and timings"}));
    EXPECT_EQ(body.rows.size(), 5u);
  }
  {
    SCOPED_TRACE("a typed description, left out then included, with its exact data");
    auto model = reviewing("It stopped.");
    auto state = state::on(model, false);
    EXPECT_EQ(std::get<ProblemReportBody::review>(state.body.value).not_included[5], "What you wrote");
    ASSERT_TRUE(state.consent);
    EXPECT_FALSE(state.consent->on);
    model.reduce(intent({Intent::includeDescription{true}}));
    model.reduce(intent({Intent::showExactData{true}}));
    state = state::on(model, false);
    const auto& body = std::get<ProblemReportBody::review>(state.body.value);
    EXPECT_EQ(body.description, "It stopped.");
    EXPECT_EQ(body.not_included[5], "Recent sessions, errors and timings");
    EXPECT_EQ(body.exact_data, review_of(model).prepared.canonical_text());
    EXPECT_NE(body.exact_data->find("It stopped."), std::string::npos);
    EXPECT_EQ(state.exact_data->title, "Hide exact data");
    EXPECT_EQ(state.exact_data->intent, Intent{Intent::showExactData{false}});
    SCOPED_TRACE("sending");
    model.reduce(intent({Intent::send{}}));
    state = state::on(model, false);
    EXPECT_FALSE(state.consent->enabled);
    EXPECT_TRUE(state.exact_data->enabled);
    EXPECT_TRUE(state.controls[1].busy);
  }
  {
    SCOPED_TRACE("sent and failed");
    auto model = reviewing("");
    model.reduce(intent({Intent::send{}}));
    model.reduce(submit_failure(ClientError::indeterminate(client::operations::ControlOperation::submitProblemReport)));
    auto state = state::on(model, false);
    EXPECT_EQ(state.body, (ProblemReportBody{ProblemReportBody::failed{"Your report may not have arrived.",
                                                                       "If it did, support gets it twice."}}));
    EXPECT_EQ(state.announcement, "Your report may not have arrived.");
    EXPECT_EQ(state.controls[1].title, "Send again");
    model.reduce(intent({Intent::sendAgain{}}));
    model.reduce(submitted(receipt()));
    state = state::on(model, false);
    EXPECT_EQ(state.heading, "Report sent");
    EXPECT_EQ(state.body, ProblemReportBody{ProblemReportBody::sent{
                              protocol::copy::problem_report_sent_reference("7d444840-9dc0-41d7-b2f1-8b4b2c6e7f10")}});
  }
}

TEST(ProblemReportState, ListsTheManifestRowByRow) {
  using Row = generated::ProblemReportRow;
  const auto row = [](std::string key, std::string label, std::string value) {
    return Row{"report.row." + key, key, std::move(label), std::move(value)};
  };
  const std::vector<Row> expected{
      row("diagnostics.appVersion", "App version", "1.4.0"),
      row("diagnostics.buildNumber", "Build number", "812"),
      row("diagnostics.protocolVersion", "Protocol version", "1"),
      row("diagnostics.agentVersion", "Agent version", "1.4.0"),
      row("diagnostics.osVersion", "OS version", "14.5"),
      row("diagnostics.deviceId", "This Mac's ID", std::string(kDevice)),
      row("diagnostics.sessionIds.0", "Recent session", "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b"),
      row("diagnostics.lastErrorCodes.0", "Recent error", "InvalidAudio"),
      row("diagnostics.lastErrorCodes.1", "Recent error", "OutcomeUnknown"),
      row("diagnostics.timings.finalToActionMs", "Final words to insertion",
          protocol::copy::problem_report_milliseconds(120)),
      row("diagnostics.timings.sessionDurationMs", "Dictation length",
          protocol::copy::problem_report_milliseconds(4000)),
  };
  EXPECT_EQ(state::rows(report(true, kDevice), false), expected);
  const auto phone = state::rows(report(true, kDevice), true);
  EXPECT_EQ(phone[5].label, protocol::copy::problem_report_phone_this_iphone());
  EXPECT_EQ(state::sentence(ProblemReportFailure::signInChanged, true).first,
            protocol::copy::problem_report_phone_changed_iphone());
  EXPECT_EQ(state::sentence(ProblemReportFailure::keyLocked, true).first,
            protocol::copy::sign_in_phone_device_key_locked());
  EXPECT_EQ(state::sentence(ProblemReportFailure::keyLocked, false).first, "Unlock this Mac, then try again.");
}

}  // namespace velunor::features::problem_report::problem_report_test
