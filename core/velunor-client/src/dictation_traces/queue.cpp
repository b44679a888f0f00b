#include "velunor/client/dictation_traces/queue.hpp"

#include "velunor/client/upload_queue/queue_task.hpp"

namespace velunor::client::dictation_traces::queue {

namespace {

namespace asio = boost::asio;
using Shared = upload_queue::Shared<Core>;
using upload_queue::Effects;
using Batch = Core::Batch;

// A trace is queued only with consent, asked for each one before its turn.
asio::awaitable<std::optional<Effects>> apply(std::shared_ptr<Shared> shared, ConsentCheck consent,
                                              DictationTraceCommand command) {
  bool agreed = true;
  if (std::holds_alternative<DictationTraceCommand::Enqueue>(command.value)) {
    auto asking = upload_queue::consented(shared->handle(), consent);
    agreed = co_await std::move(asking);
  }
  auto turning =
      shared->turn([command = std::make_shared<DictationTraceCommand>(std::move(command)), agreed](Core& core) mutable {
        core.apply(std::move(*command), agreed);
        return std::monostate{};
      });
  auto turned = co_await std::move(turning);
  if (!turned) co_return std::nullopt;
  co_return turned->second;
}

// One delivery: true when a turn could not run and it was cut short.
asio::awaitable<bool> deliver(std::shared_ptr<Shared> shared, std::shared_ptr<DictationTraceSending> sender,
                              ConsentCheck consent) {
  auto taking = upload_queue::take_batch(shared, sender);
  auto taken = co_await std::move(taking);
  if (!taken) co_return taken.error();
  const std::uint64_t epoch = taken->epoch;
  const auto batch = taken->batch;

  auto submitting =
      sender->submit_authorized(*batch, upload_queue::send_authorization(shared, std::move(consent), epoch));
  const TraceSubmitResult outcome = co_await std::move(submitting);
  auto answering = shared->turn([epoch, batch, outcome](Core& core) {
    core.answered(epoch, *batch, outcome);
    return std::monostate{};
  });
  auto answered = co_await std::move(answering);
  co_return !answered.has_value();
}

}  // namespace

DictationTraceQueue::Builder DictationTraceQueue::builder(
    std::shared_ptr<reliability::store::ReliabilityQueueStore> store, std::shared_ptr<DictationTraceSending> sender,
    std::shared_ptr<const async::ClientClock> clock, std::shared_ptr<const async::WallClock> wall_clock) {
  return Builder(std::move(store), std::move(sender), std::move(clock), std::move(wall_clock));
}

DictationTraceQueue DictationTraceQueue::Builder::build(const async::RuntimeHandle& handle) const {
  const DictationTraceQueueSettings& settings = *this;
  auto shared = std::make_shared<Shared>(handle, Core(store, clock, wall_clock, settings));
  upload_queue::TaskHooks<Core, DictationTraceCommand> hooks{
      [consent = consent](std::shared_ptr<Shared> s, DictationTraceCommand command) {
        return queue::apply(std::move(s), consent, std::move(command));
      },
      [sender = sender, consent = consent](std::shared_ptr<Shared> s) {
        return deliver(std::move(s), sender, consent);
      }};
  return DictationTraceQueue(upload_queue::start<Core, DictationTraceCommand, DictationTraceQueueInspection>(
      std::move(shared), std::move(hooks), clock));
}

asio::awaitable<void> DictationTraceQueue::apply(DictationTraceCommand command) const {
  auto [done, applied] = async::oneshot::channel<std::monostate>();
  RequestType request{RequestType::Apply{std::move(command), std::move(done)}};
  auto sending = sender.send(std::move(request));
  if (!co_await std::move(sending)) co_return;
  auto waiting = applied.receive();
  (void)co_await std::move(waiting);
}

namespace {

std::ostream& describe(std::ostream& out, const DictationTraceQueue::QueueHandle& queue) {
  return out << "DictationTraceQueue { sender: .., _task: " << (queue.task ? "AbortOnDrop(..)" : "None") << " }";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const DictationTraceQueue& queue) { return describe(out, queue); }

std::ostream& operator<<(std::ostream& out, const DictationTraceInbox& inbox) {
  out << "DictationTraceInbox { shared: InboxShared { queue: ";
  describe(out, inbox.queue()) << ", handle: .., state: ";
  inbox.inspect_pending([&out](const auto& state) {
    out << "InboxState { pending: [";
    bool first = true;
    for (const auto& command : state.pending) {
      out << (first ? "" : ", ") << command;
      first = false;
    }
    out << "], draining: " << (state.draining ? "true" : "false") << " }";
  });
  return out << " } }";
}

}  // namespace velunor::client::dictation_traces::queue
