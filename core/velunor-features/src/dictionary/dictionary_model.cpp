#include "velunor/features/dictionary/dictionary_model.hpp"

#include <algorithm>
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

template <typename... Handlers>
struct Cases : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Cases(Handlers...) -> Cases<Handlers...>;

using lists::primary;
using lists::quiet;
using lists::secondary;

Control control(std::string id, std::string title, generated::ControlRole role, Intent intent, bool enabled,
                bool busy = false) {
  return lists::control<Control>(std::move(id), std::move(title), std::move(role), std::move(intent), enabled, busy);
}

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

DictionaryWriteFailure DictionaryWriteFailure::of(const ClientError& error) {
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

std::optional<Entry> DictionaryModel::listed_entry(const std::string& id) const {
  return lists::listed_item(*this, &DictionaryList::entries, id, [](const Entry& e) { return e.entry_id().text(); });
}

std::vector<Control> DictionaryModel::controls() const {
  return lists::status_controls<Control>("dictionary", shown.status, account_page);
}

Control DictionaryModel::add_control() const {
  const bool saving = editor && editor->phase.is<Phase::Saving>();
  return control("dictionary.add", "Add a word", primary(), {Intent::add{}},
                 shown.list.has_value() && !saving && !lists::deleting(deletion));
}

std::vector<Control> DictionaryModel::row_controls(const Entry& entry) const {
  const bool saving = editor && editor->phase.is<Phase::Saving>();
  const bool enabled = !saving && !lists::deleting(deletion);
  const std::string id = entry.entry_id().text();
  return {control("dictionary.edit." + id, "Edit", secondary(), {Intent::edit{id}}, enabled),
          control("dictionary.delete." + id, "Delete", quiet(), {Intent::delete_{id}}, enabled)};
}

std::vector<Control> DictionaryModel::editor_controls() const {
  if (!editor) return {};
  const std::string save_title = editor->entry ? "Save" : "Add word";
  if (editor->phase.is<Phase::Saving>()) {
    return {control("dictionary.sheet.cancel", "Cancel", secondary(), {Intent::cancel{}}, false),
            control("dictionary.sheet.save", save_title, primary(), {Intent::save{}}, false, true)};
  }
  if (editor->phase.is<Phase::Removed>()) {
    return {control("dictionary.sheet.close", "Close", primary(), {Intent::close{}}, true)};
  }
  if (editor->phase.is<Phase::Unresolved>()) {
    return {control("dictionary.sheet.cancel", "Cancel", secondary(), {Intent::cancel{}}, true),
            control("dictionary.sheet.checkAgain", "Try again", primary(), {Intent::checkAgain{}}, true)};
  }
  std::optional<Phrase> stored;
  if (editor->entry) stored = editor->entry->phrase();
  return {control("dictionary.sheet.cancel", "Cancel", secondary(), {Intent::cancel{}}, true),
          control("dictionary.sheet.save", save_title, primary(), {Intent::save{}},
                  DictionaryPhraseInput::savable(editor->text, stored))};
}

std::vector<Control> DictionaryModel::deletion_controls() const {
  if (!deletion) return {};
  return lists::deletion_controls<Control>("dictionary", deletion->kind);
}

bool DictionaryModel::offered(const Intent& intent) const {
  std::vector<Control> candidates =
      std::visit(Cases{
                     [&](const Intent::tryAgain&) { return controls(); },
                     [&](const Intent::signIn&) { return controls(); },
                     [&](const Intent::manageAccount&) { return controls(); },
                     [&](const Intent::add&) { return std::vector<Control>{add_control()}; },
                     [&](const Intent::edit& e) {
                       auto entry = listed_entry(e.id);
                       return entry ? row_controls(*entry) : std::vector<Control>{};
                     },
                     [&](const Intent::delete_& d) {
                       auto entry = listed_entry(d.id);
                       return entry ? row_controls(*entry) : std::vector<Control>{};
                     },
                     [&](const Intent::save&) { return editor_controls(); },
                     [&](const Intent::cancel&) { return editor_controls(); },
                     [&](const Intent::close&) { return editor_controls(); },
                     [&](const Intent::checkAgain&) { return editor_controls(); },
                     [&](const Intent::confirmDelete&) { return deletion_controls(); },
                     [&](const Intent::keep&) { return deletion_controls(); },
                     [&](const Intent::deleteAgain&) { return deletion_controls(); },
                     [&](const auto&) { return std::vector<Control>{}; },
                 },
                 intent.value);
  return std::ranges::any_of(candidates, [&](const Control& c) { return c.enabled && c.intent == intent; });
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

void DictionaryModel::added_entry(const Entry& entry, Effects& out) {
  editor.reset();
  const std::string id = entry.entry_id().text();
  added = id;
  lists::show_added(*this, &DictionaryList::entries, entry, [&](const Entry& e) { return e.entry_id().text() == id; });
  refresh(out);
}

void DictionaryModel::written(ServiceStatus status, Effects& out) {
  failed(status, out, [&] { set_phase({Phase::Failed{status}}); });
}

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
          [&](Intent::tryAgain&) { appeared(out); },
          [&](Intent::signIn&) { out.push_back({DictionaryEffect::Navigate{ports::ShellDestination::setup}}); },
          [&](Intent::add&) { open_sheet(std::nullopt); },
          [&](Intent::edit& e) {
            if (auto entry = listed_entry(e.id)) open_sheet(std::move(entry));
          },
          [&](Intent::delete_& d) {
            if (auto entry = listed_entry(d.id)) {
              deletion = DictionaryDeletion{DictionaryDeletion::Kind::Asking, std::move(*entry), ServiceStatus::failed};
            }
          },
          [&](Intent::save&) { save(out); },
          [&](Intent::cancel&) { editor.reset(); },
          [&](Intent::close&) { editor.reset(); },
          [&](Intent::checkAgain&) { check_again(out); },
          [&](Intent::confirmDelete&) { start_delete(out); },
          [&](Intent::deleteAgain&) { start_delete(out); },
          [&](Intent::keep&) { deletion.reset(); },
          [&](Intent::manageAccount&) { out.push_back({DictionaryEffect::OpenAccountPage{}}); },
          [&](Intent::appeared&) { appeared(out); },
          [&](Intent::counted&) { counted(out); },
          [&](Intent::windowClosed&) { window_closed(out); },
          [&](Intent::searchChanged& s) { search_changed(std::move(s.text), out); },
          [&](Intent::editorTextChanged& t) {
            if (!editor || !editor->phase.allows_typing()) return;
            editor->text = std::move(t.text);
            editor->phase = {Phase::Editing{}};
            editor->unresolved = false;
          },
          [&](Intent::confirmationDismissed&) {
            if (deletion && deletion->kind == DictionaryDeletion::Kind::Asking) deletion.reset();
          },
      },
      intent.value);
}

