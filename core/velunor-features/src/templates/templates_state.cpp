#include "velunor/features/templates/templates_state.hpp"

#include <utility>

#include "velunor/features/service/status_sentence.hpp"
#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/runtime/unicode.hpp"

namespace velunor::features::templates::state {

namespace {

namespace copy = protocol::copy;
using Intent = generated::TemplatesIntent;
using Control = generated::TemplatesControl;

constexpr std::int64_t kNameLimit = 40;
constexpr std::int64_t kHeadingLimit = 40;
constexpr std::int64_t kLineLimit = 120;

constexpr const char* kStarterNames[] = {"email",        "soapNote",       "referralLetter", "clientLetter",
                                         "meetingNotes", "reviewComments", "caseNote",       "assessment"};

generated::ControlRole primary() { return {generated::ControlRole::primary{}}; }
generated::ControlRole secondary() { return {generated::ControlRole::secondary{}}; }
generated::ControlRole quiet() { return {generated::ControlRole::quiet{}}; }

Control labelled(Control made, std::string label) {
  made.label = std::move(label);
  return made;
}

// The write in flight, when it is of this kind.
template <class Kind>
const Kind* writing(const TemplatesModel& model) {
  return model.saves.current ? model.saves.current->kind.as<Kind>() : nullptr;
}

std::vector<Control> status_controls(const TemplatesModel& model) {
  std::vector<Control> out;
  for (auto& intent : model.status_intents()) {
    if (std::holds_alternative<Intent::tryAgain>(intent.value)) {
      out.push_back(control("templates.tryAgain", "Try again", secondary(), std::move(intent), model, false));
    } else if (std::holds_alternative<Intent::signIn>(intent.value)) {
      out.push_back(control("templates.signIn", "Sign in", secondary(), std::move(intent), model, false));
    } else {
      out.push_back(control("templates.manageAccount", "Manage account", secondary(), std::move(intent), model, false));
    }
  }
  return out;
}

std::optional<std::string> pane_notice(const TemplatesModel& model, bool phone) {
  if (!model.shown.library) return std::nullopt;
  const auto& told = model.problem ? model.problem : model.notice;
  if (told) {
    if (auto text = notice_text(*told, model, phone)) return text;
  }
  if (model.template_count() >= kMaxTemplates && !model.page.is<TemplatesPage::Editor>()) {
    return copy::templates_full(static_cast<std::int64_t>(kMaxTemplates));
  }
  return std::nullopt;
}

generated::TemplateRow template_row(const TemplatesModel& model, const Template& held, bool phone) {
  const std::string id = held.template_id().text();
  const std::string name = held.name().text();
  std::string apps;
  for (const auto& app : held.automatic_in()) {
    const std::string bundle_id = app.text();
    if (model.rule_for(held.template_id().value().units, bundle_id)) continue;
    if (!apps.empty()) apps += ", ";
    apps += model.app_name(bundle_id);
  }
  const auto* deleting = writing<WriteKind::Delete>(model);
  return generated::TemplateRow{
      id,
      name,
      phone || apps.empty() ? copy::templates_say(name) : copy::templates_automatic_say(apps, name),
      labelled(control("templates.edit." + id, "Edit", secondary(), {Intent::edit{id}}, model, false),
               copy::templates_edit_label(name)),
      labelled(control("templates.delete." + id, "Delete", quiet(), {Intent::delete_{id}}, model,
                       deleting != nullptr && deleting->template_id == id),
               copy::templates_delete_label(name)),
  };
}

generated::StarterRow starter_row(const TemplatesModel& model, const Template& starter) {
  const wire::StarterId kind = *starter.starter();
  const std::string name = starter.name().text();
  const auto* adopting = writing<WriteKind::Adopt>(model);
  return generated::StarterRow{
      kind,
      name,
      copy::templates_say(name),
      labelled(control(std::string("templates.use.") + kStarterNames[kind.value()], "Use", secondary(),
                       {Intent::adoptStarter{kind}}, model, adopting != nullptr && adopting->starter == kind),
               copy::templates_use_label(name)),
  };
}

generated::RuleRow rule_row(const TemplatesModel& model, const wire::LearnedRule& rule, const std::string& name,
                            ports::Formatter& formatter) {
  const std::string template_id = rule.template_id().text();
  const std::string application = rule.application().text();
  const std::string app = model.app_name(application);
  const auto* undoing = writing<WriteKind::Undo>(model);
  const bool busy = undoing != nullptr && undoing->template_id == template_id && undoing->bundle_id == application;
  return generated::RuleRow{
      copy::templates_learned(name, app),
      copy::templates_learned_on(learned_date(rule.learned_on().text(), formatter)),
      labelled(control("templates.undo." + template_id + "." + application, "Undo", secondary(),
                       {Intent::undoRule{template_id, application}}, model, busy),
               copy::templates_undo_label(name, app)),
  };
}

generated::TemplatesList list_body(const TemplatesModel& model, ports::Formatter& formatter, bool phone) {
  const ShownLibrary& library = *model.shown.library;
  generated::TemplatesList out;
  out.make_heading = "Make one from something you wrote";
  out.paste = control("templates.paste", "Paste an example", primary(), {Intent::newFromExample{}}, model, false);
  for (const auto& held : library.templates) out.mine.push_back(template_row(model, held, phone));
  out.starters_heading = "Starters";
  for (const auto& starter : library.starters) {
    if (starter.starter()) out.starters.push_back(starter_row(model, starter));
  }
  for (const auto& rule : library.learned) {
    for (const auto& held : library.templates) {
      if (held.template_id() == rule.template_id()) {
        out.rules.push_back(rule_row(model, rule, held.name().text(), formatter));
        break;
      }
    }
  }
  return out;
}

std::optional<generated::TemplatesConfirmation> confirmation(const TemplatesModel& model) {
  if (!model.pending_delete) return std::nullopt;
  const auto held = model.find_template(*model.pending_delete);
  if (!held) return std::nullopt;
  return generated::TemplatesConfirmation{
      copy::templates_delete_question(held->name().text()),
      "Velunor won't use it again, and what it learned for it goes too.",
      {control("templates.confirmDelete", "Delete", primary(), {Intent::confirmDelete{}}, model, false),
       control("templates.cancelDelete", "Cancel", quiet(), {Intent::cancelDelete{}}, model, false)},
  };
}

// The day's number of a proleptic Gregorian date, from 1970-01-01; months
// and days outside their ranges carry over.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The number of ASCII digits [from, from + count) of the scalars; none when
// one of them is not a digit or the text is too short.
std::optional<std::int64_t> digits(const std::u32string& scalars, std::size_t from, std::size_t count) {
  if (scalars.size() < from + count) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    const char32_t c = scalars[i];
    if (c < U'0' || c > U'9') return std::nullopt;
    value = value * 10 + static_cast<std::int64_t>(c - U'0');
  }
  return value;
}

}  // namespace

