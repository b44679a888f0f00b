#include "velunor/features/testing/snippets/snippets_lines.hpp"

#include <type_traits>

#include "lists/list_lines.hpp"

namespace velunor::features::generated {

namespace {

namespace lines_of = list_lines;

std::string row_line(const SnippetsState& state, const SnippetRow& row) {
  std::string line = "row " + row.trigger + " | " + snapshot_lines::visible(row.preview) + lines_of::row_parts(row);
  if (state.selected && *state.selected == row.id) line += " (selected)";
  if (state.added && *state.added == row.id) line += " (added)";
  return line;
}

void body_lines(const SnippetsState& state, std::vector<std::string>& lines) {
  std::visit(
      [&](const auto& form) {
        using F = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<F, SnippetsBody::reading>) {
          lines.push_back(lines_of::spinner(state.reading_label));
        } else if constexpr (std::is_same_v<F, SnippetsBody::message>) {
          lines.push_back("message " + form.text);
        } else if constexpr (std::is_same_v<F, SnippetsBody::nothing>) {
          lines.push_back("none " + form.text);
          if (form.detail) lines.push_back("none.detail " + *form.detail);
        } else {
          lines.push_back("## " + form.heading);
          for (const auto& row : form.entries) lines.push_back(row_line(state, row));
        }
      },
      state.body.value);
}

void editor_lines(const SnippetEditor& editor, std::vector<std::string>& lines) {
  lines.push_back("editor " + editor.title + (editor.changed ? " (changed)" : ""));
  lines.push_back(lines_of::field("editor.field ", editor.trigger_label, editor.trigger_text, editor.fields_enabled));
  lines.push_back("editor.note " + editor.trigger_note);
  lines.push_back(
      lines_of::field("editor.field ", editor.expansion_label, editor.expansion_text, editor.fields_enabled));
  lines.push_back("editor.count " + editor.count + (editor.over ? " (over)" : ""));
  if (editor.notice) lines.push_back("editor.notice " + *editor.notice);
  lines_of::prefixed_controls("editor.", editor.controls, lines);
}

}  // namespace

std::vector<std::string> visible_lines(const SnippetsState& state) {
  std::vector<std::string> lines;
  lines.push_back("# " + state.heading);
  lines.push_back("intro " + state.intro);
  lines_of::search_lines(state, snapshot_lines::visible(state.search_text), lines);
  body_lines(state, lines);
  lines_of::status_lines(state, lines);
  if (state.placeholder) lines.push_back("placeholder " + *state.placeholder);
  if (state.editor) editor_lines(*state.editor, lines);
  if (state.confirmation) {
    lines.push_back("dialog " + state.confirmation->title);
    if (state.confirmation->message) lines.push_back("dialog.message " + *state.confirmation->message);
    lines_of::prefixed_controls("dialog.", state.confirmation->controls, lines);
  }
  return lines;
}

}  // namespace velunor::features::generated
