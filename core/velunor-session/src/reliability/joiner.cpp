#include "velunor/session/reliability/joiner.hpp"

#include <algorithm>

#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/session/reliability/attempt_builder.hpp"

namespace velunor::session::reliability {

namespace generated = protocol::generated;
using client::reliability::format::ReliabilityQueueFormat;

namespace {

std::optional<std::string> action_of(const DictationAttemptEnd& end) {
  if (!end.action_id) return std::nullopt;
  return end.action_id->text();
}

}  // namespace

ReliabilityAttemptJoiner::ReliabilityAttemptJoiner(ReliabilityClientFacts facts,
                                                   std::shared_ptr<const async::WallClock> clock,
                                                   ReliabilityEventIdSource ids, std::size_t pending_limit)
    : facts_(std::move(facts)), clock_(std::move(clock)), ids_(std::move(ids)), pending_limit_(pending_limit) {}

std::optional<generated::ReliabilityUuid> ReliabilityAttemptJoiner::event_id(DictationAttemptId attempt) {
  const auto found = std::ranges::find(event_ids_, attempt, &decltype(event_ids_)::value_type::first);
  if (found != event_ids_.end()) return found->second;
  auto fresh = ids_ ? ids_() : std::nullopt;
  if (!fresh) return std::nullopt;
  event_ids_.emplace_back(attempt, *fresh);
  while (event_ids_.size() > kRemembered) event_ids_.pop_front();
  return fresh;
}

void ReliabilityAttemptJoiner::clear_pending() {
  pending_observations_.clear();
  pending_ends_.clear();
  event_ids_.clear();
}

void ReliabilityAttemptJoiner::orphan(DictationAttemptId attempt) { orphaned_attempts_.push(attempt); }

std::optional<ReliabilityJoinResult> ReliabilityAttemptJoiner::observed(ExecutionObservation observation) {
  if (finished_actions_.contains(observation.action_id)) return std::nullopt;
  const auto waiting = std::ranges::find_if(
      pending_ends_, [&](const auto& pending) { return action_of(pending.first) == observation.action_id; });
  if (waiting != pending_ends_.end()) {
    auto [end, warning] = std::move(*waiting);
    pending_ends_.erase(waiting);
    return build(std::move(end), std::move(observation), warning);
  }
  pending_observations_.push_back(std::move(observation));
  while (pending_observations_.size() > pending_limit_) {
    orphaned_observations_.push(pending_observations_.front().action_id);
    pending_observations_.pop_front();
  }
  return std::nullopt;
}

std::optional<ReliabilityJoinResult> ReliabilityAttemptJoiner::ended(DictationAttemptEnd end,
                                                                     ReliabilityWarningReport warning) {
  if (finished_attempts_.contains(end.attempt)) return std::nullopt;
  const auto action = action_of(end);
  if (!action || !execution_observed_ || !end.has_action || orphaned_observations_.contains(*action) ||
      finished_actions_.contains(*action)) {
    return build(std::move(end), std::nullopt, warning);
  }
  const auto observation = std::ranges::find(pending_observations_, *action, &ExecutionObservation::action_id);
  if (observation != pending_observations_.end()) {
    ExecutionObservation taken = std::move(*observation);
    pending_observations_.erase(observation);
    return build(std::move(end), std::move(taken), warning);
  }
  pending_ends_.emplace_back(std::move(end), warning);
  if (pending_ends_.size() <= pending_limit_) return std::nullopt;
  auto [oldest, oldest_warning] = std::move(pending_ends_.front());
  pending_ends_.pop_front();
  return build(std::move(oldest), std::nullopt, oldest_warning);
}

std::optional<ReliabilityJoinResult> ReliabilityAttemptJoiner::build(DictationAttemptEnd end,
                                                                     std::optional<ExecutionObservation> observation,
                                                                     const ReliabilityWarningReport& warning) {
  if (orphaned_attempts_.contains(end.attempt)) {
    end.failure_boundary.reset();
    if (observation) {
      observation->diagnostic.reset();
      observation->trace.reset();
    }
  }
  std::optional<ExecutionTraceRecord> trace;
  std::optional<std::string> trace_action_id;
  if (observation && observation->joined && observation->trace) {
    trace = observation->trace;
    trace_action_id = observation->action_id;
  }
  const auto id = event_id(end.attempt);
  const auto recorded_at = ReliabilityQueueFormat::instant(clock_->epoch_milliseconds());

  std::erase_if(event_ids_, [&](const auto& entry) { return entry.first == end.attempt; });
  finished_attempts_.push(end.attempt);
  if (const auto action = action_of(end)) finished_actions_.push(*action);

  if (!id || !recorded_at) return std::nullopt;
  auto event =
      ReliabilityAttemptBuilder::event(end, observation ? &*observation : nullptr, warning, facts_, *id, *recorded_at);
  if (!event) return std::nullopt;
  return ReliabilityJoinResult{std::move(*event), std::move(end), std::move(trace), std::move(trace_action_id)};
}

}  // namespace velunor::session::reliability
