#pragma once

// The core's fan-out as the screen tests stand it in: whatever screen holds
// the session's slot hears what the session tells, before the recording
// observer does, so once a test has seen an event the screen has it queued.

#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "session_harness.hpp"
#include "velunor/ffi/screens/bar/bar_slot.hpp"
#include "velunor/session/ports/observer.hpp"

namespace velunor::ffi::screens::screen_fan_out {

// Levels are the bar's alone; every screen hears the rest.
class ScreenFanOut final : public session::ports::SessionObserver {
 public:
  ScreenFanOut(std::weak_ptr<BarSlot> slot, std::shared_ptr<session::ports::SessionObserver> next)
      : slot_(std::move(slot)), next_(std::move(next)) {}
  std::string debug() const override { return "ScreenFanOut"; }
  void notify(session::ports::SessionEvent event) override {
    if (const auto slot = slot_.lock()) {
      if (const auto link = slot->link()) {
        if (auto input = screen_input(event)) {
          std::visit([&](const auto& screen) { screen.link.send(std::move(*input)); }, link->value);
        }
        const auto* level = std::get_if<session::ports::SessionEvent::Level>(&event.value);
        const auto* bar = std::get_if<SessionScreenLink::Bar>(&link->value);
        if (level != nullptr && bar != nullptr) bar->link.level(level->level);
      }
    }
    next_->notify(std::move(event));
  }

  // A harness whose session tells the screen in `slot` first.
  static session::testing::SessionHarness::Options options(const std::shared_ptr<BarSlot>& slot) {
    session::testing::SessionHarness::Options made;
    made.observer = [weak = std::weak_ptr<BarSlot>(slot)](std::shared_ptr<session::ports::SessionObserver> next) {
      return std::make_shared<ScreenFanOut>(weak, std::move(next));
    };
    return made;
  }

 private:
  static std::optional<features::bar::BarInput> screen_input(const session::ports::SessionEvent& event) {
    using features::bar::BarInput;
    using session::ports::SessionEvent;
    return std::visit(
        [](const auto& e) -> std::optional<BarInput> {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, SessionEvent::Phase>) {
            return BarInput{BarInput::Phase{e.phase}};
          } else if constexpr (std::is_same_v<E, SessionEvent::Started>) {
            return BarInput{BarInput::Started{e.attempt, e.start}};
          } else if constexpr (std::is_same_v<E, SessionEvent::Summary>) {
            return BarInput{BarInput::Summary{e.attempt, e.summary}};
          } else if constexpr (std::is_same_v<E, SessionEvent::Recovery>) {
            return BarInput{BarInput::Recovery{e.can_copy}};
          } else if constexpr (std::is_same_v<E, SessionEvent::HoldConfirmed>) {
            return BarInput{BarInput::HoldConfirmed{e.attempt}};
          } else if constexpr (std::is_same_v<E, SessionEvent::AttemptEnd>) {
            return BarInput{BarInput::Ended{e.end}};
          } else if constexpr (std::is_same_v<E, SessionEvent::Template> ||
                               std::is_same_v<E, SessionEvent::TemplateLearning>) {
            return BarInput{BarInput::TemplateChanged{}};
          } else {
            return std::nullopt;
          }
        },
        event.value);
  }

  std::weak_ptr<BarSlot> slot_;
  std::shared_ptr<session::ports::SessionObserver> next_;
};

// Counts `done` down once every input sent to the screen behind `link` has
// been taken.
inline boost::asio::awaitable<void> drain_into(SessionScreenLink link, std::shared_ptr<std::latch> done) {
  co_await link.drained();
  done->count_down();
}

}  // namespace velunor::ffi::screens::screen_fan_out
