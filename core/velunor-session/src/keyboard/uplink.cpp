#include <utility>

#include "actor.hpp"

namespace velunor::session::keyboard {

namespace asio = boost::asio;

namespace detail {

void deliver(const WeakInbox& inbox, Input input) {
  if (auto strong = inbox.upgrade()) (void)strong->send(std::move(input));
}

}  // namespace detail

asio::awaitable<void> stream(client::live::DictationSession session, async::mpsc::Receiver<Uplink> uplink,
                             std::shared_ptr<std::atomic<std::uint64_t>> sent,
                             std::shared_ptr<const async::ClientClock> clock, detail::WeakInbox inbox,
                             std::uint64_t attempt) {
  for (;;) {
    auto item = co_await uplink.receive();
    if (!item) co_return;
    auto* chunk = std::get_if<std::vector<std::uint8_t>>(&item->value);
    if (chunk == nullptr) {
      (void)co_await session.end_audio();
      co_return;
    }
    const auto length = chunk->size();
    auto written = co_await session.send_audio(std::move(*chunk));
    if (!written) co_return;
    if (sent->fetch_add(length, std::memory_order_acq_rel) == 0) {
      detail::deliver(inbox, detail::Input{detail::Input::FirstFrame{attempt, clock->now()}});
    }
  }
}

asio::awaitable<void> read(client::live::DictationEvents events, detail::WeakInbox inbox, std::uint64_t attempt) {
  for (;;) {
    auto item = co_await events.next();
    const bool last = !item || !item->has_value();
    detail::deliver(inbox, detail::Input{detail::Input::Event{attempt, std::move(item)}});
    if (last) co_return;
  }
}

}  // namespace velunor::session::keyboard
