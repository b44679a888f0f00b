#include "velunor/features/testing/account/account_lines.hpp"

#include <string_view>
#include <type_traits>

namespace velunor::features::generated {

namespace {

// A space, an em dash and a space.
constexpr std::string_view kDash = " \u2014 ";

// The busy mark follows the id, so that a spinner never reads as part of the
// title.
std::string control_text(const AccountControl& control) {
  return std::string(control.enabled ? "[x] " : "[ ] ") + control.title + " (" + control.id + ")" +
         (control.busy ? " spinner" : "");
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string heading_line(const AccountState& state) {
  std::string line = "# " + state.heading;
  if (state.subtitle) line += std::string(kDash) + *state.subtitle;
  if (state.sign_out) line += " | " + control_text(*state.sign_out);
  return line;
}

void body_lines(const AccountState& state, std::vector<std::string>& lines) {
  std::visit(
      [&](const auto& form) {
        using F = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<F, AccountBody::reading>) {
          lines.push_back("spinner " + quoted(form.label));
        } else if constexpr (std::is_same_v<F, AccountBody::message>) {
          lines.push_back("notice " + form.text);
          for (const auto& control : state.controls) lines.push_back(control_text(control));
        } else {
          if (state.usage_retry) lines.push_back(control_text(*state.usage_retry));
          if (form.row) {
            lines.push_back("row " + form.row->label + std::string(kDash) + form.row->hint +
                            " (account.website.row) | " + control_text(form.row->control));
          }
          if (state.refreshing) lines.push_back("spinner " + quoted(*state.refreshing));
        }
      },
      state.body.value);
}

}  // namespace

std::vector<std::string> visible_lines(const AccountState& state) {
  std::vector<std::string> lines{heading_line(state)};
  body_lines(state, lines);
  lines.push_back("group " + state.diagnostics_title);
  for (const auto& fact : state.diagnostics) {
    lines.push_back("fact " + fact.label + ": " + fact.value + " (" + fact.id + ")");
  }
  lines.push_back(control_text(state.report));
  return lines;
}

}  // namespace velunor::features::generated
