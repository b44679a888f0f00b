#include "velunor/features/bar/host/bar_link.hpp"

#include <utility>

namespace velunor::features::bar::host {

void BarLink::send(BarInput input) const { (void)pump_.send(Pumped{std::move(input)}); }

namespace {

// Holds its own sender, so the wait does not depend on the link it came from.
boost::asio::awaitable<void> drain(async::mpsc::UnboundedSender<Pumped> pump) {
  auto [reply, answered] = async::oneshot::channel<std::monostate>();
  // On an ended pump the marker, and with it the reply, goes at once, which
  // completes the wait.
  (void)pump.send(Pumped{Pumped::Drain{std::move(reply)}});
  (void)co_await answered.receive();
}

}  // namespace

boost::asio::awaitable<void> BarLink::drained() const { return drain(pump_); }

}  // namespace velunor::features::bar::host
