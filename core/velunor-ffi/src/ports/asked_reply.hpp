#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <utility>

#include "velunor/async/oneshot.hpp"

namespace velunor::ffi::ports {

// Hands the shell a new reply (through `ask`) and waits for its answer; none
// when the shell let every handle of the reply go unanswered. The core's own
// reference to the reply is let go before the wait, so that the shell's
// release alone closes the channel.
template <typename Reply, typename Ask>
boost::asio::awaitable<std::optional<typename Reply::Value>> asked_reply(Ask ask) {
  auto [sender, receiver] = async::oneshot::channel<typename Reply::Value>();
  {
    auto reply = std::make_shared<Reply>(std::move(sender));
    ask(reply);
  }
  auto answer = co_await receiver.receive();
  if (!answer) co_return std::nullopt;
  co_return std::move(*answer);
}

}  // namespace velunor::ffi::ports
