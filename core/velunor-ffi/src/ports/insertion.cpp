#include "velunor/ffi/ports/insertion.hpp"

// GCC 12 mistakes the coroutine frames' sized delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <utility>

#include "velunor/async/oneshot.hpp"
#include "velunor/ffi/ports/execution.hpp"

namespace velunor::ffi::ports {

namespace {

std::ostream& describe(std::ostream& out, const char* type, bool answered) {
  return out << type << " { answered: " << (answered ? "true" : "false") << " }";
}

// Hands the shell a new reply (through `ask`) and waits for its answer. A
// failed call closes the reply at once, so that a later answer is dropped;
// the core's own reference is let go before the wait, so that the shell
// releasing every handle unanswered closes the channel. Both end as
// `unanswered`.
template <typename Reply, typename Ask>
boost::asio::awaitable<typename Reply::Value> ask_shell(Ask ask, typename Reply::Value unanswered) {
  auto [sender, receiver] = async::oneshot::channel<typename Reply::Value>();
  {
    auto reply = std::make_shared<Reply>(std::move(sender));
    if (!ask(reply)) {
      reply->close();
      co_return unanswered;
    }
  }
  auto answer = co_await receiver.receive();
  if (!answer) co_return unanswered;
  co_return std::move(*answer);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const InsertReply& reply) {
  return describe(out, "InsertReply", reply.answer_.is_answered());
}

std::ostream& operator<<(std::ostream& out, const SwitchInsertedReply& reply) {
  return describe(out, "SwitchInsertedReply", reply.answer_.is_answered());
}

boost::asio::awaitable<session::execution::ActionExecution> InserterBridge::execute(
    protocol::generated::DictationAction action, session::target::CapturedTarget target,
    session::target::RevalidationSnapshot snapshot, session::target::TargetSignals signals,
    std::shared_ptr<session::execution::ActionLease> lease) {
  // The target's element crosses by its identity's own conversion: the
  // shell's element as the shell's own object.
  co_return co_await ask_shell<InsertReply>(
      [&](const std::shared_ptr<InsertReply>& reply) {
        const auto boundary_lease = std::make_shared<ActionLease>(lease);
        return shell_->execute(action, target, snapshot, signals, boundary_lease, reply).has_value();
      },
      session::execution::ActionExecution::invalidated());
}

boost::asio::awaitable<session::ports::SwitchReply> InserterBridge::switch_inserted(
    session::target::CapturedTarget target, std::string expected, std::string replacement,
    session::target::ContextGrant grant) {
  const generated::ContextGrantView view{grant.target_id, grant.reach, grant.omission, grant.needs_refresh,
                                         grant.bundle_id};
  co_return co_await ask_shell<SwitchInsertedReply>(
      [&](const std::shared_ptr<SwitchInsertedReply>& reply) {
        return shell_->switch_inserted(target, expected, replacement, view, reply).has_value();
      },
      session::ports::SwitchReply::unavailable);
}

}  // namespace velunor::ffi::ports
