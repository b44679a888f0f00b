#include "velunor/session/reliability/recorder.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/async/client_clock.hpp"
#include "velunor/client/dictation_traces/queue.hpp"
#include "velunor/client/reliability/in_flight_marker.hpp"
#include "velunor/client/reliability/queue.hpp"
#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/session/reliability/trace_builder.hpp"

namespace velunor::session::reliability {

namespace generated = protocol::generated;
namespace rq = client::reliability::queue;
namespace tq = client::dictation_traces::queue;
using client::reliability::format::ReliabilityQueueFormat;
using client::reliability::in_flight::ReliabilityInFlightMarker;
using protocol::runtime::NativeText;
using rq::ReliabilityQueueCommand;
using rq::ReliabilityStamp;

namespace {

constexpr std::size_t kHeldEvents = 8;
constexpr std::size_t kTraceIds = 64;
constexpr unsigned kHotkeyEvents = 20;
constexpr std::int64_t kMarkerMaxAgeSeconds = 604800;
constexpr std::int64_t kMarkerMaxAheadSeconds = 300;

// What an attempt's dictation trace is built from, once its event is built.
struct TraceInput {
  DictationAttemptEnd end;
  std::string trace_id;
  std::optional<ExecutionTraceRecord> execution;
  std::optional<std::string> action_id;
};

// A trace command handed over as it is, or a trace to build at hand-over.
struct BuildTrace {
  ReliabilityStamp stamp;
  TraceInput input;
};
using TraceEffect = std::variant<tq::DictationTraceCommand, BuildTrace>;

// What one operation hands to the queues once its locks are released.
struct Batch {
  std::vector<ReliabilityQueueCommand> commands;
  std::vector<TraceEffect> traces;
};

struct HeldEvent {
  generated::ReliabilityEvent event;
  bool practice = false;
  std::optional<TraceInput> trace;
};

enum class ScopeKind : std::uint8_t { unknown, none, device };

std::int64_t floor_seconds(std::int64_t milliseconds) noexcept {
  return milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
}

std::string event_id_of(const generated::ReliabilityEvent& event) {
  return std::visit([](const auto& value) { return value.event_id().text(); }, event.value());
}

}  // namespace

struct ReliabilityRecorder::Inner : std::enable_shared_from_this<Inner> {
  struct State {
    explicit State(ReliabilityAttemptJoiner joiner) : joiner(std::move(joiner)) {}

    ReliabilityAttemptJoiner joiner;
    std::deque<HeldEvent> held;
    std::deque<std::pair<DictationAttemptId, std::string>> trace_ids;
    std::optional<ReliabilityInFlightMarker> marker;
    std::optional<std::string> held_hotkey_event_id;
    std::optional<ReliabilityStamp> hotkey_stamp;
    std::optional<std::pair<DictationAttemptId, generated::ReliabilityInstant>> attempt_start;
    ScopeKind scope = ScopeKind::unknown;
    std::string device;
    std::uint64_t generation = 0;
    unsigned hotkey_events = 0;
    std::optional<HotkeyStatusRecord> held_hotkey;
    bool marker_recovery_asked = false;

    std::optional<ReliabilityStamp> stamp() const {
      if (scope != ScopeKind::device) return std::nullopt;
      return ReliabilityStamp{device, generation};
    }
  };

  struct TraceSlot {
    std::shared_ptr<tq::DictationTraceSubmitting> submitter;
    std::shared_ptr<const async::ClientClock> clock;
  };

  Inner(ReliabilityClientFacts facts, std::shared_ptr<rq::ReliabilityQueueSubmitting> queue, Check enabled,
        Check privacy_seen, std::shared_ptr<const async::WallClock> wall_clock, ReliabilityEventIdSource ids,
        std::size_t pending_limit)
      : facts(facts),
        enabled_check(std::move(enabled)),
        privacy_check(std::move(privacy_seen)),
        wall_clock(wall_clock),
        ids(ids),
        queue(std::move(queue)),
        state(ReliabilityAttemptJoiner(std::move(facts), std::move(wall_clock), std::move(ids), pending_limit)) {}

