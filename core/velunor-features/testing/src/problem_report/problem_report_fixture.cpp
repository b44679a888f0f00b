#include "velunor/features/testing/problem_report/problem_report_fixture.hpp"

#include <algorithm>
#include <deque>
#include <expected>
#include <type_traits>

#include "velunor/client/problem_reports/problem_report_composer.hpp"
#include "velunor/features/problem_report/state.hpp"

namespace velunor::features::problem_report {

namespace {

namespace wire = protocol::generated;
using client::error::ClientError;
using client::problem_reports::ProblemReportComposer;
using client::problem_reports::ProblemReportFacts;
using fixture::Read;
using fixture::refused;
using Step = ProblemReportFixture::ProblemReportStep;
using SendToken = ProblemReportFixture::SendToken;

// Every element of the array decoded as `T`.
template <typename T>
Read<std::vector<T>> decoded_elements(const fixture::JsonValue& value) {
  return fixture::elements(value, fixture::decoded<T>);
}

Read<std::optional<wire::DiagnosticManifestTimings>> timings_of(const fixture::JsonValue& value) {
  if (value.is_null()) return std::nullopt;
  auto timings = fixture::decoded<wire::DiagnosticManifestTimings>(value);
  if (!timings) return refused();
  return std::optional(std::move(*timings));
}

// A text member: a string, or "repeat" written "count" times. The product is
// checked against the bound before anything is built, so a hostile count
// costs nothing.
Read<std::string> typed_text_of(const fixture::JsonValue& value) {
  if (value.if_string() != nullptr) return fixture::text(value);
  if (value.if_object() == nullptr) return refused();
  auto repeat = fixture::with(value, "repeat", fixture::text);
  if (!repeat) return refused();
  auto count = fixture::with(value, "count", fixture::integer);
  if (!count || *count < 0) return refused();
  const auto times = static_cast<std::uint64_t>(*count);
  if (times != 0 && repeat->size() > ProblemReportFixture::kTextBound / times) return refused();
  std::string text;
  if (repeat->empty()) return text;
  text.reserve(repeat->size() * times);
  for (std::uint64_t written = 0; written < times; ++written) text += *repeat;
  return text;
}

Read<std::vector<fixture::Named<std::string>>> texts_of(const fixture::JsonObject& members) {
  std::vector<fixture::Named<std::string>> table;
  for (const auto& member : members) {
    auto text = typed_text_of(member.value);
    if (!text) return refused();
    table.push_back({member.key_units, std::move(*text)});
  }
  return table;
}

const fixture::Token<Step> kSteps[] = {
    {u"open", Step{Step::Open{}}},           {u"diagnosticsOff", Step{Step::DiagnosticsOff{}}},
    {u"consent", Step{Step::Consent{}}},     {u"preview", Step{Step::Preview{}}},
    {u"exactData", Step{Step::ExactData{}}}, {u"send", Step{Step::Send{}}},
};

Read<Step> step_of(const fixture::JsonValue& value, const std::vector<fixture::Named<std::string>>& texts) {
  static constexpr std::u16string_view typed = u"type:";
  auto units = fixture::string_units(value);
  if (!units) return refused();
  const std::u16string_view text = *units;
  if (text.starts_with(typed)) {
    const auto at = fixture::find<std::string>(texts, text.substr(typed.size()));
    if (!at) return refused();
    return Step{Step::Typed{texts[*at].value}};
  }
  return fixture::token(text, kSteps);
}

Read<SendToken> send_token_of(const fixture::JsonValue& value,
                              const std::vector<fixture::Named<ProblemReportFixture::FailedResponse>>& failures) {
  auto units = fixture::string_units(value);
  if (!units) return refused();
  if (*units == u"receipt") return SendToken{SendToken::Receipt{}};
  const auto answer = fixture::scripted_answer(*units);
  if (!answer) return refused();
  if (std::holds_alternative<fixture::ScriptedAnswer::Hold>(answer->value)) return SendToken{SendToken::Hold{}};
  if (std::holds_alternative<fixture::ScriptedAnswer::TransportUnavailable>(answer->value)) {
    return SendToken{SendToken::TransportUnavailable{}};
  }
  const auto& name = std::get<fixture::ScriptedAnswer::Failure>(answer->value).name;
  const auto at = fixture::find<ProblemReportFixture::FailedResponse>(failures, name);
  if (!at) return refused();
  return SendToken{SendToken::Failure{failures[*at].value.status, failures[*at].value.body}};
}

Read<ProblemReportFixture::ProblemReportCase> case_of(
    const fixture::JsonValue& value, const std::vector<fixture::Named<std::string>>& texts,
    const std::vector<fixture::Named<ProblemReportFixture::FailedResponse>>& failures) {
  ProblemReportFixture::ProblemReportCase report_case;
  auto id = fixture::with(value, "id", fixture::text);
  if (!id) return refused();
  report_case.id = std::move(*id);
  auto available = fixture::with(value, "available", fixture::flag);
  if (!available) return refused();
  report_case.available = *available;
  auto signed_in = fixture::with(value, "signedIn", fixture::flag);
  if (!signed_in) return refused();
  report_case.signed_in = *signed_in;
  auto steps = fixture::each(value, "steps", [&](const fixture::JsonValue& step) { return step_of(step, texts); });
  if (!steps) return refused();
  report_case.steps = std::move(*steps);
  auto send =
      fixture::each(value, "send", [&](const fixture::JsonValue& token) { return send_token_of(token, failures); });
  if (!send) return refused();
  report_case.send = std::move(*send);
  return report_case;
}

ProblemReportIntent intent_of(const Step& step) {
  return std::visit(
      [](const auto& action) -> ProblemReportIntent {
        using A = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<A, Step::Open>) {
          return {ProblemReportIntent::opened{}};
        } else if constexpr (std::is_same_v<A, Step::Typed>) {
          return {ProblemReportIntent::typed{action.text}};
        } else if constexpr (std::is_same_v<A, Step::DiagnosticsOff>) {
          return {ProblemReportIntent::includeDiagnostics{false}};
        } else if constexpr (std::is_same_v<A, Step::Consent>) {
          return {ProblemReportIntent::includeDescription{true}};
        } else if constexpr (std::is_same_v<A, Step::Preview>) {
          return {ProblemReportIntent::preview{}};
        } else if constexpr (std::is_same_v<A, Step::ExactData>) {
          return {ProblemReportIntent::showExactData{true}};
        } else {
          return {ProblemReportIntent::send{}};
        }
      },
      step.value);
}

// The submission's answer, or none while any token holds it.
std::optional<std::expected<ProblemReportReceipt, ClientError>> submission_answer(const std::vector<SendToken>& send,
                                                                                  const ProblemReportReceipt& receipt) {
  const bool held = std::ranges::any_of(
      send, [](const SendToken& token) { return std::holds_alternative<SendToken::Hold>(token.value); });
  if (held) return std::nullopt;
  if (send.empty()) return std::unexpected(fixture::transport_unavailable());
  const auto& last = send.back().value;
  if (std::holds_alternative<SendToken::Receipt>(last)) return receipt;
  if (const auto* failure = std::get_if<SendToken::Failure>(&last)) {
    return std::unexpected(ClientError::api(failure->body));
  }
  return std::unexpected(fixture::transport_unavailable());
}

}  // namespace

