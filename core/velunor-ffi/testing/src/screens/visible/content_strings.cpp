#include "velunor/ffi/testing/screens/visible/content_strings.hpp"

#include <optional>
#include <type_traits>
#include <variant>

#include "velunor/ffi/testing/screens/visible/line_forms.hpp"

namespace velunor::ffi::testing::screens::visible {

namespace {

namespace content = features::generated;

template <typename Control>
void control_title(Texts& texts, const std::optional<Control>& control) {
  if (control) texts.push_back(control->title);
}

template <typename Control>
void control_titles(Texts& texts, const std::vector<Control>& controls) {
  for (const auto& control : controls) texts.push_back(control.title);
}

// A templates control shows its label when it has one.
std::string label_or_title(const content::TemplatesControl& control) {
  return control.label ? *control.label : control.title;
}

void labels_or_titles(Texts& texts, const std::vector<content::TemplatesControl>& controls) {
  for (const auto& control : controls) texts.push_back(label_or_title(control));
}

void template_body(Texts& texts, const content::TemplatesState& state) {
  using Body = content::TemplatesBody;
  std::visit(
      [&](const auto& shown) {
        using Shown = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Shown, Body::reading>) {
          texts.push_back(state.reading_label);
        } else if constexpr (std::is_same_v<Shown, Body::message>) {
          texts.push_back(shown.text);
        } else if constexpr (std::is_same_v<Shown, Body::list>) {
          const auto& list = shown.value;
          texts.push_back(list.make_heading);
          texts.push_back(list.paste.title);
          for (const auto& row : list.mine) {
            texts.insert(texts.end(), {row.name, row.detail, label_or_title(row.edit), label_or_title(row.delete_)});
          }
          texts.push_back(list.starters_heading);
          for (const auto& row : list.starters) {
            texts.insert(texts.end(), {row.name, row.detail, label_or_title(row.use_control)});
          }
          for (const auto& row : list.rules)
            texts.insert(texts.end(), {row.title, row.detail, label_or_title(row.undo)});
        } else if constexpr (std::is_same_v<Shown, Body::example>) {
          const auto& example = shown.value;
          texts.insert(texts.end(), {example.title, example.sentence});
          push_present(texts, example.limit);
          if (example.reading) texts.push_back(example.reading_label);
          texts.insert(texts.end(), {example.read.title, example.back.title});
        } else if constexpr (std::is_same_v<Shown, Body::editor>) {
          const auto& editor = shown.value;
          texts.insert(texts.end(), {editor.title, editor.sentence, editor.noticed_heading});
          for (const auto& trait : editor.traits) texts.push_back(trait.label);
          texts.push_back(editor.headings_label);
          for (const auto& heading : editor.headings) {
            texts.push_back(heading.text);
            if (heading.keep) texts.push_back(label_or_title(*heading.keep));
            texts.push_back(label_or_title(heading.remove));
          }
          texts.push_back(editor.lines_label);
          for (const auto& line : editor.lines) texts.insert(texts.end(), {line.text, label_or_title(line.remove)});
          control_titles(texts, editor.suggestions);
          texts.insert(texts.end(), {editor.add_line_label, editor.add_line_placeholder, editor.apps_label});
          for (const auto& app : editor.apps) {
            texts.push_back(app.name);
            push_present(texts, app.learned);
            if (app.restore) texts.push_back(label_or_title(*app.restore));
            texts.push_back(label_or_title(app.remove));
          }
          texts.insert(texts.end(), {editor.add_app.title, editor.name_label, editor.name});
          control_title(texts, editor.try_voice);
          if (const auto& preview = editor.preview) {
            texts.insert(texts.end(), {preview->label, preview->hint});
            push_present(texts, preview->legend);
          }
          texts.insert(texts.end(), {editor.saved_note, editor.save.title, editor.back.title});
        }
      },
      state.body.value);
}

}  // namespace

