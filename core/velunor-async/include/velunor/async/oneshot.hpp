#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "velunor/async/channel_errors.hpp"
#include "velunor/async/detail/owned_state.hpp"
#include "velunor/async/detail/wait_queue.hpp"

namespace velunor::async::oneshot {

namespace detail {

template <typename T>
struct State final : async::detail::SharedState {
  std::optional<T> value;
  bool sent = false;
  bool sender_alive = true;
  bool receiver_alive = true;
  async::detail::WaitQueue receivers;
  async::detail::WaitQueue senders;  // waiting for the receiver to go
};

// Under the lock: the value if it is there, else whether one can still come.
template <typename T>
std::expected<T, TryReceiveError> try_take(State<T>& s) {
  if (s.value) {
    T value = std::move(*s.value);
    s.value.reset();
    return value;
  }
  if (s.sent || !s.sender_alive) return std::unexpected(TryReceiveError::Closed);
  return std::unexpected(TryReceiveError::Empty);
}

template <typename T>
boost::asio::awaitable<std::expected<T, ChannelClosed>> receive(std::shared_ptr<State<T>> s) {
  auto ready = [&] { return s->value.has_value() || s->sent || !s->sender_alive; };
  for (;;) {
    {
      std::lock_guard lock(s->mutex);
      auto taken = try_take(*s);
      if (taken) co_return std::move(*taken);
      if (taken.error() == TryReceiveError::Closed) co_return std::unexpected(ChannelClosed{});
    }
    co_await async::detail::park(s, s->receivers, ready);
    // Woken but abandoned: the value stays for a later receive.
    if (async::detail::is_cancelled(co_await boost::asio::this_coro::cancellation_state)) {
      async::detail::throw_cancelled();
    }
  }
}

template <typename T>
void release_sender(const std::shared_ptr<State<T>>& s) {
  async::detail::Wakeups wakeups;
  std::lock_guard lock(s->mutex);
  s->sender_alive = false;
  s->receivers.wake_all(wakeups, 1);
}

template <typename T>
void release_receiver(const std::shared_ptr<State<T>>& s) {
  std::optional<T> dropped;
  async::detail::Wakeups wakeups;
  std::lock_guard lock(s->mutex);
  s->receiver_alive = false;
  dropped.swap(s->value);
  s->senders.wake_all(wakeups, 1);
}

template <typename T>
boost::asio::awaitable<void> closed(std::shared_ptr<State<T>> s) {
  auto ready = [&] { return !s->receiver_alive; };
  {
    std::lock_guard lock(s->mutex);
    if (!s->receiver_alive) co_return;
  }
  co_await async::detail::park(s, s->senders, ready);
}

}  // namespace detail

template <typename T>
class Receiver;

// The sending side: at most one value. Dropping it unsent closes the channel.
template <typename T>
class Sender {
 public:
  // Hands the value over; it comes back when the receiver is gone. The sender
  // is spent afterwards either way.
  std::expected<void, T> send(T value) {
    if (!state_) return std::unexpected(std::move(value));
    async::detail::Wakeups wakeups;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive || state_->sent) return std::unexpected(std::move(value));
    state_->sent = true;
    state_->value.emplace(std::move(value));
    state_->receivers.wake_all(wakeups, 1);
    return {};
  }

  // True once the receiver is gone.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

  // Completes when the receiver is gone.
  boost::asio::awaitable<void> closed() const { return detail::closed(state_.shared()); }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Sender(std::shared_ptr<detail::State<T>> s) : state_(std::move(s)) {}

  async::detail::OwnedState<detail::State<T>, &detail::release_sender<T>> state_;
};

// The receiving side. A value not yet received is dropped with it.
template <typename T>
class Receiver {
 public:
  // The value, or ChannelClosed when the sender went without sending (or the
  // value was already taken). A cancelled receive leaves the value in place.
  boost::asio::awaitable<std::expected<T, ChannelClosed>> receive() const { return detail::receive(state_.shared()); }

  std::expected<T, TryReceiveError> try_receive() {
    if (!state_) return std::unexpected(TryReceiveError::Closed);
    std::lock_guard lock(state_->mutex);
    return detail::try_take(*state_.shared());
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Receiver(std::shared_ptr<detail::State<T>> s) : state_(std::move(s)) {}

  async::detail::OwnedState<detail::State<T>, &detail::release_receiver<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

namespace detail {

// The outcome a one-shot delivers, or `if_closed` when its sender went
// without one (the work that should have answered was dropped).
template <typename T, typename E>
boost::asio::awaitable<std::expected<T, E>> outcome_or(Receiver<std::expected<T, E>> outcome, E if_closed) {
  auto delivered = co_await outcome.receive();
  if (!delivered) co_return std::unexpected(if_closed);
  co_return std::move(*delivered);
}

}  // namespace detail

}  // namespace velunor::async::oneshot
