#include "velunor/features/bar/bar_held_template.hpp"

#include <type_traits>

#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::bar {

namespace {

namespace copy = protocol::copy;
using protocol::generated::TemplateInserted;
using protocol::generated::TemplateSignOff;

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

BarControl control(std::string title, BarIntent intent) {
  return BarControl{.title = std::move(title), .intent = std::move(intent)};
}

}  // namespace

BarHeldTemplate BarHeldTemplate::of(const session::TemplateView& view, std::optional<std::string> application,
                                    bool replace_registered) {
  BarHeldTemplateKind kind = BarHeldTemplateKind::inserted;
  if (view.asking) {
    kind = BarHeldTemplateKind::asking;
  } else if (view.copy_offered) {
    kind = view.text_changed ? BarHeldTemplateKind::textChanged : BarHeldTemplateKind::copyOnly;
  }
  return BarHeldTemplate{.name = view.name,
                         .missing = view.missing_sections,
                         .application = std::move(application),
                         .words = view.words,
                         .formatted = view.inserted == TemplateInserted::formatted,
                         .sign_off_unreadable = view.sign_off == TemplateSignOff::leftOutUnreadable,
                         .replace_registered = replace_registered,
                         .switchable = view.switchable,
                         .kind = kind};
}

BarHeldTemplate BarHeldTemplate::kept() const {
  return BarHeldTemplate{.name = name,
                         .missing = {},
                         .application = application,
                         .words = words,
                         .formatted = formatted,
                         .sign_off_unreadable = false,
                         .replace_registered = false,
                         .switchable = false,
                         .kind = BarHeldTemplateKind::kept};
}

std::string BarHeldTemplate::headline() const {
  const std::string_view app = application && !application->empty() ? std::string_view(*application) : "this app";
  switch (kind) {
    case BarHeldTemplateKind::asking:
      return copy::bar_template_learn_ask(name, app);
    case BarHeldTemplateKind::kept:
      return copy::bar_template_kept(name, app);
    case BarHeldTemplateKind::inserted:
    case BarHeldTemplateKind::textChanged:
    case BarHeldTemplateKind::copyOnly:
      break;
  }
  return formatted ? copy::bar_template_inserted(name, words, app) : copy::bar_template_offered(words, app);
}

std::vector<std::string> BarHeldTemplate::details() const {
  std::vector<std::string> lines;
  if (kind == BarHeldTemplateKind::asking || kind == BarHeldTemplateKind::kept || !formatted) return lines;
  if (!missing.empty()) lines.push_back(copy::bar_template_not_dictated(joined(missing, ", ")));
  if (sign_off_unreadable) lines.emplace_back("Sign-off left out: Velunor couldn't read below your cursor");
  if (!missing.empty() && replace_registered) lines.emplace_back("Select [not dictated] and hold to fill it in");
  return lines;
}

BarTemplate BarHeldTemplate::frame() const {
  BarTemplate look{.headline = headline(), .details = details(), .lead = BarTemplateLead::inserted, .actions = {}};
  switch (kind) {
    case BarHeldTemplateKind::inserted:
      if (switchable) {
        look.actions.push_back(control(formatted ? "Use without template" : copy::templates_use_label(name),
                                       BarIntent{BarIntent::switchTemplate{}}));
      }
      break;
    case BarHeldTemplateKind::textChanged:
      look.lead = BarTemplateLead::textChanged;
      look.actions.push_back(control(formatted ? std::string("Text changed \u2014 copy version without template")
                                               : copy::bar_template_text_changed_with(name),
                                     BarIntent{BarIntent::copyTemplateAlternative{}}));
      break;
    case BarHeldTemplateKind::copyOnly:
      look.lead = BarTemplateLead::copyOnly;
      look.actions.push_back(
          control(formatted ? std::string("Copy version without template") : copy::bar_template_copy_instead_with(name),
                  BarIntent{BarIntent::copyTemplateAlternative{}}));
      break;
    case BarHeldTemplateKind::asking:
      look.lead = BarTemplateLead::asking;
      look.actions.push_back(control("Stop", BarIntent{BarIntent::learningStop{}}));
      look.actions.push_back(control("Keep", BarIntent{BarIntent::learningKeep{}}));
      break;
    case BarHeldTemplateKind::kept:
      break;
  }
  return look;
}

std::string BarHeldTemplate::spoken() const {
  std::vector<std::string> parts{headline()};
  for (std::string& line : details()) parts.push_back(std::move(line));
  return joined(parts, ". ");
}

std::string BarTemplateNoteKind::headline() const {
  return std::visit(
      [](const auto& which) -> std::string {
        using N = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<N, NewMessageOnly>) {
          return "Templates apply to a new message";
        } else if constexpr (std::is_same_v<N, NotInApp>) {
          return copy::bar_template_not_in_app(which.application);
        } else if constexpr (std::is_same_v<N, CouldNotApply>) {
          return "Couldn't lay this out safely, so it's without template";
        } else {
          return "Couldn't replace it safely, so it's copied";
        }
      },
      value);
}

}  // namespace velunor::features::bar
