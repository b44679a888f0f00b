#include "velunor/features/templates/templates_model.hpp"

#include <algorithm>
#include <utility>

#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::features::templates {

namespace {

using protocol::runtime::NativeText;
using Intent = generated::TemplatesIntent;

using velunor::protocol::Cases;

template <class C>
TemplatesEffect call(C value) {
  return {TemplatesEffect::Call{{std::move(value)}}};
}

bool listed_exactly(const std::vector<std::string>& apps, const std::string& bundle_id) {
  return std::ranges::find(apps, bundle_id) != apps.end();
}

bool listed_alike(const std::vector<std::string>& apps, const std::string& bundle_id) {
  return std::ranges::any_of(apps, [&](const std::string& app) { return same_app(app, bundle_id); });
}

}  // namespace

TemplatesModel::TemplatesModel(bool connected_, bool account_page_)
    : shown{std::nullopt, connected_ ? ServiceStatus::checking : ServiceStatus::unsupportedBuild},
      connected(connected_),
      account_page(account_page_) {}

// Queries.

const TemplateDraft* TemplatesModel::draft() const {
  const auto* editor = page.as<TemplatesPage::Editor>();
  return editor ? &editor->draft : nullptr;
}

TemplateDraft* TemplatesModel::open_draft() {
  auto* editor = page.as<TemplatesPage::Editor>();
  return editor ? &editor->draft : nullptr;
}

bool TemplatesModel::idle_list() const {
  return !pending_delete && shown.library && !write_in_flight() && page.is<TemplatesPage::List>();
}

bool TemplatesModel::idle_editor() const { return page.is<TemplatesPage::Editor>() && !write_in_flight(); }

std::string TemplatesModel::app_name(const std::string& bundle_id) const {
  const auto found = app_names.find(bundle_id);
  return found == app_names.end() ? bundle_id : found->second;
}

std::optional<Template> TemplatesModel::find_template(const std::string& id) const {
  if (!shown.library) return std::nullopt;
  for (const auto& held : shown.library->templates) {
    if (held.template_id().text() == id) return held;
  }
  return std::nullopt;
}

std::optional<wire::LearnedRule> TemplatesModel::rule(const std::string& template_id,
                                                      const std::string& bundle_id) const {
  if (!shown.library) return std::nullopt;
  for (const auto& learned : shown.library->learned) {
    if (learned.template_id().text() == template_id && same_app(learned.application().text(), bundle_id)) {
      return learned;
    }
  }
  return std::nullopt;
}

std::optional<wire::LearnedRule> TemplatesModel::rule_for(const std::u16string& template_id,
                                                          const std::string& bundle_id) const {
  if (!shown.library) return std::nullopt;
  for (const auto& learned : shown.library->learned) {
    if (learned.template_id().value().units == template_id && same_app(learned.application().text(), bundle_id)) {
      return learned;
    }
  }
  return std::nullopt;
}

std::vector<Intent> TemplatesModel::status_intents() const {
  if (!page.is<TemplatesPage::List>()) return {};
  switch (shown.status.value()) {
    case ServiceStatus::unreachable:
    case ServiceStatus::failed:
    case ServiceStatus::deviceKeyLocked:
      return {{Intent::tryAgain{}}};
    case ServiceStatus::signInRequired:
      return {{Intent::signIn{}}};
    case ServiceStatus::accountDeletionPending:
      if (account_page) return {{Intent::manageAccount{}}};
      return {};
    default:
      return {};
  }
}

bool TemplatesModel::changed() const {
  const TemplateDraft* open = draft();
  if (open == nullptr) return false;
  if (!open->stored) return true;
  const auto built = draft_template(*open);
  if (!built || *built != *open->stored) return true;
  return std::ranges::any_of(open->restored,
                             [&](const std::string& app) { return rule_for(open->id, app).has_value(); });
}

bool TemplatesModel::orphaned() {
  const TemplateDraft* open = draft();
  if (open == nullptr || !shown.library || !open->stored) return false;
  if (find_template(NativeText(open->id).text())) return false;
  const std::string name = open->stored->name().text();
  page = {TemplatesPage::List{}};
  choosing = false;
  problem = TemplatesNotice{TemplatesNotice::DeletedElsewhere{name}};
  return true;
}

