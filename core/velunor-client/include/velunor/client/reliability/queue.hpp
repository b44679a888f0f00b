#pragma once

#include <memory>
#include <optional>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/client/reliability/event_sending.hpp"
#include "velunor/client/reliability/queue_command.hpp"
#include "velunor/client/reliability/queue_core.hpp"
#include "velunor/client/reliability/store.hpp"
#include "velunor/client/upload_queue/inbox.hpp"

namespace velunor::client::reliability::queue {

// The core's persistent, consent-gated uploader of reliability events: the
// sending side of its 64-slot request channel and its queue task.
class ReliabilityQueue : public upload_queue::QueueHandle<ReliabilityQueueCommand, ReliabilityQueueInspection> {
 public:
  class Builder;
  static Builder builder(std::shared_ptr<store::ReliabilityQueueStore> store,
                         std::shared_ptr<ReliabilityEventSending> sender,
                         std::shared_ptr<const async::ClientClock> clock,
                         std::shared_ptr<const async::WallClock> wall_clock, ReliabilityQueueFacts facts);

  explicit ReliabilityQueue(upload_queue::QueueHandle<ReliabilityQueueCommand, ReliabilityQueueInspection> handle)
      : QueueHandle(std::move(handle)) {}
};

// The parts of the queue with its timings, caps and hooks (the defaults of
// ReliabilityQueueSettings), all set before build.
class ReliabilityQueue::Builder : public ReliabilityQueueSettings {
 public:
  Builder(std::shared_ptr<store::ReliabilityQueueStore> store, std::shared_ptr<ReliabilityEventSending> sender,
          std::shared_ptr<const async::ClientClock> clock, std::shared_ptr<const async::WallClock> wall_clock,
          ReliabilityQueueFacts facts)
      : store(std::move(store)),
        sender(std::move(sender)),
        clock(std::move(clock)),
        wall_clock(std::move(wall_clock)),
        facts(std::move(facts)) {}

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
  ReliabilityQueue build(const async::RuntimeHandle& handle) const;

  std::shared_ptr<store::ReliabilityQueueStore> store;
  std::shared_ptr<ReliabilityEventSending> sender;
  std::shared_ptr<const async::ClientClock> clock;
  std::shared_ptr<const async::WallClock> wall_clock;
  ReliabilityQueueFacts facts;
};

using ReliabilityQueueBuilder = ReliabilityQueue::Builder;

// How the recorder hands commands to the queue; never waits for it.
class ReliabilityQueueSubmitting {
 public:
  virtual ~ReliabilityQueueSubmitting() = default;
  virtual void submit(ReliabilityQueueCommand command) = 0;
};

// The never-blocking inbox of the queue.
class ReliabilityQueueInbox final : public ReliabilityQueueSubmitting {
 public:
  ReliabilityQueueInbox(ReliabilityQueue queue, async::RuntimeHandle handle)
      : inbox_(std::move(queue), std::move(handle), &ReliabilityQueueCommand::supersedes) {}

  void submit(ReliabilityQueueCommand command) override { inbox_.submit(std::move(command)); }
  // Blocks until every submitted command was applied and stored, or until
  // `clock` reached `deadline` (false; the commands are still delivered
  // later).
  bool flush(const std::shared_ptr<const async::ClientClock>& clock, async::Duration deadline) {
    return inbox_.flush(clock, deadline);
  }

  const ReliabilityQueue::QueueHandle& queue() const noexcept { return inbox_.queue(); }
  template <class F>
  void inspect_pending(F&& visit) const {
    inbox_.inspect_pending(std::forward<F>(visit));
  }

 private:
  upload_queue::Inbox<ReliabilityQueueCommand, ReliabilityQueueInspection> inbox_;
};

}  // namespace velunor::client::reliability::queue