Texts home_strings(const content::HomeState& state) {
  using Body = content::HomeBody;
  using Line = content::HomeFirstWeekLine;
  Texts texts{state.heading, state.date};
  if (state.chip) texts.push_back(state.chip->title);
  std::visit(
      [&](const auto& shown) {
        using Shown = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Shown, Body::reading>) {
          texts.push_back(shown.label);
        } else if constexpr (std::is_same_v<Shown, Body::message>) {
          texts.push_back(shown.text);
        } else if constexpr (std::is_same_v<Shown, Body::firstWeek>) {
          texts.push_back(shown.heading);
          if (const auto* keyed = std::get_if<Line::keyed>(&shown.line.value)) {
            texts.push_back(segments_text(keyed->segments));
          } else {
            texts.push_back(std::get<Line::notSetUp>(shown.line.value).text);
          }
        } else if constexpr (std::is_same_v<Shown, Body::figures>) {
          for (const auto& figure : shown.entries) texts.push_back(figure.spoken);
        }
      },
      state.body.value);
  push_present(texts, state.as_of);
  push_present(texts, state.notice);
  control_titles(texts, state.controls);
  push_present(texts, state.refreshing);
  return texts;
}

Texts account(const content::AccountState& state) {
  using Body = content::AccountBody;
  Texts texts{state.heading};
  push_present(texts, state.subtitle);
  control_title(texts, state.sign_out);
  std::visit(
      [&](const auto& shown) {
        using Shown = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Shown, Body::reading>) {
          texts.push_back(shown.label);
        } else if constexpr (std::is_same_v<Shown, Body::message>) {
          texts.push_back(shown.text);
          control_titles(texts, state.controls);
        } else if constexpr (std::is_same_v<Shown, Body::account>) {
          control_title(texts, state.usage_retry);
          push_present(texts, state.refreshing);
          if (shown.row) texts.insert(texts.end(), {shown.row->label, shown.row->hint, shown.row->control.title});
        }
      },
      state.body.value);
  if (state.readiness_unavailable) {
    texts.push_back(*state.readiness_unavailable);
    control_title(texts, state.readiness_retry);
  }
  texts.push_back(state.diagnostics_title);
  for (const auto& fact : state.diagnostics) texts.insert(texts.end(), {fact.label, fact.value});
  texts.push_back(state.report.title);
  return texts;
}

ServiceText service(const content::ServiceState& state) {
  ServiceText text;
  if (!state.banner_sentence) return text;
  std::string line = "banner " + *state.banner_sentence;
  text.strings.push_back(*state.banner_sentence);
  if (const auto& control = state.banner_control) {
    // The banner's control is always offered.
    line += " | " + control_line(control->title, control->id, true);
    text.strings.push_back(control->title);
  }
  text.lines.push_back(std::move(line));
  return text;
}

Texts problem_report(const content::ProblemReportState& state) {
  using Body = content::ProblemReportBody;
  Texts texts;
  push_present(texts, state.heading);
  std::visit(
      [&](const auto& shown) {
        using Shown = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Shown, Body::compose>) {
          texts.insert(texts.end(), {shown.text_label, shown.text});
          push_present(texts, shown.refusal);
          if (state.diagnostics) texts.insert(texts.end(), {state.diagnostics->label, state.diagnostics->hint});
          texts.insert(texts.end(), {shown.versions_note, shown.footnote});
        } else if constexpr (std::is_same_v<Shown, Body::review>) {
          // Without the consent toggle the description is not part of the
          // review.
          if (state.consent) {
            if (shown.description) texts.insert(texts.end(), {shown.description_label, *shown.description});
            texts.insert(texts.end(), {state.consent->label, state.consent->hint});
          }
          for (const auto& row : shown.rows) texts.insert(texts.end(), {row.label, row.value});
          texts.push_back(shown.not_included_heading);
          texts.insert(texts.end(), shown.not_included.begin(), shown.not_included.end());
          control_title(texts, state.exact_data);
          push_present(texts, shown.exact_data);
        } else if constexpr (std::is_same_v<Shown, Body::sent>) {
          texts.push_back(shown.reference);
        } else if constexpr (std::is_same_v<Shown, Body::failed>) {
          texts.push_back(shown.sentence);
          push_present(texts, shown.hint);
        } else if constexpr (std::is_same_v<Shown, Body::unavailable>) {
          texts.push_back(shown.sentence);
        }
      },
      state.body.value);
  control_titles(texts, state.controls);
  return texts;
}