bool TemplatesModel::offered(const Intent& intent) const {
  const TemplateDraft* open = draft();
  const auto* example = page.as<TemplatesPage::Example>();
  const bool room = template_count() < kMaxTemplates;
  auto in_status = [&] {
    const auto recovery = status_intents();
    return std::ranges::find(recovery, intent) != recovery.end();
  };
  return std::visit(
      Cases{
          [](const Intent::appeared&) { return false; },
          [](const Intent::windowClosed&) { return false; },
          [](const Intent::exampleText&) { return false; },
          [](const Intent::editHeading&) { return false; },
          [](const Intent::editName&) { return false; },
          [](const Intent::previewText&) { return false; },
          [&](const Intent::tryAgain&) { return in_status(); },
          [&](const Intent::signIn&) { return in_status(); },
          [&](const Intent::manageAccount&) { return in_status(); },
          [&](const Intent::adoptStarter& a) {
            if (!idle_list() || !room) return false;
            for (const auto& starter : shown.library->starters) {
              if (starter.starter() == a.starter) return !in_library(*shown.library, starter);
            }
            return false;
          },
          [&](const Intent::edit& e) { return idle_list() && find_template(e.id).has_value(); },
          [&](const Intent::delete_& d) { return idle_list() && find_template(d.id).has_value(); },
          [&](const Intent::confirmDelete&) {
            return pending_delete && shown.library && !write_in_flight() && page.is<TemplatesPage::List>() &&
                   find_template(*pending_delete).has_value();
          },
          [&](const Intent::cancelDelete&) { return pending_delete.has_value(); },
          [&](const Intent::undoRule& u) { return idle_list() && rule(u.template_id, u.bundle_id).has_value(); },
          [&](const Intent::newFromExample&) {
            return shown.library && !write_in_flight() && page.is<TemplatesPage::List>() && !pending_delete &&
                   connected && room;
          },
          [&](const Intent::readExample&) {
            return example != nullptr && !example->reading && connected && room &&
                   !protocol::text::trimmed(example->text).empty() &&
                   protocol::text::scalar_count(example->text) <= kMaxExampleScalars;
          },
          [&](const Intent::back&) { return example != nullptr || (open != nullptr && !write_in_flight()); },
          [&](const Intent::toggleTrait&) { return idle_editor(); },
          [&](const Intent::keepHeading& k) {
            if (!idle_editor() || k.index >= open->headings.size() || open->headings[k.index].kept) return false;
            const auto kept = std::ranges::count_if(open->headings, [](const DraftHeading& h) { return h.kept; });
            return static_cast<std::size_t>(kept) < kMaxKeptHeadings;
          },
          [&](const Intent::removeHeading& r) { return idle_editor() && r.index < open->headings.size(); },
          [&](const Intent::addLine& a) {
            return idle_editor() && open->lines.size() < kMaxLines && !protocol::text::trimmed(a.text).empty();
          },
          [&](const Intent::acceptSuggestedLine& a) {
            return idle_editor() && open->lines.size() < kMaxLines && a.index < open->suggestions.size();
          },
          [&](const Intent::removeLine& r) { return idle_editor() && r.index < open->lines.size(); },
          [&](const Intent::addApp&) { return idle_editor() && !choosing && open->apps.size() < kMaxApps; },
          [&](const Intent::removeApp& r) { return idle_editor() && listed_exactly(open->apps, r.bundle_id); },
          [&](const Intent::makeAutomatic& m) {
            return idle_editor() && listed_exactly(open->apps, m.bundle_id) &&
                   rule_for(open->id, m.bundle_id).has_value() && !listed_alike(open->restored, m.bundle_id);
          },
          [&](const Intent::save&) { return idle_editor() && connected && changed(); },
          [&](const Intent::tryVoice&) { return idle_editor() && !open->preview; },
      },
      intent.value);
}

// Reducing.

TemplatesModel::Effects TemplatesModel::reduce(TemplatesInput input) {
  Effects out;
  using In = TemplatesInput;
  std::visit(Cases{
                 [&](In::Intent& i) { intent(std::move(i.intent), out); },
                 [&](In::SignOut&) { sign_out(out); },
                 [&](In::LibraryRead& r) { library_read(std::move(r), out); },
                 [&](In::SaveAnswered& s) { save_answered(std::move(s), out); },
                 [&](In::ExampleRead& e) { example_read(std::move(e), out); },
                 [&](In::ProfessionRead& p) {
                   if (p.request == profession_request) profession = p.profession;
                 },
                 [&](In::AppChosen& c) { app_chosen(std::move(c), out); },
                 [&](In::NamesFound& n) { names_found(std::move(n)); },
             },
             input.value);
  sync_voice(out);
  return out;
}

