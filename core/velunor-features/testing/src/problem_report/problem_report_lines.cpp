#include "velunor/features/testing/problem_report/problem_report_lines.hpp"

#include <type_traits>

#include "velunor/protocol/text/measures.hpp"

namespace velunor::features::generated {

namespace {

// A space, an em dash and a space.
constexpr std::string_view kDash = " \u2014 ";
// A typed text longer than this is written as its length.
constexpr std::size_t kQuotedScalars = 200;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string toggle_line(std::string_view prefix, const ProblemReportToggle& toggle) {
  return std::string(prefix) + (toggle.on ? "on" : "off") + (toggle.enabled ? "" : " disabled") + " " + toggle.label +
         std::string(kDash) + toggle.hint + " (" + toggle.id + ")";
}

std::string control_line(const ProblemReportControl& control) {
  return std::string(control.enabled ? "[x] " : "[ ] ") + control.title + " (" + control.id + ")" +
         (control.busy ? " spinner" : "");
}

std::string typed_text(const std::string& text) {
  const auto scalars = protocol::text::scalar_count(text);
  if (scalars <= kQuotedScalars) return quoted(text);
  return "(" + std::to_string(scalars) + " characters)";
}

void body_lines(const ProblemReportState& state, std::vector<std::string>& lines) {
  std::visit(
      [&](const auto& form) {
        using F = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<F, ProblemReportBody::compose>) {
          lines.push_back("text " + typed_text(form.text) + " " + quoted(form.text_label) +
                          (form.preparing ? " disabled" : ""));
          if (form.refusal) lines.push_back("notice " + *form.refusal);
          if (state.diagnostics) lines.push_back(toggle_line("switch ", *state.diagnostics));
          lines.push_back("note " + form.versions_note);
          lines.push_back("footnote " + form.footnote);
        } else if constexpr (std::is_same_v<F, ProblemReportBody::review>) {
          if (form.description) {
            lines.push_back("description " + quoted(*form.description) + " (report.row.description)");
          }
          if (state.consent) lines.push_back(toggle_line("checkbox ", *state.consent));
          for (const auto& row : form.rows) {
            lines.push_back("row " + row.label + ": " + row.value + " (" + row.id + ")");
          }
          std::string not_included = "not included: ";
          for (std::size_t at = 0; at < form.not_included.size(); ++at) {
            if (at != 0) not_included += " \u00b7 ";
            not_included += form.not_included[at];
          }
          lines.push_back(std::move(not_included));
          if (state.exact_data) lines.push_back(control_line(*state.exact_data));
          if (form.exact_data) lines.push_back("exact " + *form.exact_data);
        } else if constexpr (std::is_same_v<F, ProblemReportBody::sent>) {
          lines.push_back("sent " + form.reference);
        } else if constexpr (std::is_same_v<F, ProblemReportBody::failed>) {
          lines.push_back("notice " + form.sentence + (form.hint ? std::string(kDash) + *form.hint : ""));
        } else {
          lines.push_back("notice " + form.sentence);
        }
      },
      state.body.value);
}

}  // namespace

std::vector<std::string> visible_lines(const ProblemReportState& state) {
  std::vector<std::string> lines;
  lines.push_back("window " + state.title);
  if (state.heading) lines.push_back("# " + *state.heading);
  body_lines(state, lines);
  for (const auto& control : state.controls) lines.push_back(control_line(control));
  return lines;
}

}  // namespace velunor::features::generated
