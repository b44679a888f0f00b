#include "velunor/async/detail/wait_queue.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <optional>

namespace velunor::async::detail {

namespace asio = boost::asio;
using boost::system::error_code;

using Handler = asio::any_completion_handler<void(error_code, std::uint64_t)>;

class ParkedWaiters;

struct Waiter {
  // Emplaced, never assigned: the handler's move assignment in this Asio
  // release rewraps itself endlessly.
  std::optional<Handler> handler;
  asio::any_io_executor executor;
  std::weak_ptr<SharedState> state;
  std::uint64_t value = 0;
  std::uint64_t tag = 0;
  // Set while the waiter is linked into a queue (under the state's lock).
  WaitQueue* queue = nullptr;
  std::list<std::shared_ptr<Waiter>>::iterator position;
  // The parked waiters of the executor's context (under that registry's lock).
  ParkedWaiters* registry = nullptr;
  bool registered = false;
  std::list<std::shared_ptr<Waiter>>::iterator registry_position;
};

// Every waiter parked by coroutines of one execution context. When the context
// is destroyed its parked waiters are destroyed with it, as its own pending
// operations are, so a coroutine parked forever does not outlive its context.
class ParkedWaiters final : public asio::detail::execution_context_service_base<ParkedWaiters> {
 public:
  explicit ParkedWaiters(asio::execution_context& context)
      : asio::detail::execution_context_service_base<ParkedWaiters>(context) {}

  void add(const std::shared_ptr<Waiter>& waiter) {
    std::lock_guard lock(mutex_);
    if (shut_) return;
    waiter->registry = this;
    waiter->registered = true;
    waiter->registry_position = parked_.insert(parked_.end(), waiter);
  }

  void remove(Waiter& waiter) {
    std::lock_guard lock(mutex_);
    if (!waiter.registered) return;
    waiter.registered = false;
    parked_.erase(waiter.registry_position);
  }

  void shutdown() override;

 private:
  std::mutex mutex_;
  bool shut_ = false;
  std::list<std::shared_ptr<Waiter>> parked_;
};

struct WaitAccess {
  // Under the state's lock.
  static std::shared_ptr<Waiter> unlink(Waiter& waiter) {
    std::shared_ptr<Waiter> owned = *waiter.position;
    waiter.queue->waiters_.erase(waiter.position);
    waiter.queue = nullptr;
    if (waiter.registry != nullptr) waiter.registry->remove(waiter);
    return owned;
  }
  static void link(WaitQueue& queue, std::shared_ptr<Waiter> waiter) {
    Waiter& w = *waiter;
    w.queue = &queue;
    w.position = queue.waiters_.insert(queue.waiters_.end(), std::move(waiter));
  }
};

void ParkedWaiters::shutdown() {
  std::list<std::shared_ptr<Waiter>> parked;
  {
    std::lock_guard lock(mutex_);
    shut_ = true;
    parked.swap(parked_);
    for (auto& waiter : parked) waiter->registered = false;
  }
  for (auto& waiter : parked) {
    std::optional<Handler> dropped;
    if (auto state = waiter->state.lock()) {
      std::lock_guard lock(state->mutex);
      if (waiter->queue != nullptr) {
        WaitAccess::unlink(*waiter);
        dropped.emplace(std::move(*waiter->handler));
        waiter->handler.reset();
      }
    }
    // `dropped` goes here, outside every lock, and the parked coroutine with it.
  }
}

namespace {

// Resumes the waiter on its own executor, never inside the caller. The waker
// may run on another thread than the waiter's context: it counts as work of
// that context until the post has returned, so the context cannot finish and
// be destroyed while the post is still touching it.
void complete(const std::shared_ptr<Waiter>& waiter, error_code ec) {
  const auto work = asio::prefer(waiter->executor, asio::execution::outstanding_work.tracked);
  asio::post(work, [waiter, ec] { std::move (*waiter->handler)(ec, waiter->tag); });
}

// Installed in the waiting coroutine's cancellation slot. It holds no strong
// reference, so a waiter parked forever does not keep itself alive.
struct CancelWaiter {
  std::weak_ptr<SharedState> state;
  std::weak_ptr<Waiter> waiter;

  void operator()(asio::cancellation_type_t type) {
    if (type == asio::cancellation_type::none) return;
    const auto s = state.lock();
    const auto w = waiter.lock();
    if (!s || !w) return;
    std::shared_ptr<Waiter> taken;
    {
      Wakeups wakeups;
      std::lock_guard lock(s->mutex);
      if (w->queue == nullptr) return;  // already woken: it resumes normally
      WaitQueue& queue = *w->queue;
      taken = WaitAccess::unlink(*w);
      s->after_cancel(queue, wakeups);
    }
    complete(taken, asio::error::operation_aborted);
  }
};

}  // namespace

void SharedState::after_cancel(WaitQueue&, Wakeups&) {}

Wakeups::~Wakeups() {
  for (auto& waiter : woken_) complete(waiter, error_code());
}

void Wakeups::add(std::shared_ptr<Waiter> waiter) { woken_.push_back(std::move(waiter)); }

WaitQueue::~WaitQueue() {
  for (auto& waiter : waiters_) {
    waiter->queue = nullptr;
    if (waiter->registry != nullptr) waiter->registry->remove(*waiter);
  }
}

std::uint64_t WaitQueue::front_value() const noexcept { return waiters_.empty() ? 0 : waiters_.front()->value; }

bool WaitQueue::wake_one(Wakeups& wakeups, std::uint64_t tag) {
  if (waiters_.empty()) return false;
  auto waiter = WaitAccess::unlink(*waiters_.front());
  waiter->tag = tag;
  wakeups.add(std::move(waiter));
  return true;
}

void WaitQueue::wake_all(Wakeups& wakeups, std::uint64_t tag) {
  while (wake_one(wakeups, tag)) {
  }
}

asio::awaitable<std::uint64_t> park(std::shared_ptr<SharedState> state, WaitQueue& queue, FunctionRef<bool()> ready,
                                    std::uint64_t value) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(error_code, std::uint64_t)>(
      [state = std::move(state), queue = &queue, ready, value](auto handler) {
        auto waiter = std::make_shared<Waiter>();
        waiter->executor = asio::get_associated_executor(handler);
        waiter->state = state;
        waiter->value = value;
        auto& registry = asio::use_service<ParkedWaiters>(asio::query(waiter->executor, asio::execution::context));
        std::unique_lock lock(state->mutex);
        if (ready()) {
          lock.unlock();
          waiter->handler.emplace(std::move(handler));
          waiter->tag = ready_at_once;
          complete(waiter, error_code());
          return;
        }
        waiter->handler.emplace(std::move(handler));
        // The slot of the wrapped handler: the wrapper chains its own state
        // into the caller's slot.
        auto slot = asio::get_associated_cancellation_slot(*waiter->handler);
        if (slot.is_connected()) {
          slot.template emplace<CancelWaiter>(CancelWaiter{state, waiter});
        }
        registry.add(waiter);
        WaitAccess::link(*queue, std::move(waiter));
      },
      asio::use_awaitable);
}

void throw_cancelled() { throw boost::system::system_error(asio::error::operation_aborted); }

}  // namespace velunor::async::detail
