// The example and editor pages of the templates model: reading a layout
// from an example into a new draft, editing a draft, choosing its
// applications, saving it and keeping the voice try in step with it.

#include <algorithm>
#include <utility>

#include "velunor/features/templates/templates_model.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::features::templates {

namespace {

using protocol::runtime::NativeText;
using Intent = generated::TemplatesIntent;

using velunor::protocol::Cases;

bool alike_any(const std::string& app, const std::vector<std::string>& apps) {
  return std::ranges::any_of(apps, [&](const std::string& other) { return same_app(app, other); });
}

// Vets, medical writers and social workers keep their own wording; so does
// everyone until the profession is known.
wire::TemplateWording wording_for(const ProfessionSlot& slot) {
  if (!slot.known) return wire::TemplateWording::keep;
  if (!slot.profession || slot.profession->value() == wire::Profession::other) return wire::TemplateWording::normal;
  return wire::TemplateWording::keep;
}

std::optional<wire::TemplateDraft> voice_draft(const TemplateDraft& draft) {
  auto parts = draft_parts(draft);
  if (!parts) return std::nullopt;
  auto made = wire::TemplateDraft::make(std::move(parts->name), draft.starter, std::move(parts->traits),
                                        std::move(parts->headings), std::move(parts->lines), draft.wording);
  if (!made) return std::nullopt;
  return std::move(*made);
}

}  // namespace

void TemplatesModel::new_from_example(Effects& out) {
  problem.reset();
  page = {TemplatesPage::Example{false, 0, {}}};
  ++profession_request;
  profession = ProfessionSlot::unknown();
  out.push_back({TemplatesEffect::Call{{TemplatesCall::ReadProfession{profession_request}}}});
}

void TemplatesModel::example_text(std::string text) {
  auto* example = page.as<TemplatesPage::Example>();
  if (example == nullptr || example->reading) return;
  example->text = std::move(text);
  problem.reset();
}

void TemplatesModel::read_example(Effects& out) {
  auto* example = page.as<TemplatesPage::Example>();
  ++example_request;
  example->reading = true;
  example->request = example_request;
  problem.reset();
  out.push_back({TemplatesEffect::Call{{TemplatesCall::ReadExample{example->text, example_request}}}});
}

void TemplatesModel::example_read(TemplatesInput::ExampleRead read, Effects& out) {
  auto* example = page.as<TemplatesPage::Example>();
  if (example == nullptr || !example->reading || example->request != read.request) return;
  example->reading = false;
  if (!read.result) {
    const ClientError& error = read.result.error();
    const ServiceStatus status = ServiceStatus::of(error);
    if (status.drops_held()) return drop_held(status, out);
    problem = TemplatesNotice{TemplatesNotice::LayoutUnreadable{}};
    if (error.is<ClientError::Indeterminate>() || error.is<ClientError::Transport>()) {
      problem = TemplatesNotice{TemplatesNotice::Status{ServiceStatus::unreachable}};
    } else if (const auto* api = error.as<ClientError::Api>();
               api != nullptr && (std::holds_alternative<wire::ServiceUnavailable>(api->body.value()) ||
                                  std::holds_alternative<wire::ServerOverloaded>(api->body.value()))) {
      problem = TemplatesNotice{TemplatesNotice::Busy{}};
    } else if (api != nullptr && std::holds_alternative<wire::RateLimited>(api->body.value())) {
      problem = TemplatesNotice{TemplatesNotice::TooManyRequests{}};
    } else if (status == ServiceStatus::deviceKeyLocked) {
      problem = TemplatesNotice{TemplatesNotice::Status{status}};
    }
    return;
  }
  ++editor_counter;
  problem.reset();
  const auto& reading = read.result->reading;
  TemplateDraft draft;
  draft.id = read.result->id.value().units;
  draft.traits = reading.traits();
  for (const auto& heading : reading.headings()) draft.headings.push_back({heading.text(), false});
  for (const auto& line : reading.lines()) draft.suggestions.push_back(line.text());
  draft.editor = editor_counter;
  draft.wording = wording_for(profession);
  page = {TemplatesPage::Editor{std::move(draft)}};
}