Read<ProblemReportFixture> ProblemReportFixture::parse(std::string_view text) {
  auto document = fixture::scan(text);
  if (!document) return refused();

  auto facts_member = fixture::required(*document, "facts");
  if (!facts_member) return refused();
  auto short_version = fixture::with(**facts_member, "shortVersion", fixture::text);
  auto build = fixture::with(**facts_member, "build", fixture::text);
  auto os_version = fixture::with(**facts_member, "osVersion", fixture::text);
  if (!short_version || !build || !os_version) return refused();
  auto facts = ProblemReportFacts::make(*short_version, *build, *os_version);
  if (!facts) return refused();

  auto device_id = fixture::with(*document, "deviceId", fixture::decoded<wire::DeviceId>);
  if (!device_id) return refused();

  auto recent = fixture::required(*document, "recent");
  if (!recent) return refused();
  auto session_ids = fixture::with(**recent, "sessionIds", decoded_elements<wire::SessionId>);
  if (!session_ids) return refused();
  auto failure_codes = fixture::with(**recent, "failureCodes", decoded_elements<wire::SessionFailureCode>);
  if (!failure_codes) return refused();
  auto timings = fixture::with(**recent, "timings", timings_of);
  if (!timings) return refused();

  auto texts_table = fixture::with(*document, "texts", fixture::object);
  if (!texts_table) return refused();
  auto texts = texts_of(**texts_table);
  if (!texts) return refused();

  auto receipt_member = fixture::required(*document, "receipt");
  if (!receipt_member) return refused();
  auto receipt_status = fixture::with(**receipt_member, "status", fixture::integer_in<std::uint16_t>);
  if (!receipt_status) return refused();
  auto receipt = fixture::with(**receipt_member, "value", fixture::decoded<wire::ProblemReportReceipt>);
  if (!receipt) return refused();

  auto failures_table = fixture::with(*document, "failures", fixture::object);
  if (!failures_table) return refused();
  auto failures = fixture::failures(**failures_table);
  if (!failures) return refused();

  auto cases_array = fixture::with(*document, "cases", fixture::array);
  if (!cases_array) return refused();
  std::vector<ProblemReportCase> cases;
  for (const auto& element : **cases_array) {
    auto report_case = case_of(element, *texts, *failures);
    if (!report_case) return refused();
    cases.push_back(std::move(*report_case));
  }

  return ProblemReportFixture{
      .facts = std::move(*facts),
      .short_version = std::move(*short_version),
      .build = std::move(*build),
      .os_version = std::move(*os_version),
      .device_id = std::move(*device_id),
      .session_ids = std::move(*session_ids),
      .failure_codes = std::move(*failure_codes),
      .timings = std::move(*timings),
      .texts = std::move(*texts),
      .receipt_status = *receipt_status,
      .receipt = std::move(*receipt),
      .failures = std::move(*failures),
      .cases = std::move(cases),
  };
}

