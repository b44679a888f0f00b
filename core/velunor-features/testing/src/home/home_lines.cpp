#include "velunor/features/testing/home/home_lines.hpp"

#include <string_view>
#include <type_traits>

namespace velunor::features::generated {

namespace {

std::string_view intent_name(HomeIntent intent) {
  switch (intent) {
    case HomeIntent::shown:
      return "shown";
    case HomeIntent::tryAgain:
      return "tryAgain";
    case HomeIntent::signIn:
      return "signIn";
    case HomeIntent::finishSetup:
      return "finishSetup";
    case HomeIntent::manageAccount:
      return "manageAccount";
    case HomeIntent::openSettings:
      return "openSettings";
  }
  return "unknown";
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string control_line(const HomeControl& control) {
  return std::string(control.enabled ? "[x] " : "[ ] ") + control.title + " \u2192 " +
         std::string(intent_name(control.intent)) + " (" + control.id + ")";
}

std::string first_week_text(const HomeFirstWeekLine& line) {
  if (const auto* not_set_up = std::get_if<HomeFirstWeekLine::notSetUp>(&line.value)) return not_set_up->text;
  std::string text;
  for (const auto& segment : std::get<HomeFirstWeekLine::keyed>(line.value).segments) {
    if (segment.kind == protocol::copy::TextSegment::Kind::key) {
      text += "[" + segment.value + "]";
    } else {
      text += segment.value;
    }
  }
  return text;
}

std::string figure_line(const HomeFigure& figure) {
  std::string value = figure.value;
  if (figure.unit) value += " " + *figure.unit;
  return "figure " + value + " | " + figure.label + " | " + quoted(figure.spoken);
}

void body_lines(const HomeBody& body, std::vector<std::string>& lines) {
  std::visit(
      [&](const auto& form) {
        using F = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<F, HomeBody::reading>) {
          lines.push_back("spinner " + quoted(form.label));
        } else if constexpr (std::is_same_v<F, HomeBody::message>) {
          lines.push_back("message " + form.text);
        } else if constexpr (std::is_same_v<F, HomeBody::firstWeek>) {
          lines.push_back("glyph mic velunor");
          lines.push_back("## " + form.heading);
          lines.push_back("body " + first_week_text(form.line));
        } else {
          for (const auto& figure : form.entries) lines.push_back(figure_line(figure));
        }
      },
      body.value);
}

}  // namespace

std::vector<std::string> visible_lines(const HomeState& state) {
  std::vector<std::string> lines;
  lines.push_back("# " + state.heading);
  lines.push_back("date " + state.date);
  if (state.chip) {
    lines.push_back("chip " + state.chip->title + (state.chip->tone == HomeChipTone::connected ? " (ok)" : ""));
  }
  body_lines(state.body, lines);
  if (state.banner) lines.push_back("banner " + state.banner->heading + " | " + state.banner->body);
  if (state.as_of) lines.push_back("note " + *state.as_of);
  if (state.notice) lines.push_back("notice " + *state.notice);
  if (state.refreshing) lines.push_back("spinner " + quoted(*state.refreshing));
  for (const auto& control : state.controls) lines.push_back(control_line(control));
  if (state.banner) lines.push_back(control_line(state.banner->action));
  return lines;
}

}  // namespace velunor::features::generated
