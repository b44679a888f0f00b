#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "velunor/async/duration.hpp"

namespace velunor::client::upload_queue {

// An armed wake-up: its generation, the monotonic instant it is due and how
// far that was from the moment it was armed.
struct Wake {
  std::uint64_t generation = 0;
  async::Duration at;
  async::Duration delay;

  friend bool operator==(const Wake&, const Wake&) = default;
};

// What a state step leaves for the queue task: the wake-up to keep armed and
// whether a delivery should start.
struct Effects {
  std::optional<Wake> wake;
  bool deliver = false;

  friend bool operator==(const Effects&, const Effects&) = default;
};

std::ostream& operator<<(std::ostream& out, const Effects& effects);

// The scheduling state a queue's state machine keeps: the armed wake-up,
// whether a delivery owns the queue and whether one was asked for.
struct WakePlan {
  std::optional<Wake> wake;
  std::uint64_t wake_counter = 0;
  bool sending = false;
  bool deliver_requested = false;

  // Plans for the earliest allowed start `at` seen at `now`: a start that is
  // due asks for a delivery; otherwise an armed wake-up is only ever replaced
  // by an earlier one.
  void plan(async::Duration at, async::Duration now) {
    if (at <= now) {
      wake.reset();
      sending = true;
      deliver_requested = true;
      return;
    }
    if (wake && wake->at <= at) return;
    ++wake_counter;
    wake = Wake{wake_counter, at, at.saturating_sub(now)};
  }

  // A timer fired: true, with the wake-up cleared, when it was the one armed;
  // the owner then plans again.
  bool fired(std::uint64_t generation) {
    if (!wake || wake->generation != generation) return false;
    wake.reset();
    return true;
  }

  Effects effects() const { return Effects{wake, deliver_requested}; }
};

}  // namespace velunor::client::upload_queue
