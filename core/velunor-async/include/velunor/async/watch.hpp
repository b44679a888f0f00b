#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <utility>

#include "velunor/async/channel_errors.hpp"
#include "velunor/async/detail/owned_state.hpp"
#include "velunor/async/detail/wait_queue.hpp"

namespace velunor::async::watch {

namespace detail {

template <typename T>
struct State final : async::detail::SharedState {
  explicit State(T initial) : value(std::move(initial)) {}
  T value;
  std::uint64_t version = 0;
  bool closed = false;
  std::size_t receivers = 0;
  async::detail::WaitQueue waiters;
};

template <typename T>
void close(const std::shared_ptr<State<T>>& s) {
  async::detail::Wakeups wakeups;
  std::lock_guard lock(s->mutex);
  s->closed = true;
  s->waiters.wake_all(wakeups, 1);
}

}  // namespace detail

template <typename T>
class Sender;

// One listening side of a watch: it sees the latest value and whether a newer
// version than the last one it has seen was sent. The value current when the
// receiver was made counts as seen. A receiver must stay in place while its
// changed() is pending.
template <typename T>
class Receiver {
 public:
  Receiver(const Receiver& other) : state_(other.state_), seen_(other.seen_) { attach(); }
  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)), seen_(other.seen_) {}
  Receiver& operator=(Receiver other) noexcept {
    std::swap(state_, other.state_);
    std::swap(seen_, other.seen_);
    return *this;
  }
  ~Receiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    --state_->receivers;
  }

  // A copy of the current value; it does not mark the version as seen.
  T borrow() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  // A copy of the current value, marking its version as seen.
  T borrow_and_update() {
    std::lock_guard lock(state_->mutex);
    seen_ = state_->version;
    return state_->value;
  }

  // How many receivers of this watch exist, this one included.
  std::size_t receiver_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->receivers;
  }

  // Whether a version newer than the last seen one exists; ChannelClosed when
  // there is none and the sender is gone.
  std::expected<bool, ChannelClosed> has_changed() const {
    std::lock_guard lock(state_->mutex);
    if (state_->version != seen_) return true;
    if (state_->closed) return std::unexpected(ChannelClosed{});
    return false;
  }

  // Waits for a version newer than the last seen one and marks it as seen;
  // ChannelClosed once the sender is gone and no newer version exists.
  boost::asio::awaitable<std::expected<void, ChannelClosed>> changed() {
    const auto s = state_;
    auto ready = [&] { return s->version != seen_ || s->closed; };
    for (;;) {
      {
        std::lock_guard lock(s->mutex);
        if (s->version != seen_) {
          seen_ = s->version;
          co_return std::expected<void, ChannelClosed>();
        }
        if (s->closed) co_return std::unexpected(ChannelClosed{});
      }
      co_await async::detail::park(s, s->waiters, ready);
      if (async::detail::is_cancelled(co_await boost::asio::this_coro::cancellation_state)) {
        async::detail::throw_cancelled();
      }
    }
  }

 private:
  friend class Sender<T>;
  Receiver(std::shared_ptr<detail::State<T>> s, std::uint64_t seen) : state_(std::move(s)), seen_(seen) {}
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->receivers;
  }

  std::shared_ptr<detail::State<T>> state_;
  std::uint64_t seen_ = 0;
};

// The one sending side of a watch. Dropping it closes the watch and wakes every
// waiting receiver.
template <typename T>
class Sender {
 public:
  explicit Sender(T initial) : state_(std::make_shared<detail::State<T>>(std::move(initial))) {}

  // Replaces the value; always a new version, also with no receiver and also
  // when the value is equal to the old one.
  void send(T value) {
    T old = std::move(value);
    async::detail::Wakeups wakeups;
    std::lock_guard lock(state_->mutex);
    std::swap(state_->value, old);
    ++state_->version;
    state_->waiters.wake_all(wakeups, 1);
  }

  T borrow() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  // A new receiver that has seen the current value.
  Receiver<T> subscribe() const {
    std::lock_guard lock(state_->mutex);
    ++state_->receivers;
    return Receiver<T>(state_.shared(), state_->version);
  }

  std::size_t receiver_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->receivers;
  }

 private:
  async::detail::OwnedState<detail::State<T>, &detail::close<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(T initial) {
  Sender<T> sender(std::move(initial));
  Receiver<T> receiver = sender.subscribe();
  return {std::move(sender), std::move(receiver)};
}

}  // namespace velunor::async::watch