void TemplatesModel::edit(const std::string& id) {
  auto stored = find_template(id);
  ++editor_counter;
  problem.reset();
  TemplateDraft draft;
  draft.id = stored->template_id().value().units;
  draft.name = stored->name().text();
  draft.traits = stored->traits();
  for (const auto& heading : stored->headings()) draft.headings.push_back({heading.text(), true});
  for (const auto& line : stored->always_include()) draft.lines.push_back(line.text());
  for (const auto& app : stored->automatic_in()) draft.apps.push_back(app.text());
  draft.editor = editor_counter;
  draft.wording = stored->wording();
  draft.starter = stored->starter();
  draft.stored = std::move(stored);
  page = {TemplatesPage::Editor{std::move(draft)}};
}

void TemplatesModel::back() {
  page = {TemplatesPage::List{}};
  problem.reset();
  choosing = false;
}

// The editing intents; editName, editHeading and previewText come here
// without the offered check, every other one only when offered.
void TemplatesModel::editing(Intent i, Effects& out) {
  TemplateDraft* open = open_draft();
  if (open == nullptr) return;
  if (auto* preview = std::get_if<Intent::previewText>(&i.value)) {
    if (open->preview) open->preview = std::move(preview->text);
    return;
  }
  if (write_in_flight()) return;
  std::visit(Cases{
                 [&](Intent::editName& e) {
                   open->name = std::move(e.name);
                   clear_problem();
                 },
                 [&](Intent::editHeading& e) {
                   if (e.index < open->headings.size()) open->headings[e.index].text = std::move(e.text);
                   clear_problem();
                 },
                 [&](Intent::toggleTrait& t) {
                   const auto found = std::ranges::find(open->traits, t.trait);
                   if (found != open->traits.end()) {
                     open->traits.erase(found);
                   } else {
                     open->traits.push_back(t.trait);
                   }
                   clear_problem();
                 },
                 [&](Intent::keepHeading& k) {
                   open->headings[k.index].kept = true;
                   clear_problem();
                 },
                 [&](Intent::removeHeading& r) {
                   open->headings.erase(open->headings.begin() + r.index);
                   clear_problem();
                 },
                 [&](Intent::addLine& a) {
                   const std::string line = protocol::text::trimmed(a.text);
                   if (!wire::AlwaysIncludeLine::make(NativeText::from_text(line))) {
                     problem = TemplatesNotice{TemplatesNotice::LineTooLong{}};
                     return;
                   }
                   open->lines.push_back(line);
                   clear_problem();
                 },
                 [&](Intent::acceptSuggestedLine& a) {
                   open->lines.push_back(std::move(open->suggestions[a.index]));
                   open->suggestions.erase(open->suggestions.begin() + a.index);
                   clear_problem();
                 },
                 [&](Intent::removeLine& r) {
                   open->lines.erase(open->lines.begin() + r.index);
                   clear_problem();
                 },
                 [&](Intent::removeApp& r) {
                   std::erase(open->apps, r.bundle_id);
                   std::erase_if(open->restored, [&](const std::string& app) { return same_app(app, r.bundle_id); });
                   if (const auto* moved = problem ? std::get_if<TemplatesNotice::AppMoved>(&problem->value) : nullptr;
                       moved != nullptr && moved->bundle_id == r.bundle_id) {
                     problem.reset();
                   }
                 },
                 [&](Intent::makeAutomatic& m) {
                   open->restored.push_back(std::move(m.bundle_id));
                   clear_problem();
                 },
                 [&](Intent::addApp&) {
                   choosing = true;
                   choice_for = open->editor;
                   out.push_back({TemplatesEffect::ChooseApp{open->editor}});
                 },
                 [&](Intent::tryVoice&) { open->preview = std::string(); },
                 [](auto&) {},
             },
             i.value);
}

