#include "velunor/features/dictionary/dictionary_state.hpp"

#include <utility>

#include "lists/list_state.hpp"
#include "velunor/features/service/status_sentence.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::dictionary::state {

namespace {

namespace copy = protocol::copy;
using Phase = DictionaryEditorPhase;
using Kind = DictionaryDeletion::Kind;

std::optional<std::string> sheet_notice(const DictionaryEditor& editor) {
  return std::visit(
      [&](const auto& phase) -> std::optional<std::string> {
        using P = std::decay_t<decltype(phase)>;
        if constexpr (std::is_same_v<P, Phase::Editing>) {
          if (!phase.refusal) return std::nullopt;
          switch (phase.refusal->kind) {
            case TextRefusal::Kind::Empty:
              return "Type the word as Velunor should spell it";
            case TextRefusal::Kind::ControlCharacters:
              return "Use letters, numbers and punctuation";
            case TextRefusal::Kind::TooLong:
              return copy::dictionary_too_long(std::to_string(phase.refusal->limit));
            case TextRefusal::Kind::Invalid:
              return "Velunor can't use that spelling";
          }
          return "Velunor can't use that spelling";
        } else if constexpr (std::is_same_v<P, Phase::Saving>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<P, Phase::Duplicate>) {
          if (!phase.phrase) return "That word is already in your dictionary";
          return copy::dictionary_already_there(*phase.phrase);
        } else if constexpr (std::is_same_v<P, Phase::SnippetTrigger>) {
          return copy::dictionary_snippet_trigger(phase.phrase);
        } else if constexpr (std::is_same_v<P, Phase::Full>) {
          return copy::dictionary_full(std::to_string(phase.limit));
        } else if constexpr (std::is_same_v<P, Phase::Removed>) {
          return "This word was removed";
        } else if constexpr (std::is_same_v<P, Phase::Unresolved>) {
          return copy::dictionary_unresolved(editor.text);
        } else {
          static_assert(std::is_same_v<P, Phase::Failed>);
          if (phase.status == ServiceStatus::unreachable) return "Velunor's service didn't answer";
          return "Velunor couldn't save that word";
        }
      },
      editor.phase.value);
}

generated::DictionarySheet sheet(const DictionaryModel& model, const DictionaryEditor& editor) {
  return generated::DictionarySheet{
      editor.id,
      editor.entry ? "Edit word" : "Add a word",
      "Velunor will spell it this way whenever it hears it.",
      "Spelling",
      editor.text,
      editor.phase.allows_typing(),
      sheet_notice(editor),
      model.editor_controls(),
  };
}

generated::DictionaryRow row(const DictionaryModel& model, const Entry& entry) {
  auto controls = model.row_controls(entry);
  const std::string phrase = entry.phrase().text();
  const bool deleting =
      model.deletion && model.deletion->kind == Kind::Deleting && model.deletion->entry.entry_id() == entry.entry_id();
  return generated::DictionaryRow{
      entry.entry_id().text(),
      phrase,
      std::move(controls[0]),
      std::move(controls[1]),
      copy::dictionary_edit_label(phrase),
      copy::dictionary_delete_label(phrase),
      deleting,
  };
}

}  // namespace

std::optional<std::string> sentence(ServiceStatus status, bool phone) {
  return features::service::status_sentence(status, phone, {"your dictionary"});
}

std::vector<Entry> display_order(const std::vector<Entry>& entries, ports::Formatter& formatter) {
  return lists::display_order(
      entries, formatter, [](const Entry& entry) { return entry.entry_id().text(); },
      [](const Entry& entry) { return entry.phrase().text(); });
}

generated::DictionaryState on(const DictionaryModel& model, ports::Formatter& formatter, bool phone) {
  generated::DictionaryState out;
  out.heading = "Dictionary";
  out.search_placeholder = "Find a word";
  out.search_text = model.search_text;
  out.search_enabled = model.shown.list.has_value();
  out.add = model.add_control();
  out.reading_label = "Reading your dictionary";

  lists::show_list(
      out, model, [&](ServiceStatus status) { return sentence(status, phone); },
      [&](const DictionaryList& list) -> generated::DictionaryBody {
        if (list.entries.empty())
          return {generated::DictionaryBody::nothing{list.query ? "No words match" : "No words yet"}};
        generated::DictionaryBody::rows rows{"Your words", {}};
        for (const auto& entry : display_order(list.entries, formatter)) rows.entries.push_back(row(model, entry));
        return {std::move(rows)};
      },
      [](const Entry& entry) { return copy::dictionary_could_not_delete(entry.phrase().text()); });

  if (model.editor) out.sheet = sheet(model, *model.editor);
  if (model.deletion && model.deletion->kind != Kind::Failed) {
    out.confirmation = generated::DictionaryConfirmation{
        copy::dictionary_delete_question(model.deletion->entry.phrase().text()),
        "Velunor will no longer spell it this way.",
        model.deletion_controls(),
    };
  }
  out.asking = model.deletion && model.deletion->kind == Kind::Asking;
  out.added = model.added;

  lists::show_count(out, model.count, formatter, "word", "words", copy::dictionary_count_line);
  lists::announce(out, out.sheet ? out.sheet->notice : std::nullopt);
  return out;
}

}  // namespace velunor::features::dictionary::state
