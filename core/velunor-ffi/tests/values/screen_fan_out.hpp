#pragma once

// The core's fan-out as the screen tests stand it in: whatever screen holds
// the session's slot hears what the session tells, before the recording
// observer does, so once a test has seen an event the screen has it queued.

#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "session_harness.hpp"
#include "velunor/ffi/events/session_events.hpp"
#include "velunor/ffi/screens/bar/bar_slot.hpp"
#include "velunor/session/ports/observer.hpp"

namespace velunor::ffi::screens::screen_fan_out {

// The core's own screen taps, with nothing else of the core's fan-out: levels
// are the bar's alone; every screen hears the rest.
class ScreenFanOut final : public session::ports::SessionObserver {
 public:
  ScreenFanOut(std::weak_ptr<BarSlot> slot, std::shared_ptr<session::ports::SessionObserver> next)
      : slot_(std::move(slot)), next_(std::move(next)) {}
  std::string debug() const override { return "ScreenFanOut"; }
  void notify(session::ports::SessionEvent event) override {
    if (auto slot = slot_.lock()) (void)events::ScreenTaps{nullptr, std::move(slot), std::nullopt}.tell_bar(event);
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
