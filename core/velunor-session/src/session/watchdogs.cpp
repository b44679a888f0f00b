#include "velunor/session/session/watchdogs.hpp"

#include <limits>

namespace velunor::session {

namespace {

constexpr std::size_t index(Watchdog kind) noexcept { return static_cast<std::size_t>(kind); }

constexpr async::Duration tap_limit = async::Duration::from_millis(300);
constexpr async::Duration tap_reach = async::Duration::from_seconds(8);

boost::asio::awaitable<void> run_timer(std::shared_ptr<const async::ClientClock> clock, async::Duration armed_at,
                                       async::Duration duration, Watchdog kind, std::uint64_t generation,
                                       WatchdogTimers::Post post) {
  const async::Duration elapsed = clock->now().saturating_sub(armed_at);
  const async::Duration remaining = duration.saturating_sub(elapsed);
  co_await clock->sleep(remaining);
  post(kind, generation);
}

}  // namespace

SessionTimings SessionTimings::for_tests() {
  SessionTimings timings;
  timings.open_budget = async::Duration::from_seconds(30);
  timings.opening = async::Duration::from_seconds(60);
  timings.acceptance = async::Duration::from_seconds(60);
  timings.audio_flow = async::Duration::from_seconds(600);
  timings.result = async::Duration::from_seconds(30);
  timings.late_answer = async::Duration::from_seconds(120);
  return timings;
}

async::Duration SessionTimings::of(Watchdog kind) const noexcept {
  switch (kind) {
    case Watchdog::Opening:
      return opening;
    case Watchdog::Acceptance:
      return acceptance;
    case Watchdog::AudioStart:
      return audio_start;
    case Watchdog::AudioFlow:
      return audio_flow;
    case Watchdog::Result:
      return result;
    case Watchdog::Completion:
      return completion;
    case Watchdog::Tap:
      break;
  }
  return tap_limit;
}

void WatchdogTimers::arm(Watchdog kind, std::uint64_t generation, async::Duration duration,
                         const boost::asio::any_io_executor& executor, std::shared_ptr<const async::ClientClock> clock,
                         Post post) {
  const async::Duration armed_at = clock->now();
  auto task =
      async::spawn(executor, run_timer(std::move(clock), armed_at, duration, kind, generation, std::move(post)));
  auto& slot = timers_[index(kind)];
  if (slot) slot->task.abort();
  slot.emplace(Timer{std::move(task), generation});
}

void WatchdogTimers::disarm(Watchdog kind) {
  auto& slot = timers_[index(kind)];
  if (slot) slot->task.abort();
  slot.reset();
}

bool WatchdogTimers::expire(Watchdog kind, std::uint64_t generation) {
  auto& slot = timers_[index(kind)];
  if (!slot || slot->generation != generation) return false;
  slot.reset();
  return true;
}

void WatchdogTimers::abort_all() {
  for (auto& slot : timers_) {
    if (slot) slot->task.abort();
    slot.reset();
  }
}

std::uint32_t WatchdogTimers::armed() const noexcept {
  std::uint32_t count = 0;
  for (const auto& slot : timers_) count += slot ? 1 : 0;
  return count;
}

bool WatchdogTimers::is_armed(Watchdog kind) const noexcept { return timers_[index(kind)].has_value(); }

namespace watchdogs {

bool awaits_the_service(Watchdog kind) noexcept {
  return kind == Watchdog::Acceptance || kind == Watchdog::Result || kind == Watchdog::Completion;
}

std::optional<Ending> timed_out(Watchdog kind, bool channel_open) {
  if (channel_open && awaits_the_service(kind)) {
    return Ending{DictationTerminal{DictationFailure{DictationServiceRefusal{
                      DictationServiceRefusal::Session{protocol::generated::SessionFailureCode::ProviderFailed}}}},
                  LiveDisposal::Cancel, audio::uplink::UplinkCancel::SessionEnded};
  }
  switch (kind) {
    case Watchdog::Opening:
    case Watchdog::Acceptance:
    case Watchdog::Result:
      return Ending{DictationTerminal{DictationFailure{DictationFailure::Offline{}}}, LiveDisposal::Abort,
                    audio::uplink::UplinkCancel::Disconnected};
    case Watchdog::Completion:
      return Ending{DictationTerminal{DictationFailure{DictationFailure::Offline{}}}, LiveDisposal::Abort,
                    audio::uplink::UplinkCancel::SessionEnded};
    default:
      return std::nullopt;
  }
}

AudioCheck audio_start(bool has_uplink, bool has_start_report, std::optional<bool> accepted_frames) {
  if (!has_uplink) return {StallCause::noCapture, false};
  if (has_start_report) return {std::nullopt, true};
  if (!accepted_frames) return {StallCause::noCapture, false};
  return {*accepted_frames ? StallCause::stopped : StallCause::noFrames, false};
}

AudioCheck audio_flow(bool key_held, bool capture_ended, std::uint64_t produced, std::uint64_t produced_seen) {
  if (!key_held || capture_ended) return {};
  if (produced > produced_seen) return {std::nullopt, true};
  return {StallCause::stopped, false};
}

Ending stalled() {
  return Ending{DictationTerminal{DictationFailure{DictationMicrophoneFailure{DictationMicrophoneFailure::Stalled{}}}},
                LiveDisposal::Cancel, audio::uplink::UplinkCancel::User};
}

async::Duration tap_window(async::Duration key_down, async::Duration now) noexcept {
  return tap_limit.saturating_sub(now.saturating_sub(key_down));
}

bool is_tap(async::Duration key_down, async::Duration key_up) noexcept {
  return key_up.saturating_sub(key_down) < tap_limit;
}

bool within_tap_reach(async::Duration offered, async::Duration key_down) noexcept {
  return key_down.saturating_sub(offered) <= tap_reach;
}

}  // namespace watchdogs

}  // namespace velunor::session
