#include "velunor/ffi/ports/ledger.hpp"

namespace velunor::ffi::ports {

std::shared_ptr<ActionLedger> ActionLedger::make() {
  return std::make_shared<ActionLedger>(std::make_shared<session::execution::ActionLedger>());
}

session::execution::LedgerClaim ActionLedger::claim(const protocol::generated::ActionId& action_id, bool live) {
  return ledger_->claim(action_id, live);
}

std::optional<session::execution::LedgerEntry> ActionLedger::entry(const protocol::generated::ActionId& action_id) {
  return ledger_->entry(action_id);
}

void ActionLedger::finish(const protocol::generated::ActionId& action_id,
                          const session::execution::ActionExecution& execution) {
  std::optional<protocol::generated::ActionResult> result;
  if (const auto* reported = execution.reported()) result = *reported;
  ledger_->finish(action_id, std::move(result));
}

}  // namespace velunor::ffi::ports
