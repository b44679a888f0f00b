#pragma once

// The tasks behind a screen: the host task that feeds the screen and
// publishes its state, and the follow task that forwards a watch into an
// inbox. Only the code that spawns screens includes this header; screens and
// their readers see screen_host.hpp and inbox.hpp, which hold no Asio.

#include <boost/asio/awaitable.hpp>

#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>

#include "velunor/async/channel_errors.hpp"
#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/race.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/watch.hpp"
#include "velunor/features/screen/screen_host.hpp"

namespace velunor::features::screen {

namespace detail {

// A fresh fair coin on each call, for choosing which of two ready sources a
// task looks at first, so that neither can keep the other waiting.
bool coin() noexcept;

// Stops the process: a screen's `operation` threw, a broken invariant.
// Called from inside the catch block; names the screen by its type.
[[noreturn]] void screen_broke(const std::type_info& screen, std::string_view operation) noexcept;

// The inbox's queue, and the sending side of a one-shot that the host task
// holds the receiver of and never answers: its closing tells a follow task
// that the screen has ended.
template <typename Input>
class InboxChannel final : public InboxSink<Input> {
 public:
  InboxChannel(async::mpsc::UnboundedSender<Input> sender, async::oneshot::Sender<std::monostate> ended) noexcept
      : sender_(std::move(sender)), ended_(std::move(ended)) {}

  void send(Input input) const override { (void)sender_.send(std::move(input)); }
  // Completes once the host task has ended.
  boost::asio::awaitable<void> ended() const { return ended_.closed(); }

 private:
  async::mpsc::UnboundedSender<Input> sender_;
  async::oneshot::Sender<std::monostate> ended_;
};

template <typename S>
typename S::State derive(const S& screen, const context::ContextFacts& facts) noexcept {
  try {
    return screen.state(facts);
  } catch (...) {
    screen_broke(typeid(S), "state");
  }
}

// What woke a host task: an input (none once the queue is closed and empty),
// or a change of the context (an error once its sender has gone).
template <typename Input>
using Woken = std::variant<std::optional<Input>, std::expected<void, async::ChannelClosed>>;

template <typename Input>
boost::asio::awaitable<Woken<Input>> next_source(const async::mpsc::Receiver<Input>& queue,
                                                 context::ContextSubscription& context, bool context_open) {
  if (!context_open) co_return Woken<Input>(std::in_place_index<0>, co_await queue.receive());
  if (coin()) {
    auto woken = co_await async::race(queue.receive(), context.changed());
    if (woken.index() == 0) co_return Woken<Input>(std::in_place_index<0>, std::get<0>(std::move(woken)));
    co_return Woken<Input>(std::in_place_index<1>, std::get<1>(woken));
  }
  auto woken = co_await async::race(context.changed(), queue.receive());
  if (woken.index() == 1) co_return Woken<Input>(std::in_place_index<0>, std::get<1>(std::move(woken)));
  co_return Woken<Input>(std::in_place_index<1>, std::get<0>(woken));
}

// The host task. It keeps only a weak reference to the inbox, so it never
// counts as a sender: the queue closes when the owner and every effect have
// let go, and an input taken after that is destroyed unhandled.
template <Screen S>
boost::asio::awaitable<void> run_host(S screen, async::mpsc::Receiver<typename S::Input> queue,
                                      std::weak_ptr<const InboxSink<typename S::Input>> weak,
                                      context::ContextSubscription context,
                                      std::shared_ptr<Board<typename S::State>> board,
                                      async::oneshot::Receiver<std::monostate> running) {
  using Input = typename S::Input;
  (void)running;  // goes with the task
  bool context_open = true;
  for (;;) {
    Woken<Input> woken = co_await next_source(queue, context, context_open);
    if (woken.index() == 0) {
      std::optional<Input>& input = std::get<0>(woken);
      if (!input) co_return;
      std::shared_ptr<const InboxSink<Input>> sink = weak.lock();
      if (!sink) co_return;
      // A change of the context from here on is seen by a later pass.
      const context::ContextFacts facts = context.borrow_and_update();
      {
        const Inbox<Input> lent = InboxAccess::make(std::move(sink));
        try {
          screen.input(std::move(*input), facts, lent);
        } catch (...) {
          screen_broke(typeid(S), "input");
        }
      }
      board->publish(derive(screen, facts));
    } else if (!std::get<1>(woken)) {
      context_open = false;  // the context's sender is gone; the last facts stay
    } else {
      board->publish(derive(screen, context.borrow_and_update()));
    }
  }
}

template <typename Input, typename T, typename Map>
boost::asio::awaitable<void> run_follow(Inbox<Input> inbox, async::watch::Receiver<T> source, Map map) {
  const auto& channel = static_cast<const InboxChannel<Input>&>(*InboxAccess::sink(inbox));
  for (;;) {
    inbox.send(map(source.borrow_and_update()));
    bool changed = false;
    if (coin()) {
      auto woken = co_await async::race(source.changed(), channel.ended());
      changed = woken.index() == 0 && std::get<0>(woken).has_value();
    } else {
      auto woken = co_await async::race(channel.ended(), source.changed());
      changed = woken.index() == 1 && std::get<1>(woken).has_value();
    }
    if (!changed) co_return;
  }
}

}  // namespace detail

template <Screen S>
ScreenHost<S> ScreenHost<S>::spawn(const async::RuntimeHandle& runtime, S screen,
                                   context::ContextSubscription subscription) {
  const context::ContextFacts facts = subscription.borrow_and_update();
  auto board = std::make_shared<Board<State>>(detail::derive(screen, facts));
  auto [sender, queue] = async::mpsc::unbounded_channel<Input>();
  auto [ended, running] = async::oneshot::channel<std::monostate>();
  std::shared_ptr<const detail::InboxSink<Input>> sink =
      std::make_shared<const detail::InboxChannel<Input>>(std::move(sender), std::move(ended));
  std::weak_ptr<const detail::InboxSink<Input>> weak = sink;
  // Detached: nobody awaits or cancels it; it ends on its own or with the
  // runtime.
  (void)runtime.spawn(detail::run_host<S>(std::move(screen), std::move(queue), std::move(weak), std::move(subscription),
                                          board, std::move(running)));
  return ScreenHost(detail::InboxAccess::make(std::move(sink)), std::move(board));
}

template <typename Input>
template <typename T, typename Map>
void Inbox<Input>::follow(const async::RuntimeHandle& runtime, async::watch::Receiver<T> source, Map map) const {
  (void)runtime.spawn(detail::run_follow<Input, T, Map>(*this, std::move(source), std::move(map)));
}

}  // namespace velunor::features::screen
