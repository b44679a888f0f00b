#include "velunor/ffi/screens/bar/bar_session_bridges.hpp"

#include "velunor/async/oneshot.hpp"

namespace velunor::ffi::screens {

boost::asio::awaitable<session::SwitchOutcome> TemplatesBridge::switch_() {
  auto [reply, outcome] = async::oneshot::channel<session::SwitchOutcome>();
  session_.send(session::Command{session::Command::SwitchTemplate{std::move(reply)}});
  auto answered = co_await outcome.receive();
  co_return answered ? *answered : session::SwitchOutcome::unavailable;
}

}  // namespace velunor::ffi::screens
