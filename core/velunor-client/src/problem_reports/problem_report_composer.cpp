#include "velunor/client/problem_reports/problem_report_composer.hpp"

#include <utility>
#include <vector>

#include "velunor/protocol/feedback/canonical_text_feedback.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::client::problem_reports {

namespace generated = protocol::generated;
using error::ClientError;
using protocol::runtime::NativeText;

namespace {

ClientError invalid_input() noexcept { return ClientError::local(error::LocalFailure::invalidInput); }

// A list the manifest carries only when it holds something: an empty list is
// left out, never sent as [].
template <class Id>
std::optional<std::vector<Id>> unless_empty(const std::vector<Id>& list) {
  if (list.empty()) return std::nullopt;
  return list;
}

bool is_empty(const generated::DiagnosticManifestTimings& timings) noexcept {
  return !timings.hotkey_to_first_audio_ms() && !timings.first_audio_to_partial_ms() && !timings.final_to_action_ms() &&
         !timings.session_duration_ms();
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ProblemDescriptionClass& verdict) {
  switch (verdict.kind) {
    case ProblemDescriptionClass::Kind::Blank:
      return out << "Blank";
    case ProblemDescriptionClass::Kind::Valid:
      return out << "Valid(" << *verdict.description << ")";
    case ProblemDescriptionClass::Kind::TooLong:
      return out << "TooLong";
    case ProblemDescriptionClass::Kind::Invalid:
      return out << "Invalid";
  }
  return out << "Invalid";
}

std::expected<generated::DiagnosticManifest, ClientError> ProblemReportComposer::manifest(
    const ProblemReportFacts& facts, const std::optional<diagnostics::RecentDiagnosticsSnapshot>& snapshot,
    std::optional<std::string_view> device_id) {
  if (snapshot && snapshot->timings_rejected) return std::unexpected(invalid_input());
  auto protocol_version = generated::ProtocolVersion::make(facts.protocol_version);
  if (!protocol_version) return std::unexpected(invalid_input());

  std::optional<generated::DeviceId> device;
  std::optional<std::vector<generated::SessionId>> sessions;
  std::optional<std::vector<generated::SessionFailureCode>> failures;
  std::optional<std::vector<generated::TraceId>> traces;
  std::optional<std::vector<generated::EdgeRequestId>> edge_request_ids;
  std::optional<generated::DiagnosticManifestTimings> timings;
  // Without a snapshot the user chose not to send diagnostics: the device id
  // is one of them.
  if (snapshot) {
    if (device_id) {
      auto made = generated::DeviceId::make(NativeText::from_text(*device_id));
      if (!made) return std::unexpected(invalid_input());
      device = std::move(*made);
    }
    sessions = unless_empty(snapshot->sessions);
    failures = unless_empty(snapshot->failures);
    traces = unless_empty(snapshot->traces);
    edge_request_ids = unless_empty(snapshot->edge_request_ids);
    if (snapshot->timings && !is_empty(*snapshot->timings)) timings = snapshot->timings;
  }
  auto made = generated::DiagnosticManifest::make(facts.agent_version, facts.build_number, std::move(*protocol_version),
                                                  facts.agent_version, NativeText::from_text(facts.os_version),
                                                  std::move(device), std::move(sessions), std::move(failures),
                                                  std::move(traces), std::move(edge_request_ids), std::move(timings));
  if (!made) return std::unexpected(invalid_input());
  return std::move(*made);
}

std::expected<generated::SubmitProblemReportRequest, ClientError> ProblemReportComposer::compose(
    const ProblemReportFacts& facts, const std::optional<diagnostics::RecentDiagnosticsSnapshot>& snapshot,
    std::optional<std::string_view> device_id, std::optional<generated::ProblemReportDescription> description) {
  auto diagnostics = manifest(facts, snapshot, device_id);
  if (!diagnostics) return std::unexpected(std::move(diagnostics.error()));
  return generated::SubmitProblemReportRequest(std::move(description), std::move(*diagnostics));
}

ProblemDescriptionClass ProblemReportComposer::classify(std::string_view text) {
  using Kind = ProblemDescriptionClass::Kind;
  using protocol::feedback::CanonicalTextFeedback;
  const auto feedback = protocol::feedback::description(text, protocol::text::is_well_formed_utf8(text));
  if (!feedback) return {Kind::Invalid, std::nullopt};
  if (*feedback == CanonicalTextFeedback::NonBlank) return {Kind::Blank, std::nullopt};
  if (*feedback == CanonicalTextFeedback::Utf8Max) return {Kind::TooLong, std::nullopt};
  if (*feedback) return {Kind::Invalid, std::nullopt};
  auto description = generated::ProblemReportDescription::make(NativeText::from_text(text));
  if (!description) return {Kind::Invalid, std::nullopt};
  return {Kind::Valid, std::move(*description)};
}

PreparedProblemReport ProblemReportComposer::recompose(const PreparedProblemReport& report,
                                                       std::optional<generated::ProblemReportDescription> description) {
  return PreparedProblemReport::make(
      generated::SubmitProblemReportRequest(std::move(description), report.request().diagnostics()));
}

}  // namespace velunor::client::problem_reports