void TemplatesModel::intent(Intent i, Effects& out) {
  if (std::holds_alternative<Intent::appeared>(i.value)) return appeared(out);
  if (std::holds_alternative<Intent::windowClosed>(i.value)) return sign_out(out);
  if (std::holds_alternative<Intent::exampleText>(i.value)) {
    return example_text(std::move(std::get<Intent::exampleText>(i.value).text));
  }
  if (std::holds_alternative<Intent::editHeading>(i.value) || std::holds_alternative<Intent::editName>(i.value) ||
      std::holds_alternative<Intent::previewText>(i.value)) {
    return editing(std::move(i), out);
  }
  if (!offered(i)) return;
  std::visit(
      Cases{
          [&](const Intent::tryAgain&) { read(out); },
          [&](const Intent::signIn&) { out.push_back({TemplatesEffect::Navigate{ports::ShellDestination::setup}}); },
          [&](const Intent::manageAccount&) { out.push_back({TemplatesEffect::OpenAccountPage{}}); },
          [&](const Intent::adoptStarter& a) { adopt(a.starter, out); },
          [&](const Intent::delete_& d) { pending_delete = d.id; },
          [&](const Intent::confirmDelete&) {
            const std::string id = std::move(*pending_delete);
            pending_delete.reset();
            remove_template(id, out);
          },
          [&](const Intent::cancelDelete&) { pending_delete.reset(); },
          [&](const Intent::undoRule& u) { undo_rule(u.template_id, u.bundle_id, out); },
          [&](const Intent::newFromExample&) { new_from_example(out); },
          [&](const Intent::readExample&) { read_example(out); },
          [&](const Intent::edit& e) { edit(e.id); },
          [&](const Intent::back&) { back(); },
          [&](const Intent::save&) { save_draft(out); },
          [&](const auto&) { editing(i, out); },
      },
      i.value);
}

void TemplatesModel::appeared(Effects& out) {
  if (!connected) {
    shown = {std::nullopt, ServiceStatus::unsupportedBuild};
    return;
  }
  ++profession_request;
  profession = ProfessionSlot::unknown();
  out.push_back(call(TemplatesCall::ReadProfession{profession_request}));
  if (!reading) read(out);
}

void TemplatesModel::sign_out(Effects& out) {
  drop_held(connected ? ServiceStatus::checking : ServiceStatus::unsupportedBuild, out);
  app_names.clear();
}

void TemplatesModel::read(Effects& out) {
  if (!connected) return;
  if (reading) out.push_back({TemplatesEffect::CancelRead{}});
  ++read_generation;
  reading = true;
  shown.status = ServiceStatus::checking;
  out.push_back(call(TemplatesCall::ReadLibrary{read_generation}));
}

void TemplatesModel::drop_held(ServiceStatus status, Effects& out) {
  ++read_generation;
  if (reading) out.push_back({TemplatesEffect::CancelRead{}});
  reading = false;
  saves.forget();
  ++example_request;
  choosing = false;
  pending_delete.reset();
  ++profession_request;
  profession = ProfessionSlot::unknown();
  shown = {std::nullopt, status};
  page = {TemplatesPage::List{}};
  problem.reset();
  notice.reset();
}

void TemplatesModel::hold(const TemplatesResponse& response, Effects& out) {
  std::vector<std::string> unnamed;
  auto collect = [&](std::string id) {
    if (!app_names.contains(id)) unnamed.push_back(std::move(id));
  };
  for (const auto& held : response.library().templates()) {
    for (const auto& app : held.automatic_in()) collect(app.text());
  }
  for (const auto& learned : response.library().learned()) collect(learned.application().text());
  std::ranges::sort(unnamed);
  unnamed.erase(std::unique(unnamed.begin(), unnamed.end()), unnamed.end());

  shown = {ShownLibrary::of(response), ServiceStatus::ready};
  if (pending_delete && !find_template(*pending_delete)) pending_delete.reset();
  if (!unnamed.empty()) out.push_back({TemplatesEffect::ResolveNames{std::move(unnamed)}});
}

void TemplatesModel::library_read(TemplatesInput::LibraryRead r, Effects& out) {
  if (r.generation != read_generation) return;
  reading = false;
  if (!r.result) {
    const ClientError& error = r.result.error();
    if (error.is<ClientError::Cancelled>()) return;
    const ServiceStatus status = ServiceStatus::of(error);
    if (status.drops_held()) return drop_held(status, out);
    shown.status = status;
    notice = TemplatesNotice{TemplatesNotice::Status{status}};
    if (const auto* api = error.as<ClientError::Api>()) {
      const auto& body = api->body.value();
      if (std::holds_alternative<wire::ServiceUnavailable>(body) ||
          std::holds_alternative<wire::ServerOverloaded>(body)) {
        notice = TemplatesNotice{TemplatesNotice::Busy{}};
      } else if (std::holds_alternative<wire::RateLimited>(body)) {
        notice = TemplatesNotice{TemplatesNotice::TooManyRequests{}};
      }
    }
    return;
  }
  if (shown.library && shown.library->revision > r.result->library().revision()) {
    shown.status = ServiceStatus::ready;
    notice.reset();
    return;
  }
  notice.reset();
  hold(*r.result, out);
  const auto settled = saves.settle(shown.library, page);
  if (settled == Saves::Settled::Nothing) return;
  if (problem && problem->is<TemplatesNotice::SaveFailed>()) problem.reset();
  if (settled == Saves::Settled::StoredAsEdited) {
    page = {TemplatesPage::List{}};
    choosing = false;
  }
}

