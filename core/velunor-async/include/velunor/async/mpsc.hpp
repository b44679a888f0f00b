#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "velunor/async/channel_errors.hpp"
#include "velunor/async/detail/owned_state.hpp"
#include "velunor/async/detail/wait_queue.hpp"

// Multi-producer, single-consumer queues, bounded and unbounded. The queue
// closes for the receiver when the last strong sender goes (weak senders do
// not keep it open) and for the senders when the receiver goes.
namespace velunor::async::mpsc {

namespace detail {

inline constexpr std::uint64_t granted = 1;  // a sender was given a free slot
inline constexpr std::uint64_t woken = 2;

template <typename T>
struct State final : async::detail::SharedState {
  explicit State(std::size_t cap) : capacity(cap) {}

  bool has_room() const { return queue.size() + reserved < capacity; }
  // Under the lock: hand free slots to waiting senders, oldest first.
  void grant(async::detail::Wakeups& wakeups) {
    while (!send_waiters.empty() && has_room()) {
      ++reserved;
      send_waiters.wake_one(wakeups, granted);
    }
  }
  // Under the lock.
  void push(T value, async::detail::Wakeups& wakeups) {
    queue.push_back(std::move(value));
    receivers.wake_all(wakeups, woken);
  }

  std::deque<T> queue;
  const std::size_t capacity;
  std::size_t reserved = 0;  // slots granted to senders that have not resumed yet
  std::size_t senders = 0;   // strong senders
  bool receiver_alive = true;
  async::detail::WaitQueue receivers;
  async::detail::WaitQueue send_waiters;
};

// Under the lock: the next item if there is one (its slot goes to a waiting
// sender), else whether more can still come.
template <typename T>
std::expected<T, TryReceiveError> try_take(State<T>& s, async::detail::Wakeups& wakeups) {
  if (!s.queue.empty()) {
    T value = std::move(s.queue.front());
    s.queue.pop_front();
    s.grant(wakeups);
    return value;
  }
  if (s.senders == 0) return std::unexpected(TryReceiveError::Closed);
  return std::unexpected(TryReceiveError::Empty);
}

template <typename T>
boost::asio::awaitable<std::optional<T>> receive(std::shared_ptr<State<T>> s) {
  auto ready = [&] { return !s->queue.empty() || s->senders == 0; };
  for (;;) {
    {
      async::detail::Wakeups wakeups;
      std::lock_guard lock(s->mutex);
      auto taken = try_take(*s, wakeups);
      if (taken) co_return std::optional<T>(std::move(*taken));
      if (taken.error() == TryReceiveError::Closed) co_return std::nullopt;
    }
    co_await async::detail::park(s, s->receivers, ready);
    // Woken but abandoned: the item stays queued for the next receive.
    if (async::detail::is_cancelled(co_await boost::asio::this_coro::cancellation_state)) {
      async::detail::throw_cancelled();
    }
  }
}

template <typename T>
boost::asio::awaitable<std::expected<void, SendError<T>>> send(std::shared_ptr<State<T>> s, T value) {
  auto ready = [&] { return !s->receiver_alive || (s->send_waiters.empty() && s->has_room()); };
  for (;;) {
    {
      async::detail::Wakeups wakeups;
      std::lock_guard lock(s->mutex);
      if (!s->receiver_alive) co_return std::unexpected(SendError<T>{std::move(value)});
      if (s->send_waiters.empty() && s->has_room()) {
        s->push(std::move(value), wakeups);
        co_return std::expected<void, SendError<T>>();
      }
    }
    const auto tag = co_await async::detail::park(s, s->send_waiters, ready);
    const bool cancelled = async::detail::is_cancelled(co_await boost::asio::this_coro::cancellation_state);
    if (tag == granted) {
      async::detail::Wakeups wakeups;
      std::lock_guard lock(s->mutex);
      --s->reserved;
      if (cancelled) {
        s->grant(wakeups);  // the slot goes to the next sender
      } else if (!s->receiver_alive) {
        co_return std::unexpected(SendError<T>{std::move(value)});
      } else {
        s->push(std::move(value), wakeups);
        co_return std::expected<void, SendError<T>>();
      }
    }
    if (cancelled) async::detail::throw_cancelled();
  }
}

template <typename T>
void release_receiver(const std::shared_ptr<State<T>>& s) {
  std::deque<T> dropped;
  async::detail::Wakeups wakeups;
  std::lock_guard lock(s->mutex);
  s->receiver_alive = false;
  dropped.swap(s->queue);
  s->send_waiters.wake_all(wakeups, woken);
}

// What strong and weak senders share: the state and the strong count.
template <typename T>
class SenderBase {
 public:
  // True once the receiver is gone.
  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 protected:
  struct Adopt {};
  explicit SenderBase(std::shared_ptr<State<T>> s) : state_(std::move(s)) { attach(); }
  // Takes over a strong count already added under the lock.
  SenderBase(std::shared_ptr<State<T>> s, Adopt) : state_(std::move(s)) {}
  SenderBase(const SenderBase& other) : state_(other.state_) { attach(); }
  SenderBase(SenderBase&& other) noexcept : state_(std::move(other.state_)) {}
  SenderBase& operator=(SenderBase other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~SenderBase() { detach(); }

  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    async::detail::Wakeups wakeups;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->receivers.wake_all(wakeups, woken);
  }