void ProblemReportFixture::record(client::diagnostics::RecentDiagnostics& diagnostics) const {
  for (const auto& session : session_ids) diagnostics.record_session(session);
  for (const auto& code : failure_codes) diagnostics.record_failure(code);
  if (timings) diagnostics.record_timings(*timings);
}

ProblemReportModel ProblemReportFixture::drive(const ProblemReportCase& report_case) const {
  client::diagnostics::RecentDiagnostics diagnostics;
  record(diagnostics);
  ProblemReportModel model(report_case.available);
  const std::string device = device_id.text();
  for (const auto& step : report_case.steps) {
    // Answers join the end of the queue, so an effect's answer is reduced
    // only after every input already waiting, as the live screen's inbox
    // would deliver it.
    std::deque<ProblemReportInput> queue;
    queue.push_back(ProblemReportInput{ProblemReportInput::Intent{intent_of(step)}});
    while (!queue.empty()) {
      auto input = std::move(queue.front());
      queue.pop_front();
      for (auto& effect : model.reduce(std::move(input))) {
        if (const auto* check = std::get_if<ProblemReportEffect::CheckIdentity>(&effect.value)) {
          queue.push_back({ProblemReportInput::IdentityChecked{check->generation, report_case.signed_in}});
        } else if (const auto* prepare = std::get_if<ProblemReportEffect::Prepare>(&effect.value)) {
          std::optional<client::diagnostics::RecentDiagnosticsSnapshot> snapshot;
          std::optional<std::string_view> device_id_text;
          if (prepare->include_diagnostics) {
            snapshot = diagnostics.snapshot();
            device_id_text = device;
          }
          auto request = ProblemReportComposer::compose(facts, snapshot, device_id_text, std::nullopt);
          std::expected<PreparedProblemReport, ClientError> prepared =
              request
                  ? std::expected<PreparedProblemReport, ClientError>(PreparedProblemReport::make(std::move(*request)))
                  : std::unexpected(std::move(request.error()));
          queue.push_back({ProblemReportInput::Prepared{std::move(prepared), prepare->generation}});
        } else if (const auto* submit = std::get_if<ProblemReportEffect::Submit>(&effect.value)) {
          if (auto answer = submission_answer(report_case.send, receipt)) {
            queue.push_back({ProblemReportInput::Submitted{std::move(*answer), submit->generation}});
          }
        } else if (std::holds_alternative<ProblemReportEffect::ClearDiagnostics>(effect.value)) {
          diagnostics.clear();
        }
      }
    }
  }
  return model;
}

std::vector<std::pair<std::string, generated::ProblemReportState>> ProblemReportFixture::catalogue_on(
    bool phone) const {
  std::vector<std::pair<std::string, generated::ProblemReportState>> entries;
  for (const auto& report_case : cases) entries.emplace_back(report_case.id, state::on(drive(report_case), phone));
  return entries;
}

}  // namespace velunor::features::problem_report
