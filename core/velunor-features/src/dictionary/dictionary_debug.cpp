// Debug forms of the dictionary pane's values. Ids, generations, statuses and
// error codes are shown; everything the user typed or stored is not.

#include <ostream>
#include <utility>

#include "lists/list_debug.hpp"
#include "velunor/features/dictionary/dictionary_model.hpp"

namespace velunor::features::dictionary {

namespace {

using lists::debug::answer;
using lists::debug::kRedacted;
using protocol::Cases;

struct ShownEntry {
  const Entry& entry;
};
std::ostream& operator<<(std::ostream& out, ShownEntry shown) {
  return out << "DictionaryEntry { entry_id: " << shown.entry.entry_id().text() << ", phrase: " << kRedacted << " }";
}

std::ostream& operator<<(std::ostream& out, const generated::DictionaryIntent& intent) {
  static constexpr const char* rest[] = {"appeared",      "counted",           "windowClosed",
                                         "searchChanged", "editorTextChanged", "confirmationDismissed"};
  lists::debug::intent(out, intent, rest);
  return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, LookupReason reason) {
  return lists::debug::lookup_reason(out, reason, LookupReason::DuplicateOnRename, "DuplicateOnRename");
}

std::ostream& operator<<(std::ostream& out, const DictionaryCall& call) {
  using C = DictionaryCall;
  std::visit(Cases{
                 [&](const C::Create& c) {
                   out << "Create { text: " << kRedacted << ", phrase: " << kRedacted << ", sheet: " << c.sheet << " }";
                 },
                 [&](const C::Rename& c) {
                   out << "Rename { entry: " << ShownEntry{c.entry} << ", text: " << kRedacted
                       << ", phrase: " << kRedacted << ", sheet: " << c.sheet << " }";
                 },
                 [&](const C::Lookup& c) {
                   out << "Lookup { phrase: " << kRedacted
                       << ", excluded: " << (c.excluded ? c.excluded->text() : std::string("None"))
                       << ", sheet: " << c.sheet << ", reason: " << c.reason << " }";
                 },
                 [&](const C::Delete& c) { out << "Delete { entry: " << ShownEntry{c.entry} << " }"; },
                 [&](const auto& shared) { out << shared; },
             },
             call.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const DictionaryEffect& effect) {
  lists::debug::effect(out, effect);
  return out;
}

std::ostream& operator<<(std::ostream& out, const DictionaryInput& input) {
  using In = DictionaryInput;
  std::visit(Cases{
                 [&](const In::Intent& i) { out << "Intent(" << i.intent << ")"; },
                 [&](const In::Listed& l) {
                   lists::debug::listed(out, l, "entries", [](const auto& listing) {
                     return std::pair{listing.entries.size(), listing.total_matches};
                   });
                 },
                 [&](const In::Created& c) {
                   out << "Created { phrase: " << kRedacted << ", result: ";
                   answer(out, c.result, [&](const Entry& e) { out << ShownEntry{e}; });
                   out << ", sheet: " << c.sheet << " }";
                 },
                 [&](const In::Renamed& r) {
                   out << "Renamed { entry: " << ShownEntry{r.entry} << ", phrase: " << kRedacted << ", result: ";
                   answer(out, r.result, [&](const Entry& e) { out << ShownEntry{e}; });
                   out << ", sheet: " << r.sheet << " }";
                 },
                 [&](const In::LookedUp& l) {
                   out << "LookedUp { result: ";
                   answer(out, l.result, [&](const DictionaryMatch& m) {
                     out << static_cast<int>(m.kind);
                     if (m.entry) out << " " << ShownEntry{*m.entry};
                   });
                   out << ", sheet: " << l.sheet << ", reason: " << l.reason << " }";
                 },
                 [&](const In::Deleted& d) {
                   lists::debug::deleted(out, d, "entry", [&](const Entry& e) { out << ShownEntry{e}; });
                 },
                 [&](const auto& shared) { out << shared; },
             },
             input.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const DictionaryModel& model) {
  lists::debug::model_head(out, "DictionaryModel", model, "entries",
                           [](const DictionaryList& list) { return list.entries.size(); });
  out << ", editor: ";
  if (model.editor) {
    out << "{ id: " << model.editor->id << ", text: " << kRedacted << ", phase: " << model.editor->phase.value.index()
        << " }";
  } else {
    out << "None";
  }
  lists::debug::deletion(out, model.deletion, [&](const DictionaryDeletion& d) { out << ShownEntry{d.entry}; });
  lists::debug::generations(out, model);
  return out << ", sheet_counter: " << model.sheet_counter << ", connected: " << model.connected
             << ", counting: " << model.counting << " }";
}

}  // namespace velunor::features::dictionary