void TemplatesModel::app_chosen(TemplatesInput::AppChosen chosen, Effects& out) {
  if (!choosing || chosen.editor != choice_for) return;
  choosing = false;
  TemplateDraft* open = open_draft();
  if (!chosen.bundle_id || open == nullptr || open->editor != chosen.editor) return;
  const std::string app = protocol::text::trimmed(*chosen.bundle_id);
  if (app.empty()) return;
  const bool known = app_names.contains(app);

  // An application that cannot hold a switch count cannot be automatic.
  auto id = wire::TemplateId::make(NativeText(open->id));
  const bool usable = id && wire::SwitchCount::make(std::move(*id), NativeText::from_text(app), 1, false).has_value();
  if (!usable) {
    if (!known) out.push_back({TemplatesEffect::ResolveNames{{app}}});
    problem = TemplatesNotice{TemplatesNotice::AppUnsupported{app}};
    return;
  }

  const bool learned = rule_for(open->id, app).has_value();
  std::optional<std::string> moved_from;
  if (shown.library) {
    for (const auto& held : shown.library->templates) {
      if (held.template_id().value().units == open->id) continue;
      const bool automatic = std::ranges::any_of(
          held.automatic_in(), [&](const wire::TemplateAutomaticInElement& e) { return same_app(e.text(), app); });
      if (automatic && !rule_for(held.template_id().value().units, app)) {
        moved_from = held.name().text();
        break;
      }
    }
  }
  if (write_in_flight()) return;
  if (alike_any(app, open->apps)) {
    if (learned && !alike_any(app, open->restored)) open->restored.push_back(app);
    return;
  }
  if (open->apps.size() >= kMaxApps) return;
  open->apps.push_back(app);
  if (learned) open->restored.push_back(app);
  if (!known) out.push_back({TemplatesEffect::ResolveNames{{app}}});
  if (moved_from) problem = TemplatesNotice{TemplatesNotice::AppMoved{app, std::move(*moved_from)}};
}

void TemplatesModel::save_draft(Effects& out) {
  if (orphaned()) return;
  const TemplateDraft* open = open_draft();
  if (open == nullptr || !shown.library) return;
  auto built = draft_template(*open);
  if (!built) {
    problem = std::move(built.error());
    return;
  }
  const Template& stored = *built;
  const std::string name = stored.name().text();
  const ShownLibrary& library = *shown.library;
  for (const auto& held : library.templates) {
    if (held.template_id() != stored.template_id() && same_name(held.name().text(), name)) {
      problem = TemplatesNotice{TemplatesNotice::NameTaken{name}};
      return;
    }
  }

  // An application is automatic in one template only: the others give it up.
  std::vector<Template> templates;
  bool replaced = false;
  for (const auto& held : library.templates) {
    if (held.template_id() == stored.template_id()) {
      templates.push_back(stored);
      replaced = true;
      continue;
    }
    const bool shares = std::ranges::any_of(held.automatic_in(), [&](const wire::TemplateAutomaticInElement& e) {
      return alike_any(e.text(), open->apps);
    });
    if (!shares) {
      templates.push_back(held);
      continue;
    }
    auto rebuilt = Template::make(held.template_id(), held.name(), held.starter(), held.traits(), held.headings(),
                                  held.always_include(), held.wording(), without_apps(held, open->apps));
    if (!rebuilt) {
      problem = TemplatesNotice{TemplatesNotice::SaveFailed{}};
      return;
    }
    templates.push_back(std::move(*rebuilt));
  }
  if (!replaced) {
    if (templates.size() >= kMaxTemplates) {
      problem = TemplatesNotice{TemplatesNotice::Full{static_cast<std::int64_t>(kMaxTemplates)}};
      return;
    }
    templates.push_back(stored);
  }

  std::vector<wire::LearnedRule> learned;
  for (const auto& rule : library.learned) {
    const std::string app = rule.application().text();
    const bool own = rule.template_id() == stored.template_id();
    const bool dropped =
        own ? (!alike_any(app, open->apps) || alike_any(app, open->restored)) : alike_any(app, open->apps);
    if (!dropped) learned.push_back(rule);
  }
  std::vector<wire::SwitchCount> switches;
  for (const auto& count : library.switches) {
    const std::string app = count.application().text();
    const bool own = count.template_id() == stored.template_id();
    const bool kept = own ? alike_any(app, open->apps) : !alike_any(app, open->apps);
    if (kept) switches.push_back(count);
  }

  auto sent = library_with(std::move(templates), std::move(learned), std::move(switches));
  if (!sent) {
    problem = TemplatesNotice{TemplatesNotice::SaveFailed{}};
    return;
  }
  const std::uint64_t id = saves.start_editor(open->editor, stored);
  problem.reset();
  out.push_back({TemplatesEffect::Call{{TemplatesCall::Save{std::move(*sent), id}}}});
}

void TemplatesModel::sync_voice(Effects& out) {
  const TemplateDraft* open = open_draft();
  std::optional<wire::TemplateDraft> now;
  if (open != nullptr && open->preview) now = voice_draft(*open);
  if (now) {
    if (tried != now) {
      tried = now;
      out.push_back({TemplatesEffect::TryVoice{std::move(now)}});
    }
    return;
  }
  if (tried) {
    tried.reset();
    out.push_back({TemplatesEffect::TryVoice{std::nullopt}});
  }
}

}  // namespace velunor::features::templates
