#pragma once

#include <memory>
#include <ostream>
#include <utility>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/client/dictation_traces/queue_command.hpp"
#include "velunor/client/dictation_traces/queue_core.hpp"
#include "velunor/client/dictation_traces/trace_sending.hpp"
#include "velunor/client/reliability/store.hpp"
#include "velunor/client/upload_queue/inbox.hpp"

namespace velunor::client::dictation_traces::queue {

// The core's persistent, consent-gated uploader of dictation traces: the
// sending side of its 64-slot request channel and its queue task.
class DictationTraceQueue : public upload_queue::QueueHandle<DictationTraceCommand, DictationTraceQueueInspection> {
 public:
  class Builder;
  static Builder builder(std::shared_ptr<reliability::store::ReliabilityQueueStore> store,
                         std::shared_ptr<DictationTraceSending> sender, std::shared_ptr<const async::ClientClock> clock,
                         std::shared_ptr<const async::WallClock> wall_clock);

  explicit DictationTraceQueue(upload_queue::QueueHandle<DictationTraceCommand, DictationTraceQueueInspection> handle)
      : QueueHandle(std::move(handle)) {}

  // Hands one command to the queue task and waits until it was applied;
  // returns at once, the command dropped, when the task has ended.
  boost::asio::awaitable<void> apply(DictationTraceCommand command) const;

  // DictationTraceQueue { sender: .., _task: .. }
  friend std::ostream& operator<<(std::ostream& out, const DictationTraceQueue& queue);
};

// The parts of the queue with its timings, caps and hooks (the defaults of
// DictationTraceQueueSettings), all set before build.
class DictationTraceQueue::Builder : public DictationTraceQueueSettings {
 public:
  Builder(std::shared_ptr<reliability::store::ReliabilityQueueStore> store,
          std::shared_ptr<DictationTraceSending> sender, std::shared_ptr<const async::ClientClock> clock,
          std::shared_ptr<const async::WallClock> wall_clock)
      : store(std::move(store)),
        sender(std::move(sender)),
        clock(std::move(clock)),
        wall_clock(std::move(wall_clock)) {}

  Builder& with_consent(ConsentCheck check) & {
    consent = std::move(check);
    return *this;
  }
  Builder&& with_consent(ConsentCheck check) && {
    consent = std::move(check);
    return std::move(*this);
  }

  // Spawns the queue task on `handle`. Nothing is read from the store until
  // the first command or inspection.
  DictationTraceQueue build(const async::RuntimeHandle& handle) const;

  std::shared_ptr<reliability::store::ReliabilityQueueStore> store;
  std::shared_ptr<DictationTraceSending> sender;
  std::shared_ptr<const async::ClientClock> clock;
  std::shared_ptr<const async::WallClock> wall_clock;
};

using DictationTraceQueueBuilder = DictationTraceQueue::Builder;

// How the recorder and the session observer hand commands to the queue;
// never waits for it.
class DictationTraceSubmitting {
 public:
  virtual ~DictationTraceSubmitting() = default;
  virtual void submit(DictationTraceCommand command) = 0;
};

// The never-blocking inbox of the queue. Commands reach the queue strictly
// in submission order, none merged with another.
class DictationTraceInbox final : public DictationTraceSubmitting {
 public:
  DictationTraceInbox(DictationTraceQueue queue, async::RuntimeHandle handle)
      : inbox_(std::move(queue), std::move(handle), nullptr) {}

  void submit(DictationTraceCommand command) override { inbox_.submit(std::move(command)); }
  // Blocks until every submitted command was applied and stored, or until
  // `clock` reached `deadline` (false; the commands are still delivered
  // later).
  bool flush(const std::shared_ptr<const async::ClientClock>& clock, async::Duration deadline) {
    return inbox_.flush(clock, deadline);
  }

  const DictationTraceQueue::QueueHandle& queue() const noexcept { return inbox_.queue(); }
  template <class F>
  void inspect_pending(F&& visit) const {
    inbox_.inspect_pending(std::forward<F>(visit));
  }

  // DictationTraceInbox { shared: InboxShared { queue: .., handle: .., state: .. } }
  friend std::ostream& operator<<(std::ostream& out, const DictationTraceInbox& inbox);

 private:
  upload_queue::Inbox<DictationTraceCommand, DictationTraceQueueInspection> inbox_;
};

}  // namespace velunor::client::dictation_traces::queue
