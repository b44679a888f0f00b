#include "velunor/async/notify.hpp"

namespace velunor::async {

namespace {
constexpr std::uint64_t woken_by_one = 1;
constexpr std::uint64_t woken_by_all = 2;
}  // namespace

struct Notify::State final : detail::SharedState {
  bool permit = false;
  detail::WaitQueue waiters;

  void notify_one() {
    detail::Wakeups wakeups;
    std::lock_guard lock(mutex);
    if (!waiters.wake_one(wakeups, woken_by_one)) permit = true;
  }
};

boost::asio::awaitable<void> Notify::wait(std::shared_ptr<State> s) {
  auto take_permit = [&] { return std::exchange(s->permit, false); };
  {
    std::lock_guard lock(s->mutex);
    if (take_permit()) co_return;
  }
  const auto tag = co_await detail::park(s, s->waiters, take_permit);
  if (detail::is_cancelled(co_await boost::asio::this_coro::cancellation_state)) {
    // It holds a notification (handed over, or the permit it took when it
    // registered) that it will not act on: pass it on.
    if (tag == woken_by_one || tag == detail::ready_at_once) s->notify_one();
    detail::throw_cancelled();
  }
}

Notify::Notify() : state_(std::make_shared<State>()) {}

void Notify::notify_one() { state_->notify_one(); }

void Notify::notify_waiters() {
  detail::Wakeups wakeups;
  std::lock_guard lock(state_->mutex);
  state_->waiters.wake_all(wakeups, woken_by_all);
}

boost::asio::awaitable<void> Notify::notified() const { return wait(state_); }

}  // namespace velunor::async