  const ReliabilityClientFacts facts;
  const Check enabled_check;
  const Check privacy_check;
  const std::shared_ptr<const async::WallClock> wall_clock;
  const ReliabilityEventIdSource ids;
  const std::shared_ptr<rq::ReliabilityQueueSubmitting> queue;

  // The shell's last answers; asked again only outside every lock.
  std::atomic<bool> enabled_cache{false};
  std::atomic<bool> privacy_cache{false};

  mutable std::mutex state_mutex;
  State state;
  mutable std::mutex trace_mutex;
  std::optional<TraceSlot> traces;

  bool enabled() const noexcept { return enabled_cache.load(std::memory_order_acquire); }
  bool privacy_seen() const noexcept { return privacy_cache.load(std::memory_order_acquire); }

  // Asks the shell; never under a lock.
  void refresh() {
    enabled_cache.store(enabled_check ? enabled_check() : false, std::memory_order_release);
    privacy_cache.store(privacy_check ? privacy_check() : false, std::memory_order_release);
  }

  bool has_traces() const {
    std::lock_guard lock(trace_mutex);
    return traces.has_value();
  }

  std::optional<generated::ReliabilityUuid> fresh_id() const { return ids ? ids() : std::nullopt; }

  // --- steps under the state lock ---

  void hand(Batch& batch, generated::ReliabilityEvent event, bool practice, bool clears_marker) {
    const auto stamp = state.stamp();
    if (!stamp) return;
    batch.commands.emplace_back(ReliabilityQueueCommand::Enqueue{
        .event = std::move(event),
        .held = practice && !privacy_seen(),
        .stamp = *stamp,
        .clears_marker = clears_marker,
    });
  }

  void clear_marker(Batch& batch, DictationAttemptId attempt, const std::optional<std::string>& event_id) {
    if (state.attempt_start && state.attempt_start->first == attempt) state.attempt_start.reset();
    if (!state.marker || (event_id && state.marker->event_id.text() != *event_id)) return;
    state.marker.reset();
    batch.commands.emplace_back(ReliabilityQueueCommand::Marker{.marker = std::nullopt, .stamp = state.stamp()});
  }

  void hold(HeldEvent event) {
    state.held.push_back(std::move(event));
    while (state.held.size() > kHeldEvents) state.held.pop_front();
  }

  void build_trace_if_allowed(Batch& batch, std::optional<TraceInput> input, bool practice) {
    if (!input || (practice && !privacy_seen())) return;
    batch.traces.emplace_back(BuildTrace{*state.stamp(), std::move(*input)});
  }

  void built(Batch& batch, ReliabilityJoinResult result) {
    const DictationAttemptId attempt = result.end.attempt;
    const bool practice = result.event.surface() == generated::ReliabilitySurface::practice;
    const std::string event_id = result.event.event_id().text();

    std::optional<std::string> trace_id;
    const auto named = std::ranges::find(state.trace_ids, attempt, &decltype(state.trace_ids)::value_type::first);
    if (named != state.trace_ids.end()) {
      trace_id = std::move(named->second);
      state.trace_ids.erase(named);
    } else if (has_traces()) {
      if (auto fresh = fresh_id()) trace_id = fresh->text();
    }
    if (state.attempt_start && state.attempt_start->first == attempt) state.attempt_start.reset();
    if (result.end.suppression_level != 0) {
      clear_marker(batch, attempt, event_id);
      return;
    }
    std::optional<TraceInput> trace;
    if (trace_id && has_traces()) {
      trace = TraceInput{std::move(result.end), std::move(*trace_id), std::move(result.trace),
                         std::move(result.trace_action_id)};
    }
    generated::ReliabilityEvent event(std::move(result.event));
    switch (state.scope) {
      case ScopeKind::unknown:
        hold(HeldEvent{std::move(event), practice, std::move(trace)});
        return;
      case ScopeKind::none:
        clear_marker(batch, attempt, event_id);
        return;
      case ScopeKind::device:
        break;
    }
    build_trace_if_allowed(batch, std::move(trace), practice);
    const bool clears_marker = state.marker && state.marker->event_id.text() == event_id;
    if (clears_marker) state.marker.reset();
    hand(batch, std::move(event), practice, clears_marker);
  }

