#include "velunor/features/problem_report/state.hpp"

#include <array>
#include <string_view>
#include <type_traits>

#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::problem_report::state {

namespace {

namespace copy = protocol::copy;
namespace wire = protocol::generated;
using generated::ControlRole;
using generated::ProblemReportBody;
using generated::ProblemReportControl;
using generated::ProblemReportRow;
using generated::ProblemReportToggle;
using Intent = ProblemReportIntent;

constexpr const char* footnote =
    "The description you type is sent to Velunor support and deleted 90 days after the report closes, or sooner "
    "if you delete your account.";

std::string refusal_text(ProblemReportRefusal refusal) {
  if (refusal == ProblemReportRefusal::tooLong) return "That's too long to send. Shorten it, then preview again.";
  return "That text can't be sent. Change it, then preview again.";
}

// The failure code's case name.
std::string code_name(const wire::SessionFailureCode& code) {
  static constexpr std::array<std::string_view, 14> names = {
      "InvalidProtocolMessage", "InvalidAudio",     "IncompatibleClient", "AuthenticationFailed", "AuthorizationFailed",
      "StaleContext",           "ProviderFailed",   "PayloadTooLarge",    "ContextTooLarge",      "DictationTooLong",
      "SessionLimitExceeded",   "ServerOverloaded", "SessionCancelled",   "OutcomeUnknown"};
  return std::string(names.at(static_cast<std::size_t>(code.value())));
}

ProblemReportRow row(std::string key, std::string label, std::string value) {
  return ProblemReportRow{"report.row." + key, std::move(key), std::move(label), std::move(value)};
}

// Whether the manifest carries anything beyond the five build rows.
bool carries_diagnostics(const wire::DiagnosticManifest& manifest) {
  const auto listed = [](const auto& list) { return list && !list->empty(); };
  return manifest.timings().has_value() || manifest.device_id().has_value() || listed(manifest.session_ids()) ||
         listed(manifest.last_error_codes());
}

ProblemReportBody::review review_body(const ProblemReportReview& review, bool show_exact_data, bool phone) {
  const auto& request = review.prepared.request();
  ProblemReportBody::review body;
  if (request.description()) body.description = request.description()->value().text();
  body.description_label = "What you wrote";
  body.rows = rows(review.prepared, phone);
  body.not_included_heading = "Not included";
  body.not_included = {"What you said", "Your audio", "The text around your cursor", "Your clipboard",
                       "Window titles and web addresses"};
  if (review.description && !request.description()) body.not_included.emplace_back("What you wrote");
  if (!carries_diagnostics(request.diagnostics())) {
    body.not_included.emplace_back("Recent sessions, errors and timings");
  }
  if (show_exact_data) body.exact_data = review.prepared.canonical_text();
  return body;
}

ProblemReportToggle toggle(std::string id, std::string label, std::string hint, bool on, bool enabled, Intent turn_on,
                           Intent turn_off) {
  return ProblemReportToggle{std::move(id), std::move(label),   std::move(hint),    on, enabled,
                             false,         std::move(turn_on), std::move(turn_off)};
}

}  // namespace

std::vector<ProblemReportRow> rows(const PreparedProblemReport& report, bool phone) {
  const auto& manifest = report.request().diagnostics();
  std::vector<ProblemReportRow> rows{
      row("diagnostics.appVersion", "App version", manifest.app_version().value().text()),
      row("diagnostics.buildNumber", "Build number", std::to_string(manifest.build_number())),
      row("diagnostics.protocolVersion", "Protocol version", std::to_string(manifest.protocol_version().value())),
      row("diagnostics.agentVersion", "Agent version", manifest.agent_version().value().text()),
      row("diagnostics.osVersion", "OS version", manifest.os_version().text()),
  };
  if (const auto& device = manifest.device_id()) {
    rows.push_back(row("diagnostics.deviceId",
                       phone ? copy::problem_report_phone_this_iphone() : copy::worded("This {computer}'s ID"),
                       device->value().text()));
  }
  if (const auto& sessions = manifest.session_ids()) {
    for (std::size_t i = 0; i < sessions->size(); ++i) {
      rows.push_back(
          row("diagnostics.sessionIds." + std::to_string(i), "Recent session", (*sessions)[i].value().text()));
    }
  }
  if (const auto& codes = manifest.last_error_codes()) {
    for (std::size_t i = 0; i < codes->size(); ++i) {
      rows.push_back(row("diagnostics.lastErrorCodes." + std::to_string(i), "Recent error", code_name((*codes)[i])));
    }
  }
  if (const auto& timings = manifest.timings()) {
    const auto timing = [&rows](const char* key, const char* label, const std::optional<std::int64_t>& value) {
      if (value) rows.push_back(row(key, label, copy::problem_report_milliseconds(*value)));
    };
    timing("diagnostics.timings.hotkeyToFirstAudioMs", "Key press to first audio", timings->hotkey_to_first_audio_ms());
    timing("diagnostics.timings.firstAudioToPartialMs", "First audio to first words",
           timings->first_audio_to_partial_ms());
    timing("diagnostics.timings.finalToActionMs", "Final words to insertion", timings->final_to_action_ms());
    timing("diagnostics.timings.sessionDurationMs", "Dictation length", timings->session_duration_ms());
  }
  return rows;
}