// Answers.

void DictionaryModel::created(DictionaryInput::Created created, Effects& out) {
  if (!editor || created.sheet != editor->id || !connected) return;
  if (created.result) {
    added_entry(*created.result, out);
    return;
  }
  const auto failure = DictionaryWriteFailure::of(created.result.error());
  using Kind = DictionaryWriteFailure::Kind;
  switch (failure.kind) {
    case Kind::Refused:
      set_phase({Phase::Editing{failure.refusal}});
      break;
    case Kind::Duplicate:
      out.push_back(
          call(DictionaryCall::Lookup{created.phrase, std::nullopt, editor->id, LookupReason::DuplicateOnCreate}));
      break;
    case Kind::SnippetTrigger:
      set_phase({Phase::SnippetTrigger{created.phrase.text()}});
      break;
    case Kind::Full:
      set_phase({Phase::Full{failure.limit}});
      break;
    case Kind::Missing:
      set_phase({Phase::Failed{ServiceStatus::failed}});
      break;
    case Kind::Unknown:
      editor->unresolved = true;
      out.push_back(
          call(DictionaryCall::Lookup{created.phrase, std::nullopt, editor->id, LookupReason::UnknownOutcome}));
      break;
    case Kind::Other:
      written(failure.status, out);
      break;
  }
}

void DictionaryModel::renamed(DictionaryInput::Renamed renamed, Effects& out) {
  if (!editor || renamed.sheet != editor->id || !connected) return;
  if (renamed.result) {
    const Entry& updated = *renamed.result;
    editor.reset();
    if (shown.list) {
      for (auto& entry : shown.list->entries) {
        if (entry.entry_id() == updated.entry_id()) entry = updated;
      }
    }
    refresh(out);
    return;
  }
  const auto failure = DictionaryWriteFailure::of(renamed.result.error());
  using Kind = DictionaryWriteFailure::Kind;
  switch (failure.kind) {
    case Kind::Refused:
      set_phase({Phase::Editing{failure.refusal}});
      break;
    case Kind::Duplicate:
      out.push_back(call(DictionaryCall::Lookup{renamed.phrase, renamed.entry.entry_id(), editor->id,
                                                LookupReason::DuplicateOnRename}));
      break;
    case Kind::SnippetTrigger:
      set_phase({Phase::SnippetTrigger{renamed.phrase.text()}});
      break;
    case Kind::Full:
      set_phase({Phase::Full{failure.limit}});
      break;
    case Kind::Missing:
      set_phase({Phase::Removed{}});
      refresh(out);
      break;
    case Kind::Unknown:
      set_phase({Phase::Failed{ServiceStatus::failed}});
      break;
    case Kind::Other:
      written(failure.status, out);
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
        added_entry(*match.entry, out);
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

void DictionaryModel::deleted_entry(const Entry& entry, Effects& out) {
  deletion.reset();
  lists::show_removed(*this, &DictionaryList::entries,
                      [&](const Entry& e) { return e.entry_id() == entry.entry_id(); });
  refresh(out);
}

void DictionaryModel::deleted(DictionaryInput::Deleted deleted, Effects& out) {
  if (!deletion || deletion->kind != DictionaryDeletion::Kind::Deleting ||
      deletion->entry.entry_id() != deleted.entry.entry_id()) {
    return;
  }
  const auto status = lists::deletion_failure<DictionaryWriteFailure>(deleted.result);
  if (!status) {
    deleted_entry(deleted.entry, out);
    return;
  }
  failed(*status, out, [&] {
    deletion = DictionaryDeletion{DictionaryDeletion::Kind::Failed, deletion->entry, *status};
  });
}

std::vector<DictionaryEffect> DictionaryModel::reduce(DictionaryInput input) {
  Effects out;
  std::visit(Cases{
                 [&](DictionaryInput::Intent& i) { intent(std::move(i.intent), out); },
                 [&](DictionaryInput::SignOut&) { window_closed(out); },
                 [&](DictionaryInput::SearchSettled& s) { search_settled(s, out); },
                 [&](DictionaryInput::Listed& l) { listed(std::move(l), out); },
                 [&](DictionaryInput::CountRead& c) { count_read(std::move(c), out); },
                 [&](DictionaryInput::Created& c) { created(std::move(c), out); },
                 [&](DictionaryInput::Renamed& r) { renamed(std::move(r), out); },
                 [&](DictionaryInput::LookedUp& l) { looked_up(std::move(l), out); },
                 [&](DictionaryInput::Deleted& d) { deleted(std::move(d), out); },
             },
             input.value);
  return out;
}

}  // namespace velunor::features::dictionary