  std::optional<generated::ReliabilityHotkeyStatusEvent> hotkey_event(const HotkeyStatusRecord& status) const {
    auto id = fresh_id();
    auto recorded_at = ReliabilityQueueFormat::instant(wall_clock->epoch_milliseconds());
    if (!id || !recorded_at) return std::nullopt;
    auto event = generated::ReliabilityHotkeyStatusEvent::make(
        1, std::move(*id), std::move(*recorded_at), facts.client_version, facts.client_build, facts.channel,
        facts.os_major, status.status, status.key, status.conflict, status.failure, status.disruption,
        status.recovered);
    if (!event) return std::nullopt;
    return std::move(*event);
  }

  void hand_held_hotkey(Batch& batch) {
    const auto stamp = state.stamp();
    if (!state.held_hotkey || !stamp || state.hotkey_stamp == stamp || !enabled()) return;
    state.hotkey_stamp = stamp;
    auto event = hotkey_event(*state.held_hotkey);
    if (!event || state.hotkey_events >= kHotkeyEvents) return;
    ++state.hotkey_events;
    batch.commands.emplace_back(
        ReliabilityQueueCommand::Enqueue{.event = generated::ReliabilityEvent(std::move(*event)),
                                         .held = false,
                                         .stamp = *stamp,
                                         .clears_marker = false});
  }

  void privacy_seen_changed_locked(Batch& batch) {
    if (privacy_seen() && enabled() && state.scope == ScopeKind::device) {
      batch.commands.emplace_back(ReliabilityQueueCommand::ReleasePractice{state.generation});
    }
  }

  void orphan_attempt_in_flight() {
    if (!state.attempt_start) return;
    state.joiner.orphan(state.attempt_start->first);
    state.attempt_start.reset();
  }

  void push_clear(Batch& batch, rq::ReliabilityQueueClear why) {
    batch.commands.emplace_back(ReliabilityQueueCommand::Clear{state.generation, why});
    batch.traces.emplace_back(tq::DictationTraceCommand(tq::DictationTraceCommand::Clear{state.generation, why}));
  }

  void drop_recovered_locked(Batch& batch, const ReliabilityInFlightMarker& marker, bool stale) {
    batch.commands.emplace_back(ReliabilityQueueCommand::DropMarker{marker.event_id.text(), state.generation, stale});
  }

  // --- outside the locks ---

  void flush(Batch batch) {
    for (auto& command : batch.commands) queue->submit(std::move(command));
    if (batch.traces.empty()) return;
    std::optional<TraceSlot> slot;
    {
      std::lock_guard lock(trace_mutex);
      slot = traces;
    }
    if (!slot) return;
    for (auto& effect : batch.traces) {
      if (auto* command = std::get_if<tq::DictationTraceCommand>(&effect)) {
        slot->submitter->submit(std::move(*command));
        continue;
      }
      auto& build = std::get<BuildTrace>(effect);
      if (auto trace = build_trace(build.input, *slot->clock)) {
        slot->submitter->submit(tq::DictationTraceCommand::Enqueue{std::move(*trace), std::move(build.stamp)});
      }
    }
  }

  std::optional<generated::DictationTrace> build_trace(const TraceInput& input,
                                                       const async::ClientClock& trace_clock) const {
    const DictationAttemptEnd& end = input.end;
    std::int64_t anchor = 0;
    if (end.trace_timing.anchor_ms) {
      anchor = *end.trace_timing.anchor_ms;
    } else {
      anchor = wall_clock->epoch_milliseconds();
      const auto key_down = end.latency.at(LatencyMark::keyDown);
      const auto now = trace_clock.now();
      if (key_down && *key_down <= now) {
        const std::int64_t elapsed = whole_millis(now.saturating_sub(*key_down));
        if (__builtin_sub_overflow(anchor, elapsed, &anchor)) anchor = std::numeric_limits<std::int64_t>::min();
      }
    }
    std::optional<async::Duration> action_at;
    if (input.action_id) {
      const auto& actions = end.trace_timing.actions;
      const auto found =
          std::ranges::find_if(actions, [&](const auto& action) { return action.first.text() == *input.action_id; });
      if (found != actions.end()) action_at = found->second;
    }
    std::optional<std::string> session_id;
    if (end.session_id) session_id = end.session_id->text();
    return traces::build_trace(traces::DictationTraceInput{
        .attempt_id = input.trace_id,
        .session_id = std::move(session_id),
        .anchor_at = anchor,
        .latency = end.latency,
        .execution = input.execution ? &*input.execution : nullptr,
        .action_at = action_at,
        .facts = facts,
    });
  }

