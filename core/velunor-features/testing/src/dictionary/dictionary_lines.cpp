#include "velunor/features/testing/dictionary/dictionary_lines.hpp"

#include <type_traits>

#include "lists/list_lines.hpp"

namespace velunor::features::generated {

namespace {

namespace lines_of = list_lines;

void body_lines(const DictionaryState& state, std::vector<std::string>& lines) {
  std::visit(
      [&](const auto& form) {
        using F = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<F, DictionaryBody::reading>) {
          lines.push_back(lines_of::spinner(state.reading_label));
        } else if constexpr (std::is_same_v<F, DictionaryBody::message>) {
          lines.push_back("message " + form.text);
        } else if constexpr (std::is_same_v<F, DictionaryBody::nothing>) {
          lines.push_back("none " + form.text);
        } else {
          lines.push_back("## " + form.heading);
          for (const auto& row : form.entries) lines.push_back("row " + row.phrase + lines_of::row_parts(row));
        }
      },
      state.body.value);
}

}  // namespace

std::vector<std::string> visible_lines(const DictionaryState& state) {
  std::vector<std::string> lines;
  lines.push_back("# " + state.heading);
  // The dictionary's search text is copied as typed.
  lines_of::search_lines(state, state.search_text, lines);
  body_lines(state, lines);
  lines_of::status_lines(state, lines);
  if (state.sheet) {
    const auto& sheet = *state.sheet;
    lines.push_back("sheet " + sheet.title);
    lines.push_back("sheet.sentence " + sheet.sentence);
    lines.push_back(lines_of::field("sheet.field ", sheet.label, sheet.text, sheet.field_enabled));
    if (sheet.notice) lines.push_back("sheet.notice " + *sheet.notice);
    lines_of::prefixed_controls("sheet.", sheet.controls, lines);
  }
  if (state.confirmation) {
    lines.push_back("dialog " + state.confirmation->title);
    lines.push_back("dialog.message " + state.confirmation->message);
    lines_of::prefixed_controls("dialog.", state.confirmation->controls, lines);
  }
  return lines;
}

}  // namespace velunor::features::generated
