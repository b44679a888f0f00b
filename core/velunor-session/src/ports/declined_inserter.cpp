#include "velunor/session/ports/declined_inserter.hpp"

#include "velunor/protocol/views/action.hpp"

namespace velunor::session::ports {

boost::asio::awaitable<execution::ActionExecution> DeclinedInserter::execute(
    protocol::generated::DictationAction action, target::CapturedTarget, target::RevalidationSnapshot,
    target::TargetSignals, std::shared_ptr<execution::ActionLease>) {
  const protocol::generated::ActionId action_id = protocol::views::action::anchor(action).action_id;
  execution::ActionExecution execution =
      execution::inserter::reported(action_id, protocol::generated::ActionFailureReason::unsupportedAction);
  co_return execution;
}

boost::asio::awaitable<SwitchReply> DeclinedInserter::switch_inserted(target::CapturedTarget, std::string, std::string,
                                                                      target::ContextGrant) {
  co_return SwitchReply::unavailable;
}

}  // namespace velunor::session::ports
