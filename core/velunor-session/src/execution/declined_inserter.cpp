#include "velunor/session/execution/declined_inserter.hpp"

#include "velunor/protocol/views/action.hpp"

namespace velunor::session::execution {

boost::asio::awaitable<ActionExecution> DeclinedInserter::execute(protocol::generated::DictationAction action,
                                                                  target::CapturedTarget, target::RevalidationSnapshot,
                                                                  target::TargetSignals, std::shared_ptr<ActionLease>) {
  const protocol::generated::ActionId action_id = protocol::views::action::anchor(action).action_id;
  ActionExecution execution =
      inserter::reported(action_id, protocol::generated::ActionFailureReason::unsupportedAction);
  co_return execution;
}

boost::asio::awaitable<ports::SwitchReply> DeclinedInserter::switch_inserted(target::CapturedTarget, std::string,
                                                                             std::string, target::ContextGrant) {
  co_return ports::SwitchReply::unavailable;
}

}  // namespace velunor::session::execution