void TemplatesModel::save_answered(TemplatesInput::SaveAnswered s, Effects& out) {
  auto outcome = saves.answer(s.write, std::move(s.result));
  if (!outcome) return;
  std::visit(Cases{
                 [&](SaveOutcome::Saved& saved) {
                   notice.reset();
                   problem.reset();
                   hold(saved.response, out);
                   if (saved.close_editor) page = {TemplatesPage::List{}};
                 },
                 [&](SaveOutcome::Outdated& outdated) {
                   notice.reset();
                   hold(outdated.response, out);
                   if (!orphaned()) problem = TemplatesNotice{TemplatesNotice::ChangedElsewhere{}};
                 },
                 [&](SaveOutcome::Drop& drop) { drop_held(drop.status, out); },
                 [&](SaveOutcome::Failed& failed) {
                   problem = std::move(failed.notice);
                   if (failed.reread) read(out);
                 },
             },
             outcome->value);
}

void TemplatesModel::names_found(TemplatesInput::NamesFound found) {
  if (!shown.library) return;
  for (auto& [id, name] : found.names) app_names.insert_or_assign(std::move(id), std::move(name));
}

void TemplatesModel::clear_problem() {
  if (problem && problem->is_validation()) problem.reset();
}

// Writing the library.

std::optional<wire::TemplateLibrary> TemplatesModel::library_with(
    std::vector<Template> templates, std::optional<std::vector<wire::LearnedRule>> learned,
    std::optional<std::vector<wire::SwitchCount>> switches) const {
  if (!shown.library) return std::nullopt;
  auto made = wire::TemplateLibrary::make(shown.library->revision, std::move(templates),
                                          learned ? std::move(*learned) : shown.library->learned,
                                          switches ? std::move(*switches) : shown.library->switches);
  if (!made) return std::nullopt;
  return std::move(*made);
}

void TemplatesModel::write(WriteKind kind, std::optional<wire::TemplateLibrary> library, Effects& out) {
  if (!library) {
    problem = TemplatesNotice{TemplatesNotice::SaveFailed{}};
    return;
  }
  const std::uint64_t id = saves.start(std::move(kind));
  problem.reset();
  out.push_back(call(TemplatesCall::Save{std::move(*library), id}));
}

void TemplatesModel::adopt(wire::StarterId starter, Effects& out) {
  const auto& starters = shown.library->starters;
  const auto found = std::ranges::find_if(starters, [&](const Template& t) { return t.starter() == starter; });
  if (found == starters.end()) return;
  auto adopted = Template::make(found->template_id(), found->name(), found->starter(), found->traits(),
                                found->headings(), found->always_include(), found->wording(), {});
  if (!adopted) {
    problem = TemplatesNotice{TemplatesNotice::SaveFailed{}};
    return;
  }
  auto templates = shown.library->templates;
  templates.push_back(std::move(*adopted));
  write({WriteKind::Adopt{starter}}, library_with(std::move(templates), std::nullopt, std::nullopt), out);
}

void TemplatesModel::remove_template(const std::string& id, Effects& out) {
  const ShownLibrary& library = *shown.library;
  std::vector<Template> templates;
  for (const auto& held : library.templates) {
    if (held.template_id().text() != id) templates.push_back(held);
  }
  std::vector<wire::LearnedRule> learned;
  for (const auto& rule : library.learned) {
    if (rule.template_id().text() != id) learned.push_back(rule);
  }
  std::vector<wire::SwitchCount> switches;
  for (const auto& count : library.switches) {
    if (count.template_id().text() != id) switches.push_back(count);
  }
  write({WriteKind::Delete{id}}, library_with(std::move(templates), std::move(learned), std::move(switches)), out);
}

void TemplatesModel::undo_rule(const std::string& template_id, const std::string& bundle_id, Effects& out) {
  std::vector<wire::LearnedRule> learned;
  for (const auto& rule : shown.library->learned) {
    if (rule.template_id().text() != template_id || !same_app(rule.application().text(), bundle_id)) {
      learned.push_back(rule);
    }
  }
  write({WriteKind::Undo{template_id, bundle_id}},
        library_with(shown.library->templates, std::move(learned), std::nullopt), out);
}

}  // namespace velunor::features::templates