Control control(std::string id, std::string title, generated::ControlRole role, Intent intent,
                const TemplatesModel& model, bool busy) {
  const bool enabled = model.offered(intent);
  return Control{std::move(id), std::move(title), std::move(role), std::move(intent), enabled, busy, std::nullopt};
}

std::optional<std::string> sentence(ServiceStatus status, bool phone) {
  return features::service::status_sentence(status, phone, {"your templates"});
}

std::optional<std::string> notice_text(const TemplatesNotice& notice, const TemplatesModel& model, bool phone) {
  using N = TemplatesNotice;
  return std::visit(
      [&](const auto& n) -> std::optional<std::string> {
        using Case = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<Case, N::Status>) {
          return sentence(n.status, phone);
        } else if constexpr (std::is_same_v<Case, N::TooManyRequests>) {
          return "Too many requests were made just now.";
        } else if constexpr (std::is_same_v<Case, N::Busy>) {
          return "The service is busy right now.";
        } else if constexpr (std::is_same_v<Case, N::SaveFailed>) {
          return "Velunor couldn't save your templates";
        } else if constexpr (std::is_same_v<Case, N::ChangedElsewhere>) {
          return "Your templates changed elsewhere. Your changes are still here: save again to keep them.";
        } else if constexpr (std::is_same_v<Case, N::Full>) {
          return copy::templates_full(n.count);
        } else if constexpr (std::is_same_v<Case, N::NameMissing>) {
          return "Give this template a name";
        } else if constexpr (std::is_same_v<Case, N::NameTooLong>) {
          return copy::templates_name_too_long(kNameLimit);
        } else if constexpr (std::is_same_v<Case, N::NameTaken>) {
          return copy::templates_name_taken(n.name);
        } else if constexpr (std::is_same_v<Case, N::HeadingTooLong>) {
          return copy::templates_heading_too_long(kHeadingLimit);
        } else if constexpr (std::is_same_v<Case, N::LineTooLong>) {
          return copy::templates_line_too_long(kLineLimit);
        } else if constexpr (std::is_same_v<Case, N::LayoutUnreadable>) {
          return "Velunor couldn't learn a layout from that example";
        } else if constexpr (std::is_same_v<Case, N::AppMoved>) {
          return copy::templates_app_moved(model.app_name(n.bundle_id), n.template_name);
        } else if constexpr (std::is_same_v<Case, N::DeletedElsewhere>) {
          return copy::templates_deleted_elsewhere(n.template_name);
        } else {
          static_assert(std::is_same_v<Case, N::AppUnsupported>);
          return copy::templates_app_unsupported(model.app_name(n.bundle_id));
        }
      },
      notice.value);
}

