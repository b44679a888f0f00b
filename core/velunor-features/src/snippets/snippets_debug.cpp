// Debug forms of the snippets pane's values. Ids, generations, statuses and
// error codes are shown; everything the user typed or stored is not.

#include <ostream>
#include <utility>

#include "lists/list_debug.hpp"
#include "velunor/features/snippets/snippets_model.hpp"

namespace velunor::features::snippets {

namespace {

using lists::debug::answer;
using lists::debug::kRedacted;
using lists::debug::secret;
using protocol::Cases;

struct ShownSnippet {
  const Snippet& snippet;
};
std::ostream& operator<<(std::ostream& out, ShownSnippet shown) {
  return out << "Snippet { snippet_id: " << shown.snippet.snippet_id().text() << ", trigger: " << kRedacted
             << ", expansion: " << kRedacted << " }";
}

std::ostream& operator<<(std::ostream& out, const generated::SnippetsIntent& intent) {
  static constexpr const char* rest[] = {"discard",        "keepEditing",      "appeared",
                                         "counted",        "windowClosed",     "searchChanged",
                                         "triggerChanged", "expansionChanged", "confirmationDismissed"};
  lists::debug::intent(out, intent, rest);
  return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, LookupReason reason) {
  return lists::debug::lookup_reason(out, reason, LookupReason::DuplicateOnUpdate, "DuplicateOnUpdate");
}

std::ostream& operator<<(std::ostream& out, const SnippetsCall& call) {
  using C = SnippetsCall;
  std::visit(Cases{
                 [&](const C::Create& c) {
                   out << "Create { trigger: " << kRedacted << ", expansion: " << kRedacted << ", form: " << c.form
                       << " }";
                 },
                 [&](const C::Update& c) {
                   out << "Update { snippet: " << ShownSnippet{c.snippet} << ", new_trigger: " << secret(c.new_trigger)
                       << ", new_expansion: " << secret(c.new_expansion) << ", form: " << c.form << " }";
                 },
                 [&](const C::Lookup& c) {
                   out << "Lookup { trigger: " << kRedacted << ", expansion: " << kRedacted
                       << ", excluded: " << (c.excluded ? c.excluded->text() : std::string("None"))
                       << ", form: " << c.form << ", reason: " << c.reason << " }";
                 },
                 [&](const C::Delete& c) { out << "Delete { snippet: " << ShownSnippet{c.snippet} << " }"; },
                 [&](const auto& shared) { out << shared; },
             },
             call.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const SnippetsEffect& effect) {
  lists::debug::effect(out, effect);
  return out;
}

std::ostream& operator<<(std::ostream& out, const SnippetsInput& input) {
  using In = SnippetsInput;
  auto snippet_answer = [&](const Answer<Snippet>& result) {
    answer(out, result, [&](const Snippet& s) { out << ShownSnippet{s}; });
  };
  std::visit(Cases{
                 [&](const In::Intent& i) { out << "Intent(" << i.intent << ")"; },
                 [&](const In::Offered& o) { out << "Offered(" << o.offered << ")"; },
                 [&](const In::Listed& l) {
                   lists::debug::listed(out, l, "snippets", [](const auto& listing) {
                     return std::pair{listing.snippets.size(), listing.total};
                   });
                 },
                 [&](const In::Created& c) {
                   out << "Created { trigger: " << kRedacted << ", expansion: " << kRedacted << ", result: ";
                   snippet_answer(c.result);
                   out << ", form: " << c.form << " }";
                 },
                 [&](const In::Updated& u) {
                   out << "Updated { snippet: " << ShownSnippet{u.snippet} << ", result: ";
                   snippet_answer(u.result);
                   out << ", form: " << u.form << " }";
                 },
                 [&](const In::LookedUp& l) {
                   out << "LookedUp { result: ";
                   answer(out, l.result, [&](const SnippetMatch& m) {
                     out << static_cast<int>(m.kind);
                     if (m.snippet) out << " " << ShownSnippet{*m.snippet};
                   });
                   out << ", trigger: " << kRedacted << ", form: " << l.form << ", reason: " << l.reason << " }";
                 },
                 [&](const In::Deleted& d) {
                   lists::debug::deleted(out, d, "snippet", [&](const Snippet& s) { out << ShownSnippet{s}; });
                 },
                 [&](const auto& shared) { out << shared; },
             },
             input.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const SnippetsModel& model) {
  lists::debug::model_head(out, "SnippetsModel", model, "snippets",
                           [](const SnippetsList& list) { return list.snippets.size(); });
  out << ", form: ";
  if (model.form) {
    out << "{ id: " << model.form_id << ", trigger: " << kRedacted << ", expansion: " << kRedacted
        << ", phase: " << model.form->phase.value.index() << " }";
  } else {
    out << "None";
  }
  lists::debug::deletion(out, model.deletion, [&](const SnippetDeletion& d) { out << ShownSnippet{d.snippet}; });
  out << ", pending_target: " << model.pending_target.has_value();
  lists::debug::generations(out, model);
  return out << ", form_counter: " << model.form_counter << ", connected: " << model.connected
             << ", offered: " << model.offered_to_account << ", sheet: " << model.sheet
             << ", counting: " << model.counting << " }";
}

}  // namespace velunor::features::snippets