  std::shared_ptr<State<T>> state_;
};

// A sender that does not keep the queue open; upgrade() gives a strong one
// while at least one strong sender is alive.
template <typename T, typename Strong>
class WeakHandle {
 public:
  std::optional<Strong> upgrade() const {
    std::lock_guard lock(state_->mutex);
    if (state_->senders == 0) return std::nullopt;
    ++state_->senders;
    return Strong(state_, typename Strong::Adopt{});
  }

 private:
  friend Strong;
  explicit WeakHandle(std::shared_ptr<State<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<State<T>> state_;
};

}  // namespace detail

template <typename T>
class Receiver;

// A strong sender of a bounded queue; copies are further strong senders.
template <typename T>
class Sender : public detail::SenderBase<T> {
 public:
  // Waits for room; senders waiting for room are served oldest first. The
  // value comes back when the receiver is gone. A cancelled send sends nothing.
  boost::asio::awaitable<std::expected<void, SendError<T>>> send(T value) const {
    return detail::send(this->state_, std::move(value));
  }

  std::expected<void, TrySendError<T>> try_send(T value) const {
    async::detail::Wakeups wakeups;
    std::lock_guard lock(this->state_->mutex);
    if (!this->state_->receiver_alive) {
      return std::unexpected(TrySendError<T>{TrySendError<T>::Kind::Closed, std::move(value)});
    }
    if (!this->state_->send_waiters.empty() || !this->state_->has_room()) {
      return std::unexpected(TrySendError<T>{TrySendError<T>::Kind::Full, std::move(value)});
    }
    this->state_->push(std::move(value), wakeups);
    return {};
  }

  detail::WeakHandle<T, Sender> downgrade() const { return detail::WeakHandle<T, Sender>(this->state_); }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> channel(std::size_t capacity);
  friend class detail::WeakHandle<T, Sender>;
  using typename detail::SenderBase<T>::Adopt;
  explicit Sender(std::shared_ptr<detail::State<T>> s) : detail::SenderBase<T>(std::move(s)) {}
  Sender(std::shared_ptr<detail::State<T>> s, Adopt) : detail::SenderBase<T>(std::move(s), Adopt{}) {}
};

// A strong sender of an unbounded queue; sending never waits.
template <typename T>
class UnboundedSender : public detail::SenderBase<T> {
 public:
  std::expected<void, SendError<T>> send(T value) const {
    async::detail::Wakeups wakeups;
    std::lock_guard lock(this->state_->mutex);
    if (!this->state_->receiver_alive) return std::unexpected(SendError<T>{std::move(value)});
    this->state_->push(std::move(value), wakeups);
    return {};
  }

  detail::WeakHandle<T, UnboundedSender> downgrade() const {
    return detail::WeakHandle<T, UnboundedSender>(this->state_);
  }

 private:
  template <typename U>
  friend std::pair<UnboundedSender<U>, Receiver<U>> unbounded_channel();
  friend class detail::WeakHandle<T, UnboundedSender>;
  using typename detail::SenderBase<T>::Adopt;
  explicit UnboundedSender(std::shared_ptr<detail::State<T>> s) : detail::SenderBase<T>(std::move(s)) {}
  UnboundedSender(std::shared_ptr<detail::State<T>> s, Adopt) : detail::SenderBase<T>(std::move(s), Adopt{}) {}
};

template <typename T>
using WeakSender = detail::WeakHandle<T, Sender<T>>;
template <typename T>
using WeakUnboundedSender = detail::WeakHandle<T, UnboundedSender<T>>;

// The one receiving side. Dropping it closes the queue for the senders and
// drops what was still queued.
template <typename T>
class Receiver {
 public:
  // The next item, or nothing once every strong sender is gone and the queue
  // is empty. A cancelled receive never takes an item.
  boost::asio::awaitable<std::optional<T>> receive() const { return detail::receive(state_.shared()); }

  std::expected<T, TryReceiveError> try_receive() const {
    async::detail::Wakeups wakeups;
    std::lock_guard lock(state_->mutex);
    return detail::try_take(*state_.shared(), wakeups);
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> channel(std::size_t capacity);
  template <typename U>
  friend std::pair<UnboundedSender<U>, Receiver<U>> unbounded_channel();
  explicit Receiver(std::shared_ptr<detail::State<T>> s) : state_(std::move(s)) {}

  async::detail::OwnedState<detail::State<T>, &detail::release_receiver<T>> state_;
};

// A bounded queue holding at most `capacity` items (at least 1).
template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  if (capacity == 0) throw std::invalid_argument("a bounded channel needs a capacity of at least 1");
  auto state = std::make_shared<detail::State<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

template <typename T>
std::pair<UnboundedSender<T>, Receiver<T>> unbounded_channel() {
  auto state = std::make_shared<detail::State<T>>(std::numeric_limits<std::size_t>::max());
  return {UnboundedSender<T>(state), Receiver<T>(state)};
}

}  // namespace velunor::async::mpsc