Texts dictionary(const content::DictionaryState& state) {
  using Body = content::DictionaryBody;
  Texts texts;
  push_present(texts, state.badge);
  texts.push_back(state.heading);
  push_present(texts, state.subtitle);
  texts.insert(texts.end(), {state.search_placeholder, state.search_text, state.add.title});
  // The sheet covers any confirmation behind it.
  if (const auto& sheet = state.sheet) {
    texts.insert(texts.end(), {sheet->title, sheet->sentence, sheet->label, sheet->text});
    push_present(texts, sheet->notice);
    control_titles(texts, sheet->controls);
  } else if (const auto& confirmation = state.confirmation) {
    texts.insert(texts.end(), {confirmation->title, confirmation->message});
    control_titles(texts, confirmation->controls);
  }
  std::visit(
      [&](const auto& shown) {
        using Shown = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Shown, Body::reading>) {
          texts.push_back(state.reading_label);
        } else if constexpr (std::is_same_v<Shown, Body::message> || std::is_same_v<Shown, Body::nothing>) {
          texts.push_back(shown.text);
        } else if constexpr (std::is_same_v<Shown, Body::rows>) {
          texts.push_back(shown.heading);
          for (const auto& row : shown.entries)
            texts.insert(texts.end(), {row.phrase, row.edit_label, row.delete_label});
        }
      },
      state.body.value);
  texts.insert(texts.end(), state.notices.begin(), state.notices.end());
  control_titles(texts, state.controls);
  if (state.refreshing) texts.push_back(state.reading_label);
  return texts;
}

Texts snippets(const content::SnippetsState& state) {
  using Body = content::SnippetsBody;
  Texts texts;
  push_present(texts, state.badge);
  texts.insert(texts.end(), {state.heading, state.intro});
  push_present(texts, state.subtitle);
  texts.insert(texts.end(), {state.search_placeholder, state.search_text, state.add.title});
  if (const auto& editor = state.editor) {
    texts.insert(texts.end(), {editor->title, editor->trigger_label, editor->trigger_text, editor->trigger_note,
                               editor->expansion_label, editor->expansion_text, editor->count});
    push_present(texts, editor->notice);
    control_titles(texts, editor->controls);
  }
  // A confirmation shows over the editor, so both are listed.
  if (const auto& confirmation = state.confirmation) {
    texts.push_back(confirmation->title);
    push_present(texts, confirmation->message);
    control_titles(texts, confirmation->controls);
  }
  push_present(texts, state.placeholder);
  std::visit(
      [&](const auto& shown) {
        using Shown = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Shown, Body::reading>) {
          texts.push_back(state.reading_label);
        } else if constexpr (std::is_same_v<Shown, Body::message>) {
          texts.push_back(shown.text);
        } else if constexpr (std::is_same_v<Shown, Body::nothing>) {
          texts.push_back(shown.text);
          push_present(texts, shown.detail);
        } else if constexpr (std::is_same_v<Shown, Body::rows>) {
          texts.push_back(shown.heading);
          for (const auto& row : shown.entries) {
            texts.insert(texts.end(), {row.trigger, row.preview, row.edit_label, row.delete_label});
          }
        }
      },
      state.body.value);
  texts.insert(texts.end(), state.notices.begin(), state.notices.end());
  control_titles(texts, state.controls);
  if (state.refreshing) texts.push_back(state.reading_label);
  return texts;
}

Texts templates(const content::TemplatesState& state) {
  Texts texts{state.heading, state.subtitle};
  if (const auto& confirmation = state.confirmation) {
    texts.insert(texts.end(), {confirmation->title, confirmation->message});
    labels_or_titles(texts, confirmation->controls);
  }
  template_body(texts, state);
  if (state.refreshing) texts.push_back(state.reading_label);
  push_present(texts, state.notice);
  // The screen's own controls show their titles, labelled or not.
  control_titles(texts, state.controls);
  return texts;
}

}  // namespace velunor::ffi::testing::screens::visible
