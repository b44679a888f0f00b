#pragma once

// The line forms the dictionary and snippets snapshots share: a control's
// box, title, busy mark and id; the spinner; a labelled field; a row's edit
// and delete parts; and the top of the pane down to its add control.

#include <string>
#include <string_view>
#include <vector>

#include "velunor/features/testing/fixture/snapshot_lines.hpp"

namespace velunor::features::list_lines {

inline std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

inline std::string_view box(bool enabled) { return enabled ? "[x]" : "[ ]"; }

template <class Control>
std::string control_text(const Control& control) {
  return std::string(box(control.enabled)) + " " + control.title + (control.busy ? " (busy)" : "") + " (" + control.id +
         ")";
}

inline std::string spinner(std::string_view label) { return "spinner " + quoted(label); }

// A field's label and its text, escaped: what the user typed may hold line
// breaks and invisible marks.
inline std::string field(std::string_view prefix, std::string_view label, std::string_view text, bool enabled) {
  return std::string(prefix) + std::string(label) + " = " + quoted(snapshot_lines::visible(text)) +
         (enabled ? "" : " (disabled)");
}

// " | ", the edit box and title, " | ", the trash (or the deleting mark),
// " | " and the two quoted labels.
template <class Row>
std::string row_parts(const Row& row) {
  std::string out = " | " + std::string(box(row.edit.enabled)) + " " + row.edit.title + " | ";
  out += row.deleting ? std::string("(deleting)") : std::string(box(row.delete_.enabled)) + " trash";
  return out + " | " + quoted(row.edit_label) + " " + quoted(row.delete_label);
}

// The heading line is the caller's; then subtitle, badge, the search field
// with `search_text` as given, and the add control.
template <class State>
void search_lines(const State& state, std::string_view search_text, std::vector<std::string>& lines) {
  if (state.subtitle) lines.push_back("subtitle " + *state.subtitle);
  if (state.badge) lines.push_back("badge " + *state.badge);
  lines.push_back("search " + quoted(state.search_placeholder) + " = " + quoted(search_text) +
                  (state.search_enabled ? "" : " (disabled)"));
  lines.push_back(control_text(state.add));
}

// The notices, the spinner while refreshing and the state's controls.
template <class State>
void status_lines(const State& state, std::vector<std::string>& lines) {
  for (const auto& notice : state.notices) lines.push_back("notice " + notice);
  if (state.refreshing) lines.push_back(spinner(state.reading_label));
  for (const auto& control : state.controls) lines.push_back(control_text(control));
}

template <class Controls>
void prefixed_controls(std::string_view prefix, const Controls& controls, std::vector<std::string>& lines) {
  for (const auto& control : controls) lines.push_back(std::string(prefix) + control_text(control));
}

}  // namespace velunor::features::list_lines
