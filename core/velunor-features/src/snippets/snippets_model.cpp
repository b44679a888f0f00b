#include "velunor/features/snippets/snippets_model.hpp"

#include <utility>

#include "lists/list_controls.hpp"
#include "lists/list_model_steps.hpp"

namespace velunor::features::snippets {

namespace {

namespace wire = protocol::generated;
using client::snippets::CheckedSnippet;
using client::snippets::SnippetInput;
using Intent = generated::SnippetsIntent;
using Control = generated::SnippetsControl;
using Phase = SnippetPhase;
using DeletionKind = SnippetDeletion::Kind;

using lists::primary;
using lists::quiet;
using protocol::Cases;

Control control(std::string id, std::string title, generated::ControlRole role, Intent intent, bool enabled,
                bool busy = false) {
  return lists::control<Control>(std::move(id), std::move(title), std::move(role), std::move(intent), enabled, busy);
}

template <class C>
SnippetsEffect call(C value) {
  return {SnippetsEffect::Call{{std::move(value)}}};
}

SnippetsWriteFailure failure(SnippetsWriteKind kind) { return {kind, std::nullopt, 0, ServiceStatus::failed}; }

}  // namespace

bool SnippetPhase::allows_typing() const noexcept { return !is<Saving>() && !is<Removed>() && !is<Unresolved>(); }

SnippetsShown SnippetsShown::decide(const Answer<SnippetListing>& result, const SnippetsShown& shown,
                                    const std::optional<std::string>& query) {
  if (result) return {ServiceStatus::ready, SnippetsList{result->snippets, result->total, query}};
  const ServiceStatus status = ServiceStatus::of(result.error());
  if (status.drops_held()) return {status, std::nullopt};
  return {status, shown.list};
}

SnippetsWriteFailure write_failure(const ClientError& error) {
  using Kind = SnippetsWriteKind;
  if (const auto* api = error.as<ClientError::Api>()) {
    const auto& body = api->body.value();
    if (const auto* conflict = std::get_if<wire::Conflict>(&body)) {
      switch (conflict->reason().value()) {
        case wire::ConflictReason::duplicateTrigger:
          return failure(Kind::DuplicateTrigger);
        case wire::ConflictReason::triggerInDictionary:
          return failure(Kind::TriggerInDictionary);
        case wire::ConflictReason::triggerIsTemplateName:
          return failure(Kind::TriggerIsTemplateName);
        default:
          break;
      }
    } else if (const auto* limit = std::get_if<wire::LimitExceeded>(&body)) {
      if (limit->resource() == wire::LimitExceededResource::snippets) {
        return {Kind::Full, std::nullopt, limit->max(), ServiceStatus::failed};
      }
    } else if (const auto* missing = std::get_if<wire::NotFound>(&body)) {
      if (missing->resource() == wire::NotFoundResource::snippet) return failure(Kind::Missing);
    }
    if (auto refusal = SnippetInput::refusal(api->body)) return {Kind::Refused, refusal, 0, ServiceStatus::failed};
  }
  if (const auto* unknown = error.as<ClientError::Indeterminate>()) {
    if (unknown->operation == client::operations::ControlOperation::createSnippet) return failure(Kind::Unknown);
  }
  return {Kind::Other, std::nullopt, 0, ServiceStatus::of(error)};
}

SnippetsModel::SnippetsModel(bool connected_, bool account_page_, std::uint64_t limit_, bool sheet_)
    : ListModel(connected_, account_page_, limit_), sheet(sheet_) {}

SnippetsShown SnippetsModel::decided(const Answer<SnippetListing>& result, const SnippetsShown& shown,
                                     const std::optional<std::string>& query) {
  return SnippetsShown::decide(result, shown, query);
}

std::int64_t SnippetsModel::total(const SnippetListing& listing) noexcept { return listing.total; }

// Queries.

std::string SnippetsModel::id_of(const Snippet& snippet) { return snippet.snippet_id().text(); }

std::optional<Snippet> SnippetsModel::listed_snippet(const std::string& id) const { return listed_item(id); }

std::vector<Control> SnippetsModel::controls() const {
  return lists::status_controls<Control>("snippets", shown.status, account_page);
}

Control SnippetsModel::add_control() const {
  return lists::add_control<Control>("snippets", "New snippet",
                                     shown.list.has_value() && !lists::writing(form, deletion));
}

std::vector<Control> SnippetsModel::row_controls(const Snippet& snippet) const {
  return lists::row_controls<Control>("snippets", "row", "Edit snippet", id_of(snippet),
                                      !lists::writing(form, deletion));
}

std::vector<Control> SnippetsModel::editor_controls() const {
  if (!form) return {};
  const bool deleting = lists::deleting(deletion);
  std::vector<Control> out =
      lists::editor_controls<Control>("snippets.", true, form->phase, form->snippet ? "Save" : "Add snippet", !deleting,
                                      !form->snippet || form->changed());
  // The editor of a stored snippet also offers to delete it, but not once
  // it is gone.
  if (form->snippet && !form->phase.is<Phase::Removed>()) {
    out.push_back(control("snippets.editor.delete", "Delete", quiet(),
                          {Intent::delete_{form->snippet->snippet_id().text()}},
                          !deleting && !form->phase.is<Phase::Saving>()));
  }
  return out;
}

std::vector<Control> SnippetsModel::discard_controls() const {
  if (!pending_target) return {};
  return {control("snippets.confirm.discard", "Discard", primary(), {Intent::discard{}}, true),
          control("snippets.confirm.keepEditing", "Keep editing", quiet(), {Intent::keepEditing{}}, true)};
}

std::vector<Control> SnippetsModel::deletion_controls() const {
  if (!deletion) return {};
  return lists::deletion_controls<Control>("snippets", deletion->kind);
}

bool SnippetsModel::offered(const Intent& intent) const {
  std::vector<Control> candidates = std::visit(Cases{
                                                   [&](const Intent::delete_& d) {
                                                     // The editor offers to delete the snippet it shows too.
                                                     auto out = shared_candidates(d);
                                                     for (auto& c : editor_controls()) out.push_back(std::move(c));
                                                     return out;
                                                   },
                                                   [&](const Intent::discard&) { return discard_controls(); },
                                                   [&](const Intent::keepEditing&) { return discard_controls(); },
                                                   [&](const auto& i) { return shared_candidates(i); },
                                               },
                                               intent.value);
  return lists::offers(candidates, intent);
}

// Steps.

void SnippetsModel::drop_held(ServiceStatus status, Effects& out) {
  drop_reads(status, out);
  form.reset();
  deletion.reset();
  pending_target.reset();
}

void SnippetsModel::open_form(std::optional<Snippet> snippet) {
  ++form_counter;
  form_id = form_counter;
  deletion.reset();
  pending_target.reset();
  std::string trigger = snippet ? snippet->trigger().text() : std::string();
  std::string expansion = snippet ? snippet->expansion().text() : std::string();
  form = SnippetForm{trigger, expansion, trigger, expansion, std::move(snippet), {Phase::Editing{}}};
}

void SnippetsModel::leave(FormTarget target) {
  if (form && form->changed()) {
    if (deletion && deletion->kind != DeletionKind::Deleting) deletion.reset();
    pending_target = std::move(target);
    return;
  }
  left(std::move(target));
}

void SnippetsModel::left(FormTarget target) {
  switch (target.kind) {
    case FormTarget::Kind::New:
      open_form(std::nullopt);
      break;
    case FormTarget::Kind::Edit:
      open_form(std::move(target.snippet));
      break;
    case FormTarget::Kind::Close:
      form.reset();
      break;
  }
}

void SnippetsModel::saved(const Snippet& snippet) {
  if (sheet) {
    form.reset();
    return;
  }
  if (!form) form_id = ++form_counter;
  const std::string trigger = snippet.trigger().text();
  const std::string expansion = snippet.expansion().text();
  form = SnippetForm{trigger, expansion, trigger, expansion, snippet, {Phase::Editing{}}};
}

void SnippetsModel::typed(std::optional<std::string> trigger, std::optional<std::string> expansion) {
  if (!form || !form->phase.allows_typing()) return;
  if (trigger) form->trigger = std::move(*trigger);
  if (expansion) form->expansion = std::move(*expansion);
  form->phase = {Phase::Editing{}};
}

void SnippetsModel::set_phase(SnippetPhase phase) {
  if (form) form->phase = std::move(phase);
}

void SnippetsModel::search_changed(std::string text, Effects& out) {
  const auto searched = SnippetInput::search(text);
  search_for(std::move(text), searched, out);
}

void SnippetsModel::save(Effects& out) {
  if (!connected || !form) return;
  auto checked = SnippetInput::check(form->trigger, form->expansion);
  if (!checked) {
    form->phase = {Phase::Editing{checked.error()}};
    return;
  }
  auto& [trigger, expansion] = *checked;
  if (!form->snippet) {
    form->phase = {Phase::Saving{}};
    out.push_back(call(SnippetsCall::Create{form->trigger, form->expansion, trigger, expansion, form_id}));
    return;
  }
  const Snippet stored = *form->snippet;
  const auto changes = SnippetInput::changes(*checked, stored);
  if (!changes.trigger && !changes.expansion) {
    saved(stored);
    return;
  }
  form->phase = {Phase::Saving{}};
  out.push_back(call(SnippetsCall::Update{stored, trigger, expansion,
                                          changes.trigger ? std::optional(form->trigger) : std::nullopt,
                                          changes.expansion ? std::optional(form->expansion) : std::nullopt, form_id}));
}

void SnippetsModel::check_again(Effects& out) {
  if (!form || !form->phase.is<Phase::Unresolved>()) return;
  auto checked = SnippetInput::check(form->trigger, form->expansion);
  if (!checked) return;
  form->phase = {Phase::Saving{}};
  out.push_back(
      call(SnippetsCall::Lookup{checked->first, checked->second, std::nullopt, form_id, LookupReason::UnknownOutcome}));
}

void SnippetsModel::start_delete(Effects& out) {
  if (lists::start_deleting(connected, deletion)) out.push_back(call(SnippetsCall::Delete{deletion->snippet}));
}

void SnippetsModel::intent(Intent intent, Effects& out) {
  // The intents the controls carry (the first 15) act only when offered.
  if (intent.value.index() < 15 && !offered(intent)) return;
  std::visit(Cases{
                 [&](Intent::add&) {
                   leave({FormTarget::Kind::New, std::nullopt});
                 },
                 [&](Intent::edit& e) {
                   if (form && form->snippet && form->snippet->snippet_id().text() == e.id) return;
                   if (auto snippet = listed_snippet(e.id)) leave({FormTarget::Kind::Edit, std::move(snippet)});
                 },
                 [&](Intent::delete_& d) {
                   auto snippet = listed_snippet(d.id);
                   if (!snippet && form && form->snippet && form->snippet->snippet_id().text() == d.id)
                     snippet = form->snippet;
                   if (!snippet) return;
                   pending_target.reset();
                   deletion = SnippetDeletion{DeletionKind::Asking, std::move(*snippet), ServiceStatus::failed};
                 },
                 [&](Intent::cancel&) {
                   leave({FormTarget::Kind::Close, std::nullopt});
                 },
                 [&](Intent::close&) { form.reset(); },
                 [&](Intent::discard&) {
                   auto target = std::exchange(pending_target, std::nullopt);
                   if (target) left(std::move(*target));
                 },
                 [&](Intent::keepEditing&) { pending_target.reset(); },
                 [&](Intent::triggerChanged& t) { typed(std::move(t.text), std::nullopt); },
                 [&](Intent::expansionChanged& x) { typed(std::nullopt, std::move(x.text)); },
                 [&](Intent::confirmationDismissed&) {
                   if (deletion && deletion->kind == DeletionKind::Asking) deletion.reset();
                   pending_target.reset();
                 },
                 [&](auto& shared) { shared_intent(shared, out); },
             },
             intent.value);
}

// Answers.

void SnippetsModel::created(SnippetsInput::Created created, Effects& out) {
  if (!form || created.form != form_id || !connected) return;
  const auto failure = write_answered<Phase>(created.result, write_failure, false, out);
  if (!failure) return;
  using Kind = SnippetsWriteKind;
  switch (failure->kind) {
    case Kind::DuplicateTrigger:
      out.push_back(call(SnippetsCall::Lookup{created.trigger, created.expansion, std::nullopt, form_id,
                                              LookupReason::DuplicateOnCreate}));
      break;
    case Kind::TriggerInDictionary:
      set_phase({Phase::InDictionary{created.trigger.text()}});
      break;
    case Kind::TriggerIsTemplateName:
      set_phase({Phase::TemplateName{created.trigger.text()}});
      break;
    case Kind::Unknown:
      out.push_back(call(SnippetsCall::Lookup{created.trigger, created.expansion, std::nullopt, form_id,
                                              LookupReason::UnknownOutcome}));
      break;
    default:
      break;
  }
}

void SnippetsModel::updated(SnippetsInput::Updated updated, Effects& out) {
  if (!form || updated.form != form_id || !connected) return;
  const auto failure = write_answered<Phase>(updated.result, write_failure, true, out);
  if (!failure) return;
  using Kind = SnippetsWriteKind;
  switch (failure->kind) {
    case Kind::DuplicateTrigger:
      out.push_back(call(SnippetsCall::Lookup{updated.trigger, updated.expansion, updated.snippet.snippet_id(), form_id,
                                              LookupReason::DuplicateOnUpdate}));
      break;
    case Kind::TriggerInDictionary:
      set_phase({Phase::InDictionary{updated.trigger.text()}});
      break;
    case Kind::TriggerIsTemplateName:
      set_phase({Phase::TemplateName{updated.trigger.text()}});
      break;
    default:
      break;
  }
}

void SnippetsModel::looked_up(SnippetsInput::LookedUp looked_up, Effects& out) {
  if (!form || looked_up.form != form_id) return;
  const std::string trigger = looked_up.trigger.text();
  const SnippetPhase unsettled = looked_up.reason == LookupReason::UnknownOutcome
                                     ? SnippetPhase{Phase::Unresolved{trigger}}
                                     : SnippetPhase{Phase::Duplicate{trigger}};
  if (!looked_up.result) {
    failed(ServiceStatus::of(looked_up.result.error()), out, [&] { set_phase(unsettled); });
    return;
  }
  const SnippetMatch& match = *looked_up.result;
  switch (match.kind) {
    case SnippetMatch::Kind::Absent:
      set_phase(unsettled);
      return;
    case SnippetMatch::Kind::Same:
      if (looked_up.reason == LookupReason::DuplicateOnUpdate) {
        set_phase({Phase::Duplicate{match.snippet->trigger().text()}});
      } else {
        // A snippet with exactly these texts is on the server: the create
        // took effect.
        added_item(*match.snippet, out);
      }
      return;
    case SnippetMatch::Kind::Differs:
      set_phase({Phase::Duplicate{match.snippet->trigger().text()}});
      return;
  }
}

void SnippetsModel::deleted(SnippetsInput::Deleted deleted, Effects& out) {
  deletion_answered(deleted, write_failure, out, [&](const Snippet& snippet) {
    // The editor closes on the snippet that is gone.
    if (form && form->snippet && form->snippet->snippet_id() == snippet.snippet_id()) {
      form.reset();
      pending_target.reset();
    }
  });
}

std::vector<SnippetsEffect> SnippetsModel::reduce(SnippetsInput input) {
  Effects out;
  std::visit(Cases{
                 [&](SnippetsInput::Offered& o) { offered_to_account = o.offered; },
                 [&](SnippetsInput::Created& c) { created(std::move(c), out); },
                 [&](SnippetsInput::Updated& u) { updated(std::move(u), out); },
                 [&](SnippetsInput::LookedUp& l) { looked_up(std::move(l), out); },
                 [&](SnippetsInput::Deleted& d) { deleted(std::move(d), out); },
                 [&](auto& shared) { shared_input(shared, out); },
             },
             input.value);
  return out;
}

}  // namespace velunor::features::snippets
