#pragma once

// The never-blocking inbox both upload queues take their commands through:
// a pending list, a drain task that hands the commands to the queue task one
// at a time in submission order, and a flush that waits for the list to
// empty. Included only by the queues' own headers and sources.

#include <boost/asio/awaitable.hpp>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/duration.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/upload_queue/queue_task.hpp"

namespace velunor::client::upload_queue {

template <class Command>
struct InboxState {
  std::deque<Command> pending;
  bool draining = false;
};

template <class Command, class Inspection>
struct InboxShared {
  using Queue = QueueHandle<Command, Inspection>;
  // Whether an incoming command replaces the newest pending one.
  using Supersedes = bool (*)(const Command& newest_pending, const Command& incoming);

  InboxShared(Queue q, async::RuntimeHandle h, Supersedes s)
      : queue(std::move(q)), handle(std::move(h)), supersedes(s) {}

  Queue queue;
  async::RuntimeHandle handle;
  Supersedes supersedes;
  std::mutex mutex;
  std::condition_variable drained;
  InboxState<Command> state;
};

namespace detail {

// Hands the pending commands to the queue task one at a time, each only
// after the one before was applied. A closed channel drops the command, so
// the list still empties when the queue task has ended.
template <class Command, class Inspection>
boost::asio::awaitable<void> drain(std::shared_ptr<InboxShared<Command, Inspection>> shared) {
  using RequestType = Request<Command, Inspection>;
  for (;;) {
    std::optional<Command> next;
    {
      std::lock_guard lock(shared->mutex);
      if (shared->state.pending.empty()) {
        shared->state.draining = false;
        shared->drained.notify_all();
      } else {
        next.emplace(std::move(shared->state.pending.front()));
        shared->state.pending.pop_front();
      }
    }
    if (!next) co_return;
    auto [done, applied] = async::oneshot::channel<std::monostate>();
    RequestType request{typename RequestType::Apply{std::move(*next), std::move(done)}};
    auto sending = shared->queue.sender.send(std::move(request));
    auto sent = co_await std::move(sending);
    if (!sent) continue;
    auto waiting = applied.receive();
    (void)co_await std::move(waiting);
  }
}

// One flush's missed deadline, set under the inbox mutex.
struct FlushExpiry {
  bool expired = false;
};

// Marks the flush's deadline as missed when the sleep that watches it ends
// or its frame goes away unfinished (aborted, or refused by a stopped
// runtime), and wakes the flushing thread.
template <class Command, class Inspection>
class ExpireOnDrop {
 public:
  ExpireOnDrop(std::shared_ptr<InboxShared<Command, Inspection>> shared, std::shared_ptr<FlushExpiry> expiry)
      : shared_(std::move(shared)), expiry_(std::move(expiry)) {}
  ExpireOnDrop(ExpireOnDrop&& other) noexcept = default;
  ExpireOnDrop& operator=(ExpireOnDrop&&) = delete;
  ~ExpireOnDrop() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    expiry_->expired = true;
    shared_->drained.notify_all();
  }

 private:
  std::shared_ptr<InboxShared<Command, Inspection>> shared_;
  std::shared_ptr<FlushExpiry> expiry_;
};

template <class Command, class Inspection>
boost::asio::awaitable<void> expire(ExpireOnDrop<Command, Inspection> guard,
                                    std::shared_ptr<const async::ClientClock> clock, async::Duration deadline) {
  const auto now = clock->now();
  if (deadline > now) co_await clock->sleep(deadline.saturating_sub(now));
  (void)guard;
}

}  // namespace detail

template <class Command, class Inspection>
class Inbox {
 public:
  using Shared = InboxShared<Command, Inspection>;

  Inbox(typename Shared::Queue queue, async::RuntimeHandle handle, typename Shared::Supersedes supersedes)
      : shared_(std::make_shared<Shared>(std::move(queue), std::move(handle), supersedes)) {}

  // Appends the command and starts a drain task when none runs; never waits
  // for the queue.
  void submit(Command command) {
    bool was_draining = false;
    {
      std::lock_guard lock(shared_->mutex);
      auto& pending = shared_->state.pending;
      if (!pending.empty() && shared_->supersedes != nullptr && shared_->supersedes(pending.back(), command)) {
        pending.pop_back();
      }
      pending.push_back(std::move(command));
      was_draining = std::exchange(shared_->state.draining, true);
    }
    if (!was_draining) (void)shared_->handle.spawn(detail::drain<Command, Inspection>(shared_));
  }

  // Blocks this thread until every submitted command has been applied by the
  // queue task or dropped because it has ended, or until `clock` reaches
  // `deadline` (false; the commands stay pending). The deadline is watched by
  // a sleep on `clock`, so a test clock's advance wakes the waiter; a runtime
  // that can no longer run that sleep ends the wait as a missed deadline.
  bool flush(const std::shared_ptr<const async::ClientClock>& clock, async::Duration deadline) {
    {
      std::lock_guard lock(shared_->mutex);
      if (idle()) return true;
    }
    if (clock->now() >= deadline) return false;
    auto expiry = std::make_shared<detail::FlushExpiry>();
    detail::ExpireOnDrop<Command, Inspection> guard(shared_, expiry);
    auto watch = shared_->handle.spawn(detail::expire<Command, Inspection>(std::move(guard), clock, deadline));
    bool done = false;
    {
      std::unique_lock lock(shared_->mutex);
      shared_->drained.wait(lock, [&] { return idle() || expiry->expired; });
      done = idle();
    }
    // Outside the lock: dropping the sleep's frame takes the lock to mark it.
    watch.abort();
    return done;
  }

  const typename Shared::Queue& queue() const noexcept { return shared_->queue; }
  // Shows the pending list and the draining flag to `visit` under the mutex.
  template <class F>
  void inspect_pending(F&& visit) const {
    std::lock_guard lock(shared_->mutex);
    visit(std::as_const(shared_->state));
  }

 private:
  // Under the mutex.
  bool idle() const { return !shared_->state.draining && shared_->state.pending.empty(); }

  std::shared_ptr<Shared> shared_;
};

}  // namespace velunor::client::upload_queue
