#pragma once

#include <memory>
#include <optional>
#include <ostream>

#include "velunor/session/execution/gate.hpp"
#include "velunor/session/execution/ledger.hpp"

namespace velunor::ffi::ports {

// The shell's executor's record of the recent actions, over the session's
// ledger: each action id runs once among the most recent ones.
class ActionLedger {
 public:
  // An empty ledger; the shell keeps its own.
  static std::shared_ptr<ActionLedger> make();

  explicit ActionLedger(std::shared_ptr<session::execution::ActionLedger> ledger) : ledger_(std::move(ledger)) {}

  session::execution::LedgerClaim claim(const protocol::generated::ActionId& action_id, bool live);
  std::optional<session::execution::LedgerEntry> entry(const protocol::generated::ActionId& action_id);
  // A reported result finishes the action; an invalidated one gives it up.
  void finish(const protocol::generated::ActionId& action_id, const session::execution::ActionExecution& execution);

  friend std::ostream& operator<<(std::ostream& out, const ActionLedger&) { return out << "ActionLedger"; }

 private:
  std::shared_ptr<session::execution::ActionLedger> ledger_;
};

}  // namespace velunor::ffi::ports
