#include "velunor/features/home/state.hpp"

#include <type_traits>
#include <utility>
#include <vector>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/service/status_sentence.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::home::state {

namespace {

namespace copy = protocol::copy;
using generated::HomeBody;
using generated::HomeControl;
using generated::HomeFigure;

constexpr const char* reading_label = "Reading this month's numbers";

HomeControl control(HomeIntent intent) {
  const auto [id, title] = [intent]() -> std::pair<std::string, std::string> {
    switch (intent) {
      case HomeIntent::tryAgain:
        return {"home.tryAgain", "Try again"};
      case HomeIntent::signIn:
        return {"home.signIn", "Sign in"};
      case HomeIntent::finishSetup:
        return {"home.finishSetup", "Finish setting up Velunor"};
      case HomeIntent::manageAccount:
        return {"home.manageAccount", "Manage account"};
      case HomeIntent::openSettings:
        return {"home.openSettings", copy::home_phone_open_settings()};
      case HomeIntent::shown:
        break;
    }
    return {"home.shown", ""};
  }();
  return HomeControl{id, title, {generated::ControlRole::secondary{}}, intent, true, false};
}

HomeFigure figure(const std::optional<std::int64_t>& count, std::optional<std::string> unit, std::string label,
                  ports::Formatter& formatter) {
  if (!count) return HomeFigure{"\u2014", std::nullopt, label, copy::home_not_counted_label(label)};
  auto value = formatter.integer(*count);
  auto spoken = unit ? copy::home_figure_with_unit(value, *unit, label) : copy::home_figure(value, label);
  return HomeFigure{std::move(value), std::move(unit), std::move(label), std::move(spoken)};
}

generated::HomeFirstWeekLine first_week_line(const HomeShown::FirstWeek& first, bool phone) {
  using Line = generated::HomeFirstWeekLine;
  if (phone) return Line{Line::keyed{{copy::TextSegment::text(copy::home_phone_first_week_body())}}};
  if (first.hold_key) {
    // Where the desktop lets no key be heard, the stored key is promised
    // nothing: the line says why there is nothing to hold, and what to do.
    if (!context::talk_keys_heard()) {
      return Line{Line::keyed{{copy::TextSegment::text(copy::no_talk_key_here_with_remedy())}}};
    }
    return Line{Line::keyed{copy::home_first_week_body_segments(context::name(*first.hold_key))}};
  }
  return Line{Line::notSetUp{"Velunor isn't set up yet"}};
}

}  // namespace

std::optional<std::string> sentence(ServiceStatus status, bool phone) {
  return features::service::status_sentence(status, phone, {"this month's numbers"});
}

generated::HomeState of(const HomeModel& model, const HomeFacts& facts, ports::Formatter& formatter) {
  const auto& shown = model.shown();
  const auto status = shown.status();
  const bool waiting = std::holds_alternative<HomeShown::Waiting>(shown.value);
  const auto said = sentence(status, facts.phone);

  generated::HomeState state;
  state.heading = "Home";
  state.date = formatter.date(model.now(), ports::DateStyle::weekdayDayMonth);
  if (status == ServiceStatus::ready) {
    state.chip = generated::HomeChip{generated::HomeChipTone::connected, "Connected"};
  } else if (status == ServiceStatus::unreachable) {
    state.chip = generated::HomeChip{generated::HomeChipTone::offline, "Offline"};
  }

  std::optional<std::int64_t> as_of;
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, HomeShown::Waiting>) {
          state.body = said ? HomeBody{HomeBody::message{*said}} : HomeBody{HomeBody::reading{reading_label}};
        } else if constexpr (std::is_same_v<S, HomeShown::Unavailable>) {
          state.body = HomeBody{HomeBody::message{"Usage isn't available right now."}};
        } else if constexpr (std::is_same_v<S, HomeShown::FirstWeek>) {
          state.body = HomeBody{HomeBody::firstWeek{"Nothing dictated yet", first_week_line(s, facts.phone)}};
          as_of = s.as_of;
        } else {
          state.body = HomeBody{HomeBody::figures{{
              figure(s.counts.words, std::nullopt, "words this month", formatter),
              figure(s.counts.dictation_minutes, "min", "dictating this month", formatter),
              figure(s.counts.words_per_minute, std::nullopt, "words a minute", formatter),
          }}};
          as_of = s.as_of;
        }
      },
      shown.value);
  if (as_of) state.as_of = copy::home_as_of(formatter.date(*as_of, ports::DateStyle::dayMonthAbbreviatedTime));
  if (!waiting) {
    state.notice = said;
    if (status == ServiceStatus::checking) state.refreshing = reading_label;
  }
  if (const auto offered = model.offered(facts)) state.controls.push_back(control(*offered));
  if (state.notice) {
    state.announcement = state.notice;
  } else if (const auto* message = std::get_if<HomeBody::message>(&state.body.value)) {
    state.announcement = message->text;
  }
  if (facts.phone && model.full_access_off()) {
    auto action = control(HomeIntent::openSettings);
    action.role = {generated::ControlRole::primary{}};
    state.banner = generated::HomeBanner{copy::home_phone_full_access_off_heading(),
                                         copy::home_phone_full_access_off_body(), std::move(action)};
  }
  return state;
}

}  // namespace velunor::features::home::state