  // The stored marker of an attempt that never finished, answered once by
  // the queue.
  void recovered(std::optional<ReliabilityInFlightMarker> marker, std::uint64_t generation, bool was_enabled) {
    if (!marker) return;
    Batch batch;
    {
      std::lock_guard lock(state_mutex);
      recovered_locked(batch, *marker, generation, was_enabled);
    }
    flush(std::move(batch));
  }

  void recovered_locked(Batch& batch, const ReliabilityInFlightMarker& marker, std::uint64_t generation,
                        bool was_enabled) {
    // The queue answers with the marker it holds when the question reaches
    // it: an attempt begun since launch may already have put its own there.
    // That one is still running, not left over, and its end clears it.
    if (state.marker && state.marker->event_id == marker.event_id) return;
    if (!was_enabled || state.scope != ScopeKind::device || !enabled() || state.generation != generation) {
      drop_recovered_locked(batch, marker, false);
      return;
    }
    const std::int64_t now = floor_seconds(wall_clock->epoch_milliseconds());
    const auto started = ReliabilityQueueFormat::date(marker.started_at);
    if (!started || now - *started > kMarkerMaxAgeSeconds || *started - now > kMarkerMaxAheadSeconds) {
      drop_recovered_locked(batch, marker, true);
      return;
    }
    std::optional<NativeText> session_id;
    if (marker.session_id) session_id = marker.session_id->value();
    auto event = generated::ReliabilityAttemptRecoveredEvent::make(
        1, marker.event_id, marker.started_at, marker.client_version, marker.client_build, marker.channel,
        marker.os_major, marker.surface, std::move(session_id), marker.stage_reached,
        generated::ReliabilityOutcomeClass::unknown, generated::ReliabilityReason::interruptionRecoveredAtLaunch,
        generated::ReliabilityMutation::possible);
    if (!event) {
      drop_recovered_locked(batch, marker, false);
      return;
    }
    hand(batch, generated::ReliabilityEvent(std::move(*event)),
         marker.surface == generated::ReliabilitySurface::practice, true);
  }
};

ReliabilityRecorder ReliabilityRecorder::make(ReliabilityClientFacts facts,
                                              std::shared_ptr<rq::ReliabilityQueueSubmitting> queue, Check enabled,
                                              Check privacy_seen, std::shared_ptr<const async::WallClock> wall_clock) {
  return with(std::move(facts), std::move(queue), std::move(enabled), std::move(privacy_seen), std::move(wall_clock),
              &ReliabilityQueueFormat::new_event_id, kPendingLimit);
}

ReliabilityRecorder ReliabilityRecorder::with(ReliabilityClientFacts facts,
                                              std::shared_ptr<rq::ReliabilityQueueSubmitting> queue, Check enabled,
                                              Check privacy_seen, std::shared_ptr<const async::WallClock> wall_clock,
                                              ReliabilityEventIdSource ids, std::size_t pending_limit) {
  auto inner = std::make_shared<Inner>(std::move(facts), std::move(queue), std::move(enabled), std::move(privacy_seen),
                                       std::move(wall_clock), std::move(ids), pending_limit);
  inner->refresh();
  return ReliabilityRecorder(std::move(inner));
}

void ReliabilityRecorder::set_traces(std::shared_ptr<tq::DictationTraceSubmitting> traces,
                                     std::shared_ptr<const async::ClientClock> trace_clock) {
  std::optional<Inner::TraceSlot> previous;
  {
    std::lock_guard lock(inner_->trace_mutex);
    previous = std::exchange(inner_->traces, Inner::TraceSlot{std::move(traces), std::move(trace_clock)});
  }
}

void ReliabilityRecorder::set_execution_observed(bool observed) {
  std::lock_guard lock(inner_->state_mutex);
  inner_->state.joiner.set_execution_observed(observed);
}

void ReliabilityRecorder::progressed(const DictationAttemptProgress& progress) {
  Inner& in = *inner_;
  if (!in.enabled()) return;
  const bool traced = in.has_traces();
  Batch batch;
  {
    std::lock_guard lock(in.state_mutex);
    auto& state = in.state;
    if (traced && std::ranges::find(state.trace_ids, progress.attempt, &decltype(state.trace_ids)::value_type::first) ==
                      state.trace_ids.end()) {
      if (auto id = in.fresh_id()) {
        state.trace_ids.emplace_back(progress.attempt, id->text());
        while (state.trace_ids.size() > kTraceIds) state.trace_ids.pop_front();
      }
    }
    const auto stamp = state.stamp();
    if (!stamp) return;
    if (!state.attempt_start || state.attempt_start->first != progress.attempt) {
      auto instant = ReliabilityQueueFormat::instant(in.wall_clock->epoch_milliseconds());
      if (!instant) return;
      state.attempt_start.emplace(progress.attempt, std::move(*instant));
    }
    auto event_id = state.joiner.event_id(progress.attempt);
    if (!event_id) return;
    std::optional<generated::ReliabilityUuid> session_id;
    if (progress.session_id) session_id = client::reliability::in_flight::uuid(progress.session_id->text());
    ReliabilityInFlightMarker marker{
        .event_id = std::move(*event_id),
        .surface =
            progress.practice ? generated::ReliabilitySurface::practice : generated::ReliabilitySurface::production,
        .stage_reached = progress.stage,
        .session_id = std::move(session_id),
        .started_at = state.attempt_start->second,
        .client_version = in.facts.client_version,
        .client_build = in.facts.client_build,
        .channel = in.facts.channel,
        .os_major = in.facts.os_major,
    };
    if (state.marker == marker) return;
    state.marker = marker;
    batch.commands.emplace_back(ReliabilityQueueCommand::Marker{std::move(marker), stamp});
  }
  in.flush(std::move(batch));
}

void ReliabilityRecorder::observed(ExecutionObservation observation) {
  Inner& in = *inner_;
  if (!in.enabled()) return;
  Batch batch;
  {
    std::lock_guard lock(in.state_mutex);
    if (auto result = in.state.joiner.observed(std::move(observation))) in.built(batch, std::move(*result));
  }
  in.flush(std::move(batch));
}

void ReliabilityRecorder::ended(DictationAttemptEnd end, ReliabilityWarningReport warning) {
  Inner& in = *inner_;
  Batch batch;
  {
    std::lock_guard lock(in.state_mutex);
    if (!in.enabled()) {
      in.clear_marker(batch, end.attempt, std::nullopt);
    } else {
      if (end.session_id && in.state.scope == ScopeKind::device) {
        batch.commands.emplace_back(ReliabilityQueueCommand::Connectivity{});
      }
      in.privacy_seen_changed_locked(batch);
      if (auto result = in.state.joiner.ended(std::move(end), warning)) in.built(batch, std::move(*result));
    }
  }
  in.flush(std::move(batch));
}

void ReliabilityRecorder::hotkey_status(const HotkeyStatusRecord& status) {
  Inner& in = *inner_;
  auto event = in.hotkey_event(status);
  if (!event) return;
  Batch batch;
  {
    std::lock_guard lock(in.state_mutex);
    auto& state = in.state;
    state.held_hotkey = status;
    state.held_hotkey->disruption.reset();
    state.held_hotkey->recovered.reset();
    state.held_hotkey_event_id.reset();
    state.hotkey_stamp.reset();
    if (!in.enabled() || state.hotkey_events >= kHotkeyEvents) return;
    switch (state.scope) {
      case ScopeKind::unknown:
        ++state.hotkey_events;
        state.held_hotkey_event_id = event->event_id().text();
        in.hold(HeldEvent{generated::ReliabilityEvent(std::move(*event)), false, std::nullopt});
        return;
      case ScopeKind::none:
        return;
      case ScopeKind::device:
        ++state.hotkey_events;
        state.hotkey_stamp = state.stamp();
        batch.commands.emplace_back(
            ReliabilityQueueCommand::Enqueue{.event = generated::ReliabilityEvent(std::move(*event)),
                                             .held = false,
                                             .stamp = *state.hotkey_stamp,
                                             .clears_marker = false});
        break;
    }
  }
  in.flush(std::move(batch));
}

void ReliabilityRecorder::device_scope(std::optional<std::string> device) {
  Inner& in = *inner_;
  in.refresh();
  Batch batch;
  {
    std::lock_guard lock(in.state_mutex);
    auto& state = in.state;
    const ScopeKind old_scope = state.scope;
    if (old_scope == ScopeKind::device && device && *device != state.device) {
      ++state.generation;
      state.marker.reset();
      in.orphan_attempt_in_flight();
      in.push_clear(batch, rq::ReliabilityQueueClear::Reenrollment);
    }
    if (device) {
      state.scope = ScopeKind::device;
      state.device = std::move(*device);
    } else {
      state.scope = ScopeKind::none;
      state.device.clear();
    }
    const auto stamp = state.stamp();
    batch.commands.emplace_back(ReliabilityQueueCommand::Scope{stamp, state.generation});
    if (old_scope == ScopeKind::unknown) {
      auto held = std::exchange(state.held, {});
      const auto hotkey_id = std::exchange(state.held_hotkey_event_id, std::nullopt);
      if (stamp) {
        for (auto& event : held) {
          if (hotkey_id && event_id_of(event.event) == *hotkey_id) state.hotkey_stamp = stamp;
          in.build_trace_if_allowed(batch, std::move(event.trace), event.practice);
          in.hand(batch, std::move(event.event), event.practice, false);
        }
      }
    }
    in.hand_held_hotkey(batch);
    if (stamp && !state.marker_recovery_asked) {
      state.marker_recovery_asked = true;
      const std::weak_ptr<Inner> weak = in.weak_from_this();
      const std::uint64_t generation = state.generation;
      const bool was_enabled = in.enabled();
      batch.commands.emplace_back(ReliabilityQueueCommand::RecoverMarker{
          *stamp, [weak, generation, was_enabled](std::optional<ReliabilityInFlightMarker> marker) {
            if (auto inner = weak.lock()) inner->recovered(std::move(marker), generation, was_enabled);
          }});
    }
    in.privacy_seen_changed_locked(batch);
  }
  in.flush(std::move(batch));
}

void ReliabilityRecorder::privacy_seen_changed() {
  Inner& in = *inner_;
  in.refresh();
  Batch batch;
  {
    std::lock_guard lock(in.state_mutex);
    in.privacy_seen_changed_locked(batch);
  }
  in.flush(std::move(batch));
}

void ReliabilityRecorder::switched_on() {
  Inner& in = *inner_;
  in.refresh();
  in.enabled_cache.store(true, std::memory_order_release);
  Batch batch;
  batch.commands.emplace_back(ReliabilityQueueCommand::SwitchedOn{});
  batch.traces.emplace_back(tq::DictationTraceCommand(tq::DictationTraceCommand::SwitchedOn{}));
  {
    std::lock_guard lock(in.state_mutex);
    in.privacy_seen_changed_locked(batch);
    in.hand_held_hotkey(batch);
  }
  in.flush(std::move(batch));
}

void ReliabilityRecorder::clear(bool forget_device) {
  Inner& in = *inner_;
  in.refresh();
  Batch batch;
  {
    std::lock_guard lock(in.state_mutex);
    auto& state = in.state;
    state.joiner.clear_pending();
    state.held.clear();
    state.held_hotkey_event_id.reset();
    ++state.generation;
    if (forget_device) {
      state.scope = ScopeKind::none;
      state.device.clear();
    }
    state.marker.reset();
    state.trace_ids.clear();
    in.orphan_attempt_in_flight();
    in.push_clear(batch, forget_device ? rq::ReliabilityQueueClear::Account : rq::ReliabilityQueueClear::SwitchOff);
  }
  in.flush(std::move(batch));
}

std::uint64_t ReliabilityRecorder::generation() const {
  std::lock_guard lock(inner_->state_mutex);
  return inner_->state.generation;
}

std::optional<std::string> ReliabilityRecorder::scoped_device() const {
  std::lock_guard lock(inner_->state_mutex);
  if (inner_->state.scope != ScopeKind::device) return std::nullopt;
  return inner_->state.device;
}

}  // namespace velunor::session::reliability
