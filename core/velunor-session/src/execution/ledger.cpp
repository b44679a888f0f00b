#include "velunor/session/execution/ledger.hpp"

#include <algorithm>
#include <cassert>

namespace velunor::session::execution {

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

void ActionLedger::finish(const protocol::generated::ActionId& action_id,
                          std::optional<protocol::generated::ActionResult> result) {
  const auto guard = locked();
  record(guard, action_id, result ? LedgerEntry::finished(std::move(*result)) : LedgerEntry::invalidated());
}

}  // namespace velunor::session::execution
