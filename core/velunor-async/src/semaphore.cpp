#include "velunor/async/semaphore.hpp"

namespace velunor::async {

namespace {
constexpr std::uint64_t granted = 1;
}  // namespace

struct Semaphore::State final : detail::SharedState {
  explicit State(std::size_t permits) : available(permits) {}

  // Under the lock: serve waiters from the front while their whole request fits.
  void grant(detail::Wakeups& wakeups) {
    while (!waiters.empty() && available >= waiters.front_value()) {
      available -= waiters.front_value();
      waiters.wake_one(wakeups, granted);
    }
  }
  void after_cancel(detail::WaitQueue&, detail::Wakeups& wakeups) override { grant(wakeups); }

  void release(std::size_t count) {
    detail::Wakeups wakeups;
    std::lock_guard lock(mutex);
    available += count;
    grant(wakeups);
  }

  bool take_now(std::size_t count) {
    if (!waiters.empty() || available < count) return false;
    available -= count;
    return true;
  }

  std::size_t available;
  detail::WaitQueue waiters;
};

namespace {

boost::asio::awaitable<SemaphorePermit> acquire_permits(std::shared_ptr<Semaphore::State> s, std::size_t count,
                                                        SemaphorePermit (*make)(std::shared_ptr<Semaphore::State>,
                                                                                std::size_t)) {
  {
    std::lock_guard lock(s->mutex);
    if (s->take_now(count)) co_return make(s, count);
  }
  auto ready = [&] { return s->take_now(count); };
  co_await detail::park(s, s->waiters, ready, count);
  // Either path above took the permits for us; an abandoned waiter returns them.
  if (detail::is_cancelled(co_await boost::asio::this_coro::cancellation_state)) {
    s->release(count);
    detail::throw_cancelled();
  }
  co_return make(s, count);
}

}  // namespace

Semaphore::Semaphore(std::size_t permits) : state_(std::make_shared<State>(permits)) {}

boost::asio::awaitable<SemaphorePermit> Semaphore::acquire(std::size_t count) const {
  return acquire_permits(state_, count,
                         [](std::shared_ptr<State> s, std::size_t n) { return SemaphorePermit(std::move(s), n); });
}

std::optional<SemaphorePermit> Semaphore::try_acquire(std::size_t count) const {
  std::lock_guard lock(state_->mutex);
  if (!state_->take_now(count)) return std::nullopt;
  return SemaphorePermit(state_, count);
}

void Semaphore::add_permits(std::size_t count) const { state_->release(count); }

std::size_t Semaphore::available_permits() const {
  std::lock_guard lock(state_->mutex);
  return state_->available;
}

SemaphorePermit::SemaphorePermit(SemaphorePermit&& other) noexcept
    : state_(std::move(other.state_)), count_(std::exchange(other.count_, 0)) {}

SemaphorePermit& SemaphorePermit::operator=(SemaphorePermit&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

SemaphorePermit::~SemaphorePermit() { release(); }

void SemaphorePermit::release() noexcept {
  if (state_ && count_ > 0) state_->release(count_);
  state_.reset();
  count_ = 0;
}

}  // namespace velunor::async
