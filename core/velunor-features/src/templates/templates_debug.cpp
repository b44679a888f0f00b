// Debug forms of the templates pane's values. Ids, counters, statuses,
// errors, names and headings are shown as their wire types show them; the
// example text, always-include lines and the voice-try preview are not.

#include <ostream>

#include "velunor/features/templates/templates_model.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::features::templates {

namespace {

constexpr const char* kRedacted = "[REDACTED]";

using velunor::protocol::Cases;

struct Secret {
  bool present;
};
std::ostream& operator<<(std::ostream& out, Secret secret) { return out << (secret.present ? kRedacted : "None"); }

std::ostream& operator<<(std::ostream& out, const ExampleReading& reading);
std::ostream& operator<<(std::ostream& out, const Write& write);

template <class T>
std::ostream& optional_value(std::ostream& out, const std::optional<T>& value) {
  if (!value) return out << "None";
  return out << "Some(" << *value << ")";
}

template <class T, class E>
std::ostream& result_of(std::ostream& out, const std::expected<T, E>& result) {
  if (result) return out << "Ok(" << *result << ")";
  return out << "Err(" << result.error() << ")";
}

std::ostream& operator<<(std::ostream& out, const ExampleReading& reading) {
  return out << "ExampleReading { id: " << reading.id << ", reading: " << reading.reading << " }";
}

std::ostream& operator<<(std::ostream& out, const Write& write) {
  static constexpr const char* kinds[] = {"Adopt", "EditorSave", "Delete", "Undo"};
  out << "Write { editor: " << write.editor << ", template: ";
  optional_value(out, write.stored);
  out << ", kind: " << kinds[write.kind.value.index()];
  std::visit(Cases{
                 [&](const WriteKind::Adopt& a) { out << "(" << a.starter << ")"; },
                 [&](const WriteKind::Delete& d) { out << "(" << d.template_id << ")"; },
                 [&](const WriteKind::Undo& u) { out << "(" << u.template_id << ", " << u.bundle_id << ")"; },
                 [](const WriteKind::EditorSave&) {},
             },
             write.kind.value);
  return out << ", id: " << write.id << " }";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ProfessionSlot& slot) {
  if (!slot.known) return out << "NotKnown";
  return optional_value(out, slot.profession);
}

std::ostream& operator<<(std::ostream& out, const TemplatesNotice& notice) {
  using N = TemplatesNotice;
  static constexpr const char* names[] = {
      "Status",      "TooManyRequests",  "Busy",        "SaveFailed",       "ChangedElsewhere",
      "Full",        "NameMissing",      "NameTooLong", "NameTaken",        "HeadingTooLong",
      "LineTooLong", "LayoutUnreadable", "AppMoved",    "DeletedElsewhere", "AppUnsupported"};
  out << names[notice.value.index()];
  std::visit(Cases{
                 [&](const N::Status& s) { out << "(" << s.status << ")"; },
                 [&](const N::Full& f) { out << "(" << f.count << ")"; },
                 [&](const N::NameTaken& n) { out << "(" << n.name << ")"; },
                 [&](const N::AppMoved& m) { out << "(" << m.bundle_id << ", " << m.template_name << ")"; },
                 [&](const N::DeletedElsewhere& d) { out << "(" << d.template_name << ")"; },
                 [&](const N::AppUnsupported& a) { out << "(" << a.bundle_id << ")"; },
                 [](const auto&) {},
             },
             notice.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const generated::TemplatesIntent& intent) {
  using I = generated::TemplatesIntent;
  static constexpr const char* names[] = {"appeared",      "windowClosed",  "tryAgain",      "signIn",
                                          "manageAccount", "adoptStarter",  "edit",          "newFromExample",
                                          "exampleText",   "readExample",   "toggleTrait",   "keepHeading",
                                          "editHeading",   "removeHeading", "addLine",       "acceptSuggestedLine",
                                          "removeLine",    "addApp",        "removeApp",     "editName",
                                          "save",          "delete",        "confirmDelete", "cancelDelete",
                                          "makeAutomatic", "undoRule",      "back",          "tryVoice",
                                          "previewText"};
  out << names[intent.value.index()];
  std::visit(Cases{
                 [&](const I::adoptStarter& a) { out << "(" << a.starter << ")"; },
                 [&](const I::edit& e) { out << "(" << e.id << ")"; },
                 [&](const I::exampleText&) { out << "(" << kRedacted << ")"; },
                 [&](const I::toggleTrait& t) { out << "(" << t.trait << ")"; },
                 [&](const I::keepHeading& k) { out << "(" << int{k.index} << ")"; },
                 [&](const I::editHeading& e) { out << "(" << int{e.index} << ", " << e.text << ")"; },
                 [&](const I::removeHeading& r) { out << "(" << int{r.index} << ")"; },
                 [&](const I::addLine&) { out << "(" << kRedacted << ")"; },
                 [&](const I::acceptSuggestedLine& a) { out << "(" << int{a.index} << ")"; },
                 [&](const I::removeLine& r) { out << "(" << int{r.index} << ")"; },
                 [&](const I::removeApp& r) { out << "(" << r.bundle_id << ")"; },
                 [&](const I::editName& e) { out << "(" << e.name << ")"; },
                 [&](const I::delete_& d) { out << "(" << d.id << ")"; },
                 [&](const I::makeAutomatic& m) { out << "(" << m.bundle_id << ")"; },
                 [&](const I::undoRule& u) { out << "(" << u.template_id << ", " << u.bundle_id << ")"; },
                 [&](const I::previewText&) { out << "(" << kRedacted << ")"; },
                 [](const auto&) {},
             },
             intent.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const TemplatesCall& call) {
  using C = TemplatesCall;
  std::visit(Cases{
                 [&](const C::ReadLibrary& c) { out << "ReadLibrary { generation: " << c.generation << " }"; },
                 [&](const C::Save& c) { out << "Save { library: " << c.library << ", write: " << c.write << " }"; },
                 [&](const C::ReadExample& c) {
                   out << "ReadExample { text: " << kRedacted << ", request: " << c.request << " }";
                 },
                 [&](const C::ReadProfession& c) { out << "ReadProfession { request: " << c.request << " }"; },
             },
             call.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const TemplatesEffect& effect) {
  using E = TemplatesEffect;
  std::visit(Cases{
                 [&](const E::Call& e) { out << "Call(" << e.call << ")"; },
                 [&](const E::CancelRead&) { out << "CancelRead"; },
                 [&](const E::ChooseApp& e) { out << "ChooseApp(" << e.editor << ")"; },
                 [&](const E::ResolveNames& e) {
                   out << "ResolveNames([";
                   for (std::size_t i = 0; i < e.bundle_ids.size(); ++i) out << (i ? ", " : "") << e.bundle_ids[i];
                   out << "])";
                 },
                 [&](const E::Navigate& e) { out << "Navigate(" << static_cast<int>(e.destination) << ")"; },
                 [&](const E::OpenAccountPage&) { out << "OpenAccountPage"; },
                 [&](const E::TryVoice& e) {
                   out << "TryVoice(";
                   optional_value(out, e.draft) << ")";
                 },
             },
             effect.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const TemplatesInput& input) {
  using In = TemplatesInput;
  std::visit(Cases{
                 [&](const In::Intent& i) { out << "Intent(" << i.intent << ")"; },
                 [&](const In::SignOut&) { out << "SignOut"; },
                 [&](const In::LibraryRead& r) {
                   out << "LibraryRead { result: ";
                   result_of(out, r.result) << ", generation: " << r.generation << " }";
                 },
                 [&](const In::SaveAnswered& s) {
                   out << "SaveAnswered { result: ";
                   result_of(out, s.result) << ", write: " << s.write << " }";
                 },
                 [&](const In::ExampleRead& e) {
                   out << "ExampleRead { result: ";
                   result_of(out, e.result) << ", request: " << e.request << " }";
                 },
                 [&](const In::ProfessionRead& p) {
                   out << "ProfessionRead { request: " << p.request << ", profession: " << p.profession << " }";
                 },
                 [&](const In::AppChosen& c) {
                   out << "AppChosen { bundle_id: ";
                   optional_value(out, c.bundle_id) << ", editor: " << c.editor << " }";
                 },
                 [&](const In::NamesFound& n) {
                   out << "NamesFound([";
                   for (std::size_t i = 0; i < n.names.size(); ++i) {
                     out << (i ? ", " : "") << "(" << n.names[i].first << ", " << n.names[i].second << ")";
                   }
                   out << "])";
                 },
             },
             input.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const TemplateDraft& draft) {
  out << "TemplateDraft { id: " << protocol::runtime::NativeText(draft.id).text() << ", name: " << draft.name
      << ", traits: [";
  for (std::size_t i = 0; i < draft.traits.size(); ++i) out << (i ? ", " : "") << draft.traits[i];
  out << "], headings: [";
  for (std::size_t i = 0; i < draft.headings.size(); ++i) {
    out << (i ? ", " : "") << draft.headings[i].text << (draft.headings[i].kept ? " (kept)" : "");
  }
  out << "], lines: " << draft.lines.size() << " " << kRedacted << ", suggestions: " << draft.suggestions.size() << " "
      << kRedacted << ", apps: [";
  for (std::size_t i = 0; i < draft.apps.size(); ++i) out << (i ? ", " : "") << draft.apps[i];
  out << "], restored: [";
  for (std::size_t i = 0; i < draft.restored.size(); ++i) out << (i ? ", " : "") << draft.restored[i];
  out << "], stored: " << (draft.stored ? "Some" : "None") << ", preview: " << Secret{draft.preview.has_value()}
      << ", editor: " << draft.editor << ", wording: " << draft.wording << ", starter: ";
  return optional_value(out, draft.starter) << " }";
}

std::ostream& operator<<(std::ostream& out, const TemplatesPage& page) {
  std::visit(Cases{
                 [&](const TemplatesPage::List&) { out << "List"; },
                 [&](const TemplatesPage::Example& e) {
                   out << "Example { reading: " << e.reading << ", request: " << e.request << ", text: " << kRedacted
                       << " }";
                 },
                 [&](const TemplatesPage::Editor& e) { out << "Editor(" << e.draft << ")"; },
             },
             page.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const Saves& saves) {
  out << "Saves { current: ";
  optional_value(out, saves.current) << ", settling: ";
  return optional_value(out, saves.settling) << ", count: " << saves.count << " }";
}

std::ostream& operator<<(std::ostream& out, const TemplatesModel& model) {
  out << "TemplatesModel { status: " << model.shown.status << ", templates: " << model.template_count()
      << ", page: " << model.page << ", pending_delete: ";
  optional_value(out, model.pending_delete) << ", saves: " << model.saves << ", notice: ";
  optional_value(out, model.notice) << ", problem: ";
  optional_value(out, model.problem) << ", read_generation: " << model.read_generation
                                     << ", example_request: " << model.example_request
                                     << ", editor_counter: " << model.editor_counter
                                     << ", profession_request: " << model.profession_request
                                     << ", connected: " << model.connected << ", reading: " << model.reading
                                     << ", profession: " << model.profession << " }";
  return out;
}

}  // namespace velunor::features::templates
