#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/session/execution/gate.hpp"

// Which of the recent server actions are being written, were written, or
// were given up, so that each action is performed at most once.
namespace velunor::session::execution {

class LedgerEntry {
 public:
  struct Pending {
    friend bool operator==(const Pending&, const Pending&) = default;
  };
  struct Invalidated {
    friend bool operator==(const Invalidated&, const Invalidated&) = default;
  };
  using Value = std::variant<Pending, protocol::generated::ActionResult, Invalidated>;

  static LedgerEntry pending() { return LedgerEntry(Pending{}); }
  static LedgerEntry finished(protocol::generated::ActionResult result) { return LedgerEntry(std::move(result)); }
  static LedgerEntry invalidated() { return LedgerEntry(Invalidated{}); }

  bool is_pending() const noexcept { return std::holds_alternative<Pending>(value_); }
  bool is_invalidated() const noexcept { return std::holds_alternative<Invalidated>(value_); }
  // The result, exactly for a finished action.
  const protocol::generated::ActionResult* result() const noexcept {
    return std::get_if<protocol::generated::ActionResult>(&value_);
  }

  friend bool operator==(const LedgerEntry&, const LedgerEntry&) = default;

 private:
  explicit LedgerEntry(Value value) : value_(std::move(value)) {}
  Value value_;
};

// What the ledger made of a claimed action at the known id.
enum class LedgerDecision : std::uint8_t { finished, pending, invalidated };

// The answer to a claim: the id is new and now pending (claimed) or given up
// (expired), or it is known and the claim is a duplicate.
struct LedgerClaim {
  struct Claimed {
    friend bool operator==(const Claimed&, const Claimed&) = default;
  };
  struct Expired {
    friend bool operator==(const Expired&, const Expired&) = default;
  };
  struct Duplicate {
    // How the known action ended, as its execution reports it.
    ActionExecution execution;
    LedgerDecision decision;
    friend bool operator==(const Duplicate&, const Duplicate&) = default;
  };
  std::variant<Claimed, Expired, Duplicate> value;

  bool claimed() const noexcept { return std::holds_alternative<Claimed>(value); }
  const Duplicate* duplicate() const noexcept { return std::get_if<Duplicate>(&value); }

  friend bool operator==(const LedgerClaim&, const LedgerClaim&) = default;
};

class ActionLedger {
 public:
  // How many action ids the ledger remembers.
  static constexpr std::size_t capacity = 128;

  ActionLedger() = default;
  ActionLedger(const ActionLedger&) = delete;
  ActionLedger& operator=(const ActionLedger&) = delete;

  // The ledger's lock, so that a look-up and a record happen under one hold.
  std::unique_lock<std::mutex> locked();

  // Replaces the entry of a known id in place, or adds the id as the newest,
  // forgetting the oldest beyond `capacity`. The guard is `locked()`'s.
  void record(const std::unique_lock<std::mutex>& guard, const protocol::generated::ActionId& action_id,
              LedgerEntry entry);

  // The entry under the guard; none for an unknown id.
  std::optional<LedgerEntry> entry(const std::unique_lock<std::mutex>& guard,
                                   const protocol::generated::ActionId& action_id) const;

  std::optional<LedgerEntry> entry(const protocol::generated::ActionId& action_id);

  // The first claim of an id decides: it records the id as pending when the
  // action is live (claimed) or as invalidated when it is not (expired).
  // Every later claim of an id still held answers duplicate with how the
  // known action ended. Look-up and record are one hold of the lock.
  LedgerClaim claim(const protocol::generated::ActionId& action_id, bool live);
  // The same, with liveness asked only for an unknown id and under the
  // ledger's lock (an executor's claim of its lease).
  LedgerClaim claim(const protocol::generated::ActionId& action_id, const std::function<bool()>& live);

  // Finished with the result, or invalidated when there is none.
  void finish(const protocol::generated::ActionId& action_id, std::optional<protocol::generated::ActionResult> result);

 private:
  std::mutex mutex_;
  std::deque<std::pair<protocol::generated::ActionId, LedgerEntry>> entries_;
};

}  // namespace velunor::session::execution