std::pair<std::string, std::optional<std::string>> sentence(ProblemReportFailure kind, bool phone) {
  switch (kind) {
    case ProblemReportFailure::unreachable:
      return {"Support couldn't be reached. The report wasn't sent.", std::nullopt};
    case ProblemReportFailure::rateLimited:
      return {"Too many reports were sent just now. Wait a minute, then try again.", std::nullopt};
    case ProblemReportFailure::mayHaveArrived:
      return {"Your report may not have arrived.", "If it did, support gets it twice."};
    case ProblemReportFailure::signInChanged:
      return {phone ? copy::problem_report_phone_changed_iphone()
                    : copy::worded("This {computer}'s sign-in changed since the preview. Preview the report again."),
              std::nullopt};
    case ProblemReportFailure::signedOut:
      return {"Sign in again to keep dictating", std::nullopt};
    case ProblemReportFailure::updateRequired:
      return {"Update Velunor to carry on", std::nullopt};
    case ProblemReportFailure::keyLocked:
      return {phone ? copy::sign_in_phone_device_key_locked() : copy::device_key_locked(), std::nullopt};
    case ProblemReportFailure::notSent:
      break;
  }
  return {"The report wasn't sent.", std::nullopt};
}

generated::ProblemReportState on(const ProblemReportModel& model, bool phone) {
  // The body has no empty form: the record is put together at the end.
  struct {
    std::optional<std::string> heading;
    std::optional<ProblemReportBody> body;
    std::optional<ProblemReportToggle> diagnostics;
    std::optional<ProblemReportToggle> consent;
    std::optional<ProblemReportControl> exact_data;
    std::optional<std::string> announcement;
  } state;
  const bool idle = model.task().idle();
  // The review's parts, shared by the review and the sending phases.
  const auto show_review = [&](const ProblemReportReview& review, bool reviewing) {
    state.heading = "What will be sent";
    state.body = ProblemReportBody{review_body(review, model.show_exact_data(), phone)};
    if (review.description) {
      state.consent =
          toggle("report.includeDescription", "Include what I wrote", footnote, review.description_included,
                 reviewing && idle, {Intent::includeDescription{true}}, {Intent::includeDescription{false}});
    }
    const bool shown = model.show_exact_data();
    state.exact_data = ProblemReportControl{"report.exactData",
                                            shown ? "Hide exact data" : "Show exact data",
                                            {ControlRole::secondary{}},
                                            {Intent::showExactData{!shown}},
                                            true,
                                            false};
  };
  std::visit(
      [&](const auto& phase) {
        using P = std::decay_t<decltype(phase)>;
        if constexpr (std::is_same_v<P, ProblemReportPhase::Compose>) {
          state.heading = "What happened?";
          std::optional<std::string> refusal;
          if (phase.refusal) refusal = refusal_text(*phase.refusal);
          state.announcement = refusal;
          state.body = ProblemReportBody{ProblemReportBody::compose{model.description(), "Your description",
                                                                    std::move(refusal), phase.preparing,
                                                                    "Version numbers are always included.", footnote}};
          state.diagnostics = toggle(
              "report.diagnostics", "Include a diagnostic report",
              "App and protocol versions, timings, and the last 20 redacted error lines. Not what you said, not your "
              "audio, not the text around your cursor.",
              model.include_diagnostics(), !phase.preparing, {Intent::includeDiagnostics{true}},
              {Intent::includeDiagnostics{false}});
        } else if constexpr (std::is_same_v<P, ProblemReportPhase::Review>) {
          show_review(phase.review, true);
        } else if constexpr (std::is_same_v<P, ProblemReportPhase::Sending>) {
          show_review(phase.review, false);
        } else if constexpr (std::is_same_v<P, ProblemReportPhase::Sent>) {
          state.heading = "Report sent";
          state.body = ProblemReportBody{
              ProblemReportBody::sent{copy::problem_report_sent_reference(phase.receipt.report_id().value().text())}};
          state.announcement = "Report sent";
        } else if constexpr (std::is_same_v<P, ProblemReportPhase::Failed>) {
          auto [said, hint] = sentence(phase.kind, phone);
          state.announcement = said;
          state.body = ProblemReportBody{ProblemReportBody::failed{std::move(said), std::move(hint)}};
        } else {
          std::string said =
              phase.signed_out ? "Sign in again to keep dictating" : "This build of Velunor can't dictate";
          state.announcement = said;
          state.body = ProblemReportBody{ProblemReportBody::unavailable{std::move(said)}};
        }
      },
      model.phase().value);
  std::vector<ProblemReportControl> controls;
  for (auto& offer : model.offers()) {
    controls.push_back(ProblemReportControl{std::move(offer.id), std::move(offer.title), std::move(offer.role),
                                            std::move(offer.intent), offer.enabled, offer.busy});
  }
  return generated::ProblemReportState{
      "Report a problem",       std::move(state.heading),    std::move(*state.body), std::move(state.diagnostics),
      std::move(state.consent), std::move(state.exact_data), std::move(controls),    std::move(state.announcement)};
}

}  // namespace velunor::features::problem_report::state
