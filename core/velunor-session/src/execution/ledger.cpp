#include "velunor/session/execution/ledger.hpp"

#include <algorithm>
#include <cassert>

#include "velunor/protocol/live/action_result.hpp"

namespace velunor::session::execution {

namespace {

// What a claim of a known action answers: its result when it finished, an
// unverified report while it is still being written, a failed one when it
// was given up. A report the action id cannot carry is invalidated.
LedgerClaim duplicate(const protocol::generated::ActionId& action_id, const LedgerEntry& entry) {
  if (const auto* result = entry.result()) return {LedgerClaim::Duplicate{{*result}, LedgerDecision::finished}};
  if (entry.is_pending()) {
    auto unverified =
        protocol::live::unverified_result({action_id, std::nullopt}, protocol::generated::UnverifiedReason::NoReadback);
    ActionExecution execution = unverified ? ActionExecution{std::move(*unverified)} : ActionExecution::invalidated();
    return {LedgerClaim::Duplicate{std::move(execution), LedgerDecision::pending}};
  }
  return {
      LedgerClaim::Duplicate{inserter::reported(action_id, protocol::generated::ActionFailureReason::executionFailed),
                             LedgerDecision::invalidated}};
}

}  // namespace

std::unique_lock<std::mutex> ActionLedger::locked() { return std::unique_lock<std::mutex>(mutex_); }

void ActionLedger::record(const std::unique_lock<std::mutex>& guard, const protocol::generated::ActionId& action_id,
                          LedgerEntry entry) {
  assert(guard.owns_lock() && guard.mutex() == &mutex_);
  (void)guard;
  const auto known =
      std::find_if(entries_.begin(), entries_.end(), [&](const auto& pair) { return pair.first == action_id; });
  if (known != entries_.end()) {
    known->second = std::move(entry);
    return;
  }
  entries_.emplace_back(action_id, std::move(entry));
  if (entries_.size() > capacity) {
    entries_.pop_front();
  }
}

std::optional<LedgerEntry> ActionLedger::entry(const std::unique_lock<std::mutex>& guard,
                                               const protocol::generated::ActionId& action_id) const {
  assert(guard.owns_lock() && guard.mutex() == &mutex_);
  (void)guard;
  const auto known =
      std::find_if(entries_.begin(), entries_.end(), [&](const auto& pair) { return pair.first == action_id; });
  if (known == entries_.end()) {
    return std::nullopt;
  }
  return known->second;
}

std::optional<LedgerEntry> ActionLedger::entry(const protocol::generated::ActionId& action_id) {
  const auto guard = locked();
  return entry(guard, action_id);
}

LedgerClaim ActionLedger::claim(const protocol::generated::ActionId& action_id, bool live) {
  return claim(action_id, [live] { return live; });
}

LedgerClaim ActionLedger::claim(const protocol::generated::ActionId& action_id, const std::function<bool()>& live) {
  const auto guard = locked();
  if (const auto known = entry(guard, action_id)) return duplicate(action_id, *known);
  const bool is_live = live();
  record(guard, action_id, is_live ? LedgerEntry::pending() : LedgerEntry::invalidated());
  if (is_live) return {LedgerClaim::Claimed{}};
  return {LedgerClaim::Expired{}};
}

void ActionLedger::finish(const protocol::generated::ActionId& action_id,
                          std::optional<protocol::generated::ActionResult> result) {
  const auto guard = locked();
  record(guard, action_id, result ? LedgerEntry::finished(std::move(*result)) : LedgerEntry::invalidated());
}

}  // namespace velunor::session::execution
