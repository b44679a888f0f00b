#include "velunor/features/testing/templates/templates_lines.hpp"

#include <type_traits>

#include "lists/list_lines.hpp"
#include "velunor/features/templates/templates_state.hpp"
#include "velunor/protocol/text/measures.hpp"

namespace velunor::features::generated {

namespace {

namespace lines_of = list_lines;
using features::templates::state::inline_;

// The inline text, then the control's id: for controls that stand on a line
// of their own, where the id tells them apart.
std::string full(const TemplatesControl& control) { return inline_(control) + " (" + control.id + ")"; }

std::string length(std::string_view text) { return std::to_string(protocol::text::scalar_count(text)); }

void library_lines(const TemplatesList& list, std::vector<std::string>& lines) {
  lines.push_back("## " + list.make_heading);
  lines.push_back(full(list.paste));
  for (const auto& row : list.mine) {
    lines.push_back("template " + row.name + " | " + row.detail + " | " + inline_(row.edit) + " | " +
                    inline_(row.delete_));
  }
  lines.push_back("## " + list.starters_heading);
  for (const auto& row : list.starters) {
    lines.push_back("starter " + row.name + " | " + row.detail + " | " + full(row.use_control));
  }
  for (const auto& row : list.rules)
    lines.push_back("rule " + row.title + " | " + row.detail + " | " + inline_(row.undo));
}

void example_lines(const TemplateExample& example, std::vector<std::string>& lines) {
  lines.push_back("## " + example.title);
  lines.push_back("sentence " + example.sentence);
  lines.push_back("example.length " + length(example.text) + (example.field_enabled ? "" : " (busy)"));
  if (example.limit) lines.push_back("limit " + *example.limit);
  if (example.reading) lines.push_back(lines_of::spinner(example.reading_label));
  lines.push_back(full(example.read));
  lines.push_back(full(example.back));
}

std::string heading_line(const EditorHeading& heading) {
  std::string line = "heading " + heading.text;
  line += heading.status == HeadingStatus::pending ? " (pending)" : " (kept)";
  if (heading.keep) line += " | " + inline_(*heading.keep);
  return line + " | " + inline_(heading.remove);
}

std::string app_line(const EditorApp& app) {
  std::string line = "app " + app.name + (app.automatic ? "" : " (not automatic)");
  if (app.learned) line += " | " + *app.learned;
  if (app.restore) line += " | " + inline_(*app.restore);
  return line + " | " + inline_(app.remove);
}

void preview_lines(const TemplatePreview& preview, std::vector<std::string>& lines) {
  lines.push_back("### " + preview.label);
  std::string line = "preview.length " + length(preview.text);
  for (std::size_t at = 0; at < preview.marks.size(); ++at) {
    line += at == 0 ? " | marks " : ", ";
    line += std::to_string(preview.marks[at].start) + "+" + std::to_string(preview.marks[at].length);
  }
  lines.push_back(line);
  lines.push_back("hint " + preview.hint);
  if (preview.legend) lines.push_back("legend " + *preview.legend);
}

void editor_lines(const TemplateEditor& editor, std::vector<std::string>& lines) {
  lines.push_back("## " + editor.title);
  lines.push_back("sentence " + editor.sentence);
  lines.push_back("### " + editor.noticed_heading);
  for (const auto& chip : editor.traits) {
    lines.push_back("trait " + std::string(lines_of::box(chip.on)) + " " + chip.label);
  }
  lines.push_back("### " + editor.headings_label);
  for (const auto& heading : editor.headings) lines.push_back(heading_line(heading));
  lines.push_back("### " + editor.lines_label);
  for (const auto& line : editor.lines) lines.push_back("line " + line.text + " | " + inline_(line.remove));
  for (const auto& suggestion : editor.suggestions) lines.push_back("suggestion " + inline_(suggestion.accept));
  lines.push_back("field " + std::string(lines_of::box(editor.add_line_enabled)) + " " + editor.add_line_label + " (" +
                  editor.add_line_placeholder + ")");
  lines.push_back("### " + editor.apps_label);
  for (const auto& app : editor.apps) lines.push_back(app_line(app));
  lines.push_back(full(editor.add_app));
  lines.push_back("field " + editor.name_label + " = " + lines_of::quoted(editor.name) +
                  (editor.fields_enabled ? "" : " (busy)"));
  if (editor.try_voice) lines.push_back(full(*editor.try_voice));
  if (editor.preview) preview_lines(*editor.preview, lines);
  lines.push_back("note " + editor.saved_note);
  lines.push_back(full(editor.save));
  lines.push_back(full(editor.back));
}

}  // namespace

std::vector<std::string> visible_lines(const TemplatesState& state) {
  std::vector<std::string> lines;
  lines.push_back("# " + state.heading);
  lines.push_back("subtitle " + state.subtitle);
  std::visit(
      [&](const auto& form) {
        using F = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<F, TemplatesBody::reading>) {
          lines.push_back(lines_of::spinner(state.reading_label));
        } else if constexpr (std::is_same_v<F, TemplatesBody::message>) {
          lines.push_back("message " + form.text);
        } else if constexpr (std::is_same_v<F, TemplatesBody::list>) {
          library_lines(form.value, lines);
        } else if constexpr (std::is_same_v<F, TemplatesBody::example>) {
          example_lines(form.value, lines);
        } else {
          static_assert(std::is_same_v<F, TemplatesBody::editor>);
          editor_lines(form.value, lines);
        }
      },
      state.body.value);
  if (state.refreshing) lines.push_back(lines_of::spinner(state.reading_label));
  if (state.notice) lines.push_back("notice " + *state.notice);
  for (const auto& control : state.controls) lines.push_back(full(control));
  if (state.confirmation) {
    lines.push_back("dialog " + state.confirmation->title);
    lines.push_back("dialog.message " + state.confirmation->message);
    for (const auto& control : state.confirmation->controls) lines.push_back("dialog." + full(control));
  }
  return lines;
}

}  // namespace velunor::features::generated