std::string inline_(const Control& control) {
  std::string out = control.enabled ? "[x] " : "[ ] ";
  out += control.title;
  if (control.busy) out += " (busy)";
  if (control.label) out += " <" + *control.label + ">";
  return out;
}

std::string learned_date(std::string_view learned_on, ports::Formatter& formatter) {
  std::u32string scalars;
  for (std::size_t at = 0; at < learned_on.size();) {
    scalars.push_back(protocol::runtime::unicode::next_code_point(learned_on, at));
  }
  const auto year = digits(scalars, 0, 4);
  const auto month = digits(scalars, 5, 2);
  const auto day = digits(scalars, 8, 2);
  if (!year || !month || !day) return std::string(learned_on);
  constexpr std::int64_t kDay = 86'400'000;
  constexpr std::int64_t kNoon = 43'200'000;
  const std::int64_t instant = days_from_civil(*year, *month, *day) * kDay + kNoon;
  std::string text = formatter.date(instant, ports::DateStyle::dayMonthYear);
  if (text.empty()) return std::string(learned_on);
  return text;
}

generated::TemplatesState of_on(const TemplatesModel& model, ports::Formatter& formatter, bool phone) {
  generated::TemplatesState out;
  out.heading = "Templates";
  out.subtitle = "Say it messy. Velunor lays it out your way.";
  out.reading_label = "Reading your templates";
  out.controls = status_controls(model);
  out.notice = pane_notice(model, phone);
  out.refreshing =
      model.shown.library && model.page.is<TemplatesPage::List>() && model.shown.status == ServiceStatus::checking;
  out.confirmation = confirmation(model);

  if (!model.shown.library) {
    std::optional<std::string> text;
    if (model.notice) text = notice_text(*model.notice, model, phone);
    if (!text) text = sentence(model.shown.status, phone);
    if (text) {
      out.body = {generated::TemplatesBody::message{std::move(*text)}};
    } else {
      out.body = {generated::TemplatesBody::reading{}};
    }
  } else if (const auto* example = model.page.as<TemplatesPage::Example>()) {
    out.body = {generated::TemplatesBody::example{example_body(model, *example)}};
  } else if (const auto* editor = model.page.as<TemplatesPage::Editor>()) {
    out.body = {generated::TemplatesBody::editor{editor_body(model, editor->draft, phone)}};
  } else {
    out.body = {generated::TemplatesBody::list{list_body(model, formatter, phone)}};
  }
  return out;
}

}  // namespace velunor::features::templates::state
