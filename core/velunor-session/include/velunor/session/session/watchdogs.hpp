#pragma once

#include <array>
#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/duration.hpp"
#include "velunor/async/task.hpp"
#include "velunor/session/session/ending.hpp"

// The timers that bound every wait of an attempt on something outside the
// session, and the timing of a hold that may be a tap.
namespace velunor::session {

enum class Watchdog : std::uint8_t { Opening, Acceptance, AudioStart, AudioFlow, Result, Completion, Tap };

inline constexpr std::size_t watchdog_kinds = 7;

// The session's timings.
struct SessionTimings {
  // Handed to the live-session opening as its time-out.
  async::Duration open_budget = async::Duration::from_seconds(2);
  async::Duration opening = async::Duration::from_seconds(10);
  async::Duration acceptance = async::Duration::from_seconds(5);
  async::Duration audio_start = async::Duration::from_seconds(2);
  async::Duration audio_flow = async::Duration::from_seconds(1);
  async::Duration result = async::Duration::from_seconds(4);
  async::Duration completion = async::Duration::from_seconds(2);
  // How much longer the session waits for a service that still holds the
  // live channel open once its acceptance, result or completion is late:
  // a busy computer slows the service's answer, it does not lose it.
  async::Duration late_answer = async::Duration::from_seconds(60);
  // How long a replacement is shown before it is written.
  async::Duration preview = async::Duration::from_millis(1500);

  // The timings of the test configuration: long enough for a slow machine.
  static SessionTimings for_tests();
  // The timing of a watchdog other than `Tap`.
  async::Duration of(Watchdog kind) const noexcept;

  friend bool operator==(const SessionTimings&, const SessionTimings&) = default;
};

// Why audio stalled, for the end record.
enum class StallCause : std::uint8_t { noFrames = 0, stopped = 1, overflow = 2, noCapture = 3 };

// The armed watchdogs of one attempt: at most one timer per kind, each known
// by its generation, so that a timer that fired after it was re-armed or
// disarmed is told apart.
class WatchdogTimers {
 public:
  // Posts the expiry to the loop; a post that fails is ignored.
  using Post = std::function<void(Watchdog kind, std::uint64_t generation)>;

  WatchdogTimers() = default;
  // A moved-from set holds no timers, so its end aborts nothing.
  WatchdogTimers(WatchdogTimers&& other) noexcept : timers_(std::exchange(other.timers_, {})) {}
  WatchdogTimers& operator=(WatchdogTimers&& other) noexcept {
    if (this != &other) {
      abort_all();
      timers_ = std::exchange(other.timers_, {});
    }
    return *this;
  }
  ~WatchdogTimers() { abort_all(); }

  // Starts a timer that posts after `duration` from now on the clock,
  // replacing and aborting the kind's earlier one.
  void arm(Watchdog kind, std::uint64_t generation, async::Duration duration,
           const boost::asio::any_io_executor& executor, std::shared_ptr<const async::ClientClock> clock, Post post);
  void disarm(Watchdog kind);
  // Whether the expiry is the kind's current timer; if so the timer is
  // removed.
  bool expire(Watchdog kind, std::uint64_t generation);
  void abort_all();
  // How many are armed.
  std::uint32_t armed() const noexcept;
  bool is_armed(Watchdog kind) const noexcept;

 private:
  struct Timer {
    async::JoinHandle<void> task;
    std::uint64_t generation = 0;
  };
  std::array<std::optional<Timer>, watchdog_kinds> timers_;
};

namespace watchdogs {

// Whether the kind waits on an answer of the service over the live channel
// (its acceptance, its result, its completion): one that is late on a
// channel still open is waited for the longer wait of a late answer first.
bool awaits_the_service(Watchdog kind) noexcept;

// The end of an attempt whose opening, acceptance, result or completion
// timed out; none for the other kinds. An answer of the service that did
// not come while the live channel is still open is the service's silence,
// not a lost connection: the channel is cancelled and the service named.
std::optional<Ending> timed_out(Watchdog kind, bool channel_open);

// What a check of the audio finds: a stall that ends the attempt, or whether
// the flow watchdog is armed again.
struct AudioCheck {
  std::optional<StallCause> stall;
  bool rearm = false;
  friend bool operator==(const AudioCheck&, const AudioCheck&) = default;
};

// When the audio-start watchdog fires. `accepted_frames` is the capture's
// answer whether it accepted any frame (none: no answer).
AudioCheck audio_start(bool has_uplink, bool has_start_report, std::optional<bool> accepted_frames);
// When the audio-flow watchdog fires, with the audio bytes produced now and
// at the previous check.
AudioCheck audio_flow(bool key_held, bool capture_ended, std::uint64_t produced, std::uint64_t produced_seen);

// The end of an attempt whose audio stalled.
Ending stalled();

// How long the tap window of a hold still runs: 300 ms from key-down.
async::Duration tap_window(async::Duration key_down, async::Duration now) noexcept;
// A release within 300 ms of key-down is a tap (a release read before the
// key-down counts as within).
bool is_tap(async::Duration key_down, async::Duration key_up) noexcept;
// A held template offered at most 8 s before key-down (or after it) may be
// switched by a tap.
bool within_tap_reach(async::Duration offered, async::Duration key_down) noexcept;

}  // namespace watchdogs

}  // namespace velunor::session
