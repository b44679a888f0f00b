#include "velunor/features/snippets/snippets_state.hpp"

#include <utility>

#include "lists/list_state.hpp"
#include "velunor/features/service/status_sentence.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::snippets::state {

namespace {

namespace copy = protocol::copy;
using client::dictionary::TextRefusal;
using client::snippets::SnippetInput;
using Phase = SnippetPhase;
using Kind = SnippetDeletion::Kind;

constexpr std::size_t kPreviewScalars = 80;

std::string refusal_notice(const SnippetRefusal& refusal, ports::Formatter& formatter) {
  if (refusal.kind == SnippetRefusal::Kind::TriggerWithoutLetterOrDigit) return "A trigger needs a letter or a number";
  const bool trigger = refusal.kind == SnippetRefusal::Kind::Trigger;
  const TextRefusal text = refusal.text.value_or(TextRefusal::invalid());
  switch (text.kind) {
    case TextRefusal::Kind::Empty:
      return trigger ? "Type what you'll say" : "Type the text Velunor writes";
    case TextRefusal::Kind::ControlCharacters:
      return trigger ? "Use letters, numbers and punctuation"
                     : "Saved text can't hold tabs or hidden control characters";
    case TextRefusal::Kind::TooLong: {
      const std::string limit = formatter.integer(static_cast<std::int64_t>(text.limit));
      return trigger ? copy::snippets_too_long(limit) : copy::snippets_text_too_long(limit);
    }
    case TextRefusal::Kind::Invalid:
      return "Velunor can't use that snippet";
  }
  return "Velunor can't use that snippet";
}

std::optional<std::string> phase_notice(const SnippetPhase& phase, ports::Formatter& formatter) {
  return std::visit(
      [&](const auto& p) -> std::optional<std::string> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, Phase::Editing>) {
          if (!p.refusal) return std::nullopt;
          return refusal_notice(*p.refusal, formatter);
        } else if constexpr (std::is_same_v<P, Phase::Saving>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<P, Phase::Duplicate>) {
          return copy::snippets_duplicate_trigger(p.trigger);
        } else if constexpr (std::is_same_v<P, Phase::InDictionary>) {
          return copy::snippets_trigger_in_dictionary(p.trigger);
        } else if constexpr (std::is_same_v<P, Phase::TemplateName>) {
          return copy::snippets_trigger_is_template_name(p.trigger);
        } else if constexpr (std::is_same_v<P, Phase::Full>) {
          return copy::snippets_full(formatter.integer(p.limit));
        } else if constexpr (std::is_same_v<P, Phase::Removed>) {
          return "This snippet was removed";
        } else if constexpr (std::is_same_v<P, Phase::Unresolved>) {
          return copy::snippets_unresolved(p.trigger);
        } else {
          static_assert(std::is_same_v<P, Phase::Failed>);
          if (p.status == ServiceStatus::unreachable) return "Velunor's service didn't answer";
          return "Velunor couldn't save that snippet";
        }
      },
      phase.value);
}

generated::SnippetEditor editor(const SnippetsModel& model, const SnippetForm& form, ports::Formatter& formatter) {
  const auto counted = SnippetInput::count(form.expansion);
  return generated::SnippetEditor{
      model.form_id,
      form.snippet ? "Edit snippet" : "New snippet",
      "Say this",
      form.trigger,
      "Pick a phrase you'd never say by accident.",
      "Velunor writes this",
      form.expansion,
      copy::snippets_character_count(formatter.integer(counted.count), formatter.integer(counted.limit)),
      counted.count > counted.limit,
      form.phase.allows_typing(),
      phase_notice(form.phase, formatter),
      model.editor_controls(),
      form.changed(),
  };
}

generated::SnippetRow row(const SnippetsModel& model, const Snippet& snippet) {
  auto controls = model.row_controls(snippet);
  const std::string trigger = snippet.trigger().text();
  const bool deleting = model.deletion && model.deletion->kind == Kind::Deleting &&
                        model.deletion->snippet.snippet_id() == snippet.snippet_id();
  return generated::SnippetRow{
      snippet.snippet_id().text(),
      trigger,
      preview(snippet.expansion().text()),
      std::move(controls[0]),
      std::move(controls[1]),
      copy::snippets_edit_label(trigger),
      copy::snippets_delete_label(trigger),
      deleting,
  };
}

}  // namespace

std::optional<std::string> sentence(ServiceStatus status, bool phone) {
  return features::service::status_sentence(status, phone, {"your snippets"});
}

std::string preview(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  std::size_t scalars = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A scalar value starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (scalars == kPreviewScalars) return std::string(line.substr(0, i)) + "…";
    ++scalars;
  }
  return std::string(line);
}

std::vector<Snippet> display_order(const std::vector<Snippet>& snippets, ports::Formatter& formatter) {
  return lists::display_order(
      snippets, formatter, [](const Snippet& snippet) { return snippet.snippet_id().text(); },
      [](const Snippet& snippet) { return snippet.trigger().text(); });
}

generated::SnippetsState on(const SnippetsModel& model, ports::Formatter& formatter, bool phone) {
  generated::SnippetsState out;
  out.heading = "Snippets";
  out.intro = "Say a short phrase, get a long one: an address, a calendar link, a standard reply.";
  out.search_placeholder = "Find a snippet";
  out.reading_label = "Reading your snippets";

  lists::show_count(out, model.count, formatter, "snippet", "snippets", copy::snippets_count_line);
  out.search_text = model.search_text;
  out.search_enabled = model.shown.list.has_value();
  out.add = model.add_control();

  lists::show_list(
      out, model, [&](ServiceStatus status) { return sentence(status, phone); },
      [&](const SnippetsList& list) -> generated::SnippetsBody {
        if (!list.snippets.empty()) {
          generated::SnippetsBody::rows rows{"Your snippets", {}};
          for (const auto& snippet : display_order(list.snippets, formatter))
            rows.entries.push_back(row(model, snippet));
          return {std::move(rows)};
        }
        if (list.query) return {generated::SnippetsBody::nothing{"No snippets match", std::nullopt}};
        return {generated::SnippetsBody::nothing{
            "No snippets yet",
            "Save text you use often under a phrase you'd never say by accident. Say “my calendar link” to put in "
            "your booking link, or “our bank details” for your account number."}};
      },
      [](const Snippet& snippet) { return copy::snippets_could_not_delete(snippet.trigger().text()); });

  if (model.form) out.editor = editor(model, *model.form, formatter);
  if (!model.form && model.shown.list && !model.sheet &&
      (!model.shown.list->snippets.empty() || model.shown.list->query)) {
    out.placeholder = "Choose a snippet, or make a new one.";
  }
  if (model.deletion && model.deletion->kind != Kind::Failed) {
    out.confirmation = generated::SnippetsConfirmation{
        generated::SnippetsConfirmationKind::delete_,
        copy::snippets_delete_question(model.deletion->snippet.trigger().text()),
        "Saying it will no longer put in the saved text.",
        model.deletion_controls(),
    };
  } else if (model.pending_target) {
    out.confirmation = generated::SnippetsConfirmation{generated::SnippetsConfirmationKind::discard,
                                                       "Discard your changes?", std::nullopt, model.discard_controls()};
  }
  out.asking = (model.deletion && model.deletion->kind == Kind::Asking) || model.pending_target.has_value();
  out.added = model.added;
  if (model.form && model.form->snippet) out.selected = model.form->snippet->snippet_id().text();

  lists::announce(out, out.editor ? out.editor->notice : std::nullopt);
  out.offered = model.offered_to_account;
  return out;
}

}  // namespace velunor::features::snippets::state
