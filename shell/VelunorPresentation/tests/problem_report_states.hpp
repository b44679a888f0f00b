#pragma once

// The problem report screen's states as the core words them, for the views
// and pages the test holds: each phase's body, toggles and bar.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/library_screens.hpp"

namespace VelunorPresentation::Testing::ProblemReport {

using VelunorCore::ControlRole;
using VelunorCore::ProblemReportBody;
using VelunorCore::ProblemReportControl;
using VelunorCore::ProblemReportIntent;
using VelunorCore::ProblemReportRow;
using VelunorCore::ProblemReportState;
using VelunorCore::ProblemReportToggle;

inline ProblemReportControl control(std::string id, std::string title, ProblemReportIntent intent, ControlRole role,
                                    bool enabled = true, bool busy = false) {
  return ProblemReportControl{std::move(id), std::move(title), std::move(role), std::move(intent), enabled, busy};
}
inline ProblemReportControl cancel() {
  return control("report.cancel", "Cancel", {ProblemReportIntent::cancel{}}, {ControlRole::quiet{}});
}
inline ProblemReportControl back(bool enabled = true) {
  return control("report.back", "Back", {ProblemReportIntent::back{}}, {ControlRole::quiet{}}, enabled);
}

inline const char* footnote() {
  return "The description you type is sent to Velunor support and deleted 90 days after the report closes, or sooner "
         "if you delete your account.";
}

inline ProblemReportToggle diagnostics(bool on = true, bool enabled = true) {
  return ProblemReportToggle{"report.diagnostics",
                             "Include a diagnostic report",
                             "App and protocol versions, timings, and the last 20 redacted error lines.",
                             on,
                             enabled,
                             false,
                             {ProblemReportIntent::includeDiagnostics{true}},
                             {ProblemReportIntent::includeDiagnostics{false}}};
}
inline ProblemReportToggle consent(bool on = true) {
  return ProblemReportToggle{"report.includeDescription",
                             "Include what I wrote",
                             "Sent to Velunor support with the report.",
                             on,
                             true,
                             false,
                             {ProblemReportIntent::includeDescription{true}},
                             {ProblemReportIntent::includeDescription{false}}};
}

// A state of `heading` over `body`, with nothing else offered yet.
inline ProblemReportState stateOf(std::string heading, ProblemReportBody body) {
  return ProblemReportState{"Report a problem", std::move(heading), std::move(body), {}, {}, {}, {}, {}};
}

inline ProblemReportState compose(std::string text, std::optional<std::string> refusal = std::nullopt,
                                  bool preparing = false) {
  auto state = stateOf("What happened?",
                       {ProblemReportBody::compose{std::move(text), "Your description", std::move(refusal), preparing,
                                                   "Version numbers are always included.", footnote()}});
  state.diagnostics = diagnostics(true, !preparing);
  state.controls = {cancel(), control("report.preview", "Preview report", {ProblemReportIntent::preview{}},
                                      {ControlRole::primary{}}, true, preparing)};
  return state;
}

inline std::vector<ProblemReportRow> rows() {
  return {{"report.row.diagnostics.appVersion", "diagnostics.appVersion", "App version", "1.4.0"},
          {"report.row.diagnostics.buildNumber", "diagnostics.buildNumber", "Build number", "812"},
          {"report.row.diagnostics.osVersion", "diagnostics.osVersion", "OS version", "14.5"}};
}

// The review step with the consent toggle when the user typed something,
// and the exact data when it is shown; `sending` is the same step while
// the report goes out.
inline ProblemReportState review(std::optional<std::string> description, bool withConsent,
                                 std::optional<std::string> exactData = std::nullopt, bool sending = false) {
  auto state =
      stateOf("What will be sent", {ProblemReportBody::review{std::move(description),
                                                              "What you wrote",
                                                              rows(),
                                                              "Not included",
                                                              {"What you said", "Your audio", "Your clipboard"},
                                                              exactData}});
  if (withConsent) state.consent = consent();
  const bool shown = exactData.has_value();
  state.exactData = control("report.exactData", shown ? "Hide exact data" : "Show exact data",
                            {ProblemReportIntent::showExactData{!shown}}, {ControlRole::secondary{}});
  state.controls = {back(!sending), control("report.send", "Send report", {ProblemReportIntent::send{}},
                                            {ControlRole::primary{}}, !sending, sending)};
  return state;
}

inline ProblemReportState sent() {
  auto state = stateOf("Report sent", {ProblemReportBody::sent{"Reference 7d444840"}});
  state.controls = {control("report.done", "Done", {ProblemReportIntent::done{}}, {ControlRole::primary{}})};
  state.announcement = "Report sent";
  return state;
}

inline ProblemReportState failed() {
  auto state =
      stateOf("The report wasn't sent",
              {ProblemReportBody::failed{"Your report may not have arrived.", "If it did, support gets it twice."}});
  state.controls = {
      cancel(), control("report.retry", "Send again", {ProblemReportIntent::sendAgain{}}, {ControlRole::primary{}})};
  return state;
}

inline ProblemReportState unavailable(bool signedOut) {
  auto state =
      stateOf("Reporting isn't available", {ProblemReportBody::unavailable{"Sign in again to keep dictating"}});
  if (signedOut) {
    state.controls = {control("report.signIn", "Sign in", {ProblemReportIntent::signIn{}}, {ControlRole::primary{}})};
  }
  return state;
}

}  // namespace VelunorPresentation::Testing::ProblemReport
