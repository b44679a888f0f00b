#include "velunor/features/dictionary/dictionary_model.hpp"

#include <utility>

#include "lists/list_controls.hpp"
#include "lists/list_model_steps.hpp"
#include "velunor/client/dictionary/dictionary_phrase_input.hpp"

namespace velunor::features::dictionary {

namespace {

namespace wire = protocol::generated;
using client::dictionary::DictionaryPhraseInput;
using Intent = generated::DictionaryIntent;
using Control = generated::DictionaryControl;
using Phase = DictionaryEditorPhase;

using protocol::Cases;

DictionaryEffect call(DictionaryCall::Create value) { return {DictionaryEffect::Call{{std::move(value)}}}; }
DictionaryEffect call(DictionaryCall::Rename value) { return {DictionaryEffect::Call{{std::move(value)}}}; }
DictionaryEffect call(DictionaryCall::Lookup value) { return {DictionaryEffect::Call{{std::move(value)}}}; }
DictionaryEffect call(DictionaryCall::Delete value) { return {DictionaryEffect::Call{{std::move(value)}}}; }

}  // namespace

bool DictionaryEditorPhase::allows_typing() const noexcept {
  return !is<Saving>() && !is<Removed>() && !is<Unresolved>();
}

DictionaryShown DictionaryShown::decide(bool connected, const Answer<DictionaryListing>* result,
                                        const DictionaryShown& shown, const std::optional<std::string>& query) {
  if (!connected) return {ServiceStatus::unsupportedBuild, std::nullopt};
  if (result == nullptr) return {ServiceStatus::checking, shown.list};
  if (*result) {
    return {ServiceStatus::ready, DictionaryList{(*result)->entries, (*result)->total_matches, query}};
  }
  const ServiceStatus status = ServiceStatus::of(result->error());
  if (status.drops_held()) return {status, std::nullopt};
  return {status, shown.list};
}

DictionaryWriteFailure write_failure(const ClientError& error) {
  using Kind = DictionaryWriteKind;
  if (const auto* api = error.as<ClientError::Api>()) {
    const auto& body = api->body.value();
    if (const auto* conflict = std::get_if<wire::Conflict>(&body)) {
      if (conflict->reason() == wire::ConflictReason::duplicatePhrase)
        return {Kind::Duplicate, std::nullopt, 0, ServiceStatus::failed};
      if (conflict->reason() == wire::ConflictReason::phraseIsSnippetTrigger)
        return {Kind::SnippetTrigger, std::nullopt, 0, ServiceStatus::failed};
    } else if (const auto* limit = std::get_if<wire::LimitExceeded>(&body)) {
      if (limit->resource() == wire::LimitExceededResource::dictionaryEntries) {
        return {Kind::Full, std::nullopt, limit->max(), ServiceStatus::failed};
      }
    } else if (const auto* missing = std::get_if<wire::NotFound>(&body)) {
      if (missing->resource() == wire::NotFoundResource::dictionaryEntry)
        return {Kind::Missing, std::nullopt, 0, ServiceStatus::failed};
    }
    if (auto refusal = DictionaryPhraseInput::refusal(api->body))
      return {Kind::Refused, refusal, 0, ServiceStatus::failed};
  }
  if (const auto* unknown = error.as<ClientError::Indeterminate>()) {
    if (unknown->operation == client::operations::ControlOperation::createDictionaryEntry)
      return {Kind::Unknown, std::nullopt, 0, ServiceStatus::failed};
  }
  return {Kind::Other, std::nullopt, 0, ServiceStatus::of(error)};
}

DictionaryModel::DictionaryModel(bool connected_, bool account_page_, std::uint64_t limit_)
    : ListModel(connected_, account_page_, limit_) {}

DictionaryShown DictionaryModel::decided(const Answer<DictionaryListing>& result, const DictionaryShown& shown,
                                         const std::optional<std::string>& query) {
  return DictionaryShown::decide(true, &result, shown, query);
}

std::int64_t DictionaryModel::total(const DictionaryListing& listing) noexcept { return listing.total_matches; }

// Queries.

std::string DictionaryModel::id_of(const Entry& entry) { return entry.entry_id().text(); }

std::optional<Entry> DictionaryModel::listed_entry(const std::string& id) const { return listed_item(id); }

std::vector<Control> DictionaryModel::controls() const {
  return lists::status_controls<Control>("dictionary", shown.status, account_page);
}

Control DictionaryModel::add_control() const {
  return lists::add_control<Control>("dictionary", "Add a word",
                                     shown.list.has_value() && !lists::writing(editor, deletion));
}

std::vector<Control> DictionaryModel::row_controls(const Entry& entry) const {
  return lists::row_controls<Control>("dictionary", "edit", "Edit", id_of(entry), !lists::writing(editor, deletion));
}

std::vector<Control> DictionaryModel::editor_controls() const {
  if (!editor) return {};
  std::optional<Phrase> stored;
  if (editor->entry) stored = editor->entry->phrase();
  return lists::editor_controls<Control>("dictionary.sheet.", false, editor->phase, editor->entry ? "Save" : "Add word",
                                         true, DictionaryPhraseInput::savable(editor->text, stored));
}

std::vector<Control> DictionaryModel::deletion_controls() const {
  if (!deletion) return {};
  return lists::deletion_controls<Control>("dictionary", deletion->kind);
}

bool DictionaryModel::offered(const Intent& intent) const {
  return lists::offers(std::visit([&](const auto& i) { return shared_candidates(i); }, intent.value), intent);
}

// Steps.

void DictionaryModel::drop_held(ServiceStatus status, Effects& out) {
  drop_reads(status, out);
  editor.reset();
  deletion.reset();
}

void DictionaryModel::open_sheet(std::optional<Entry> entry) {
  ++sheet_counter;
  deletion.reset();
  std::string text = entry ? entry->phrase().text() : std::string();
  editor = DictionaryEditor{std::move(text), std::move(entry), {Phase::Editing{}}, sheet_counter, false};
}

void DictionaryModel::set_phase(DictionaryEditorPhase phase) {
  if (editor) editor->phase = std::move(phase);
}

void DictionaryModel::saved(const Entry&) { editor.reset(); }

void DictionaryModel::search_changed(std::string text, Effects& out) {
  const auto searched = DictionaryPhraseInput::search(text);
  search_for(std::move(text), searched, out);
}

void DictionaryModel::save(Effects& out) {
  if (!connected || !editor) return;
  auto phrase = DictionaryPhraseInput::phrase(editor->text);
  if (!phrase) {
    editor->phase = {Phase::Editing{phrase.error()}};
    return;
  }
  editor->phase = {Phase::Saving{}};
  if (editor->entry) {
    out.push_back(call(DictionaryCall::Rename{*editor->entry, editor->text, *phrase, editor->id}));
  } else {
    out.push_back(call(DictionaryCall::Create{editor->text, *phrase, editor->id}));
  }
}

void DictionaryModel::check_again(Effects& out) {
  if (!editor || !editor->phase.is<Phase::Unresolved>()) return;
  auto phrase = DictionaryPhraseInput::phrase(editor->text);
  if (!phrase) return;
  editor->phase = {Phase::Saving{}};
  out.push_back(call(DictionaryCall::Lookup{*phrase, std::nullopt, editor->id, LookupReason::UnknownOutcome}));
}

void DictionaryModel::start_delete(Effects& out) {
  if (lists::start_deleting(connected, deletion)) out.push_back(call(DictionaryCall::Delete{deletion->entry}));
}

void DictionaryModel::intent(Intent intent, Effects& out) {
  // The intents the controls carry (the first 13) act only when offered.
  if (intent.value.index() < 13 && !offered(intent)) return;
  std::visit(
      Cases{
          [&](Intent::add&) { open_sheet(std::nullopt); },
          [&](Intent::edit& e) {
            if (auto entry = listed_entry(e.id)) open_sheet(std::move(entry));
          },
          [&](Intent::delete_& d) {
            if (auto entry = listed_entry(d.id)) {
              deletion = DictionaryDeletion{DictionaryDeletion::Kind::Asking, std::move(*entry), ServiceStatus::failed};
            }
          },
          [&](Intent::cancel&) { editor.reset(); },
          [&](Intent::close&) { editor.reset(); },
          [&](Intent::editorTextChanged& t) {
            if (!editor || !editor->phase.allows_typing()) return;
            editor->text = std::move(t.text);
            editor->phase = {Phase::Editing{}};
            editor->unresolved = false;
          },
          [&](Intent::confirmationDismissed&) {
            if (deletion && deletion->kind == DictionaryDeletion::Kind::Asking) deletion.reset();
          },
          [&](auto& shared) { shared_intent(shared, out); },
      },
      intent.value);
}

// Answers.

void DictionaryModel::created(DictionaryInput::Created created, Effects& out) {
  if (!editor || created.sheet != editor->id || !connected) return;
  const auto failure = write_answered<Phase>(created.result, write_failure, false, out);
  if (!failure) return;
  using Kind = DictionaryWriteKind;
  switch (failure->kind) {
    case Kind::Duplicate:
      out.push_back(
          call(DictionaryCall::Lookup{created.phrase, std::nullopt, editor->id, LookupReason::DuplicateOnCreate}));
      break;
    case Kind::SnippetTrigger:
      set_phase({Phase::SnippetTrigger{created.phrase.text()}});
      break;
    case Kind::Unknown:
      editor->unresolved = true;
      out.push_back(
          call(DictionaryCall::Lookup{created.phrase, std::nullopt, editor->id, LookupReason::UnknownOutcome}));
      break;
    default:
      break;
  }
}

void DictionaryModel::renamed(DictionaryInput::Renamed renamed, Effects& out) {
  if (!editor || renamed.sheet != editor->id || !connected) return;
  const auto failure = write_answered<Phase>(renamed.result, write_failure, true, out);
  if (!failure) return;
  using Kind = DictionaryWriteKind;
  switch (failure->kind) {
    case Kind::Duplicate:
      out.push_back(call(DictionaryCall::Lookup{renamed.phrase, renamed.entry.entry_id(), editor->id,
                                                LookupReason::DuplicateOnRename}));
      break;
    case Kind::SnippetTrigger:
      set_phase({Phase::SnippetTrigger{renamed.phrase.text()}});
      break;
    default:
      break;
  }
}

void DictionaryModel::looked_up(DictionaryInput::LookedUp looked_up, Effects& out) {
  if (!editor || looked_up.sheet != editor->id) return;
  const LookupReason reason = looked_up.reason;
  if (!looked_up.result) {
    if (reason != LookupReason::UnknownOutcome) {
      set_phase({Phase::Duplicate{}});
      return;
    }
    failed(ServiceStatus::of(looked_up.result.error()), out, [&] { set_phase({Phase::Unresolved{}}); });
    return;
  }
  const DictionaryMatch& match = *looked_up.result;
  switch (match.kind) {
    case DictionaryMatch::Kind::Absent:
      if (reason == LookupReason::UnknownOutcome) {
        set_phase({Phase::Failed{ServiceStatus::unreachable}});
      } else {
        set_phase({Phase::Duplicate{}});
      }
      return;
    case DictionaryMatch::Kind::Same: {
      const bool taken =
          reason == LookupReason::UnknownOutcome || (reason == LookupReason::DuplicateOnCreate && editor->unresolved);
      if (taken) {
        added_item(*match.entry, out);
      } else {
        set_phase({Phase::Duplicate{match.entry->phrase().text()}});
      }
      return;
    }
    case DictionaryMatch::Kind::Differs:
      set_phase({Phase::Duplicate{match.entry->phrase().text()}});
      return;
  }
}

void DictionaryModel::deleted(DictionaryInput::Deleted deleted, Effects& out) {
  deletion_answered(deleted, write_failure, out, [](const Entry&) {});
}

std::vector<DictionaryEffect> DictionaryModel::reduce(DictionaryInput input) {
  Effects out;
  std::visit(Cases{
                 [&](DictionaryInput::Created& c) { created(std::move(c), out); },
                 [&](DictionaryInput::Renamed& r) { renamed(std::move(r), out); },
                 [&](DictionaryInput::LookedUp& l) { looked_up(std::move(l), out); },
                 [&](DictionaryInput::Deleted& d) { deleted(std::move(d), out); },
                 [&](auto& shared) { shared_input(shared, out); },
             },
             input.value);
  return out;
}

}  // namespace velunor::features::dictionary
