#include "velunor/features/bar/host/bar_link.hpp"

#include <utility>

namespace velunor::features::bar::host {

void BarLink::send(BarInput input) const { (void)pump_.send(Pumped{std::move(input)}); }

boost::asio::awaitable<void> BarLink::drained() const {
  auto [reply, answered] = async::oneshot::channel<std::monostate>();
  // On an ended pump the marker, and with it the reply, goes at once, which
  // completes the wait.
  (void)pump_.send(Pumped{Pumped::Drain{std::move(reply)}});
  (void)co_await answered.receive();
}

}  // namespace velunor::features::bar::host
