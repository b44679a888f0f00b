#include "velunor/client/reliability/queue.hpp"

#include "velunor/client/upload_queue/queue_task.hpp"

namespace velunor::client::reliability::queue {

namespace {

namespace asio = boost::asio;
using Shared = upload_queue::Shared<Core>;
using upload_queue::Effects;
using Batch = Core::Batch;

// Applies the command in one turn; a marker reply is called after the turn
// has let go of the mutex, since the recorder takes its own lock in it.
asio::awaitable<std::optional<Effects>> apply(std::shared_ptr<Shared> shared, ReliabilityQueueCommand command) {
  auto turning =
      shared->turn([command = std::make_shared<ReliabilityQueueCommand>(std::move(command))](Core& core) mutable {
        return std::make_shared<Core::AfterTurn>(core.apply(std::move(*command)));
      });
  auto turned = co_await std::move(turning);
  if (!turned) co_return std::nullopt;
  if (*turned->first) (*turned->first)();
  co_return turned->second;
}

// One delivery: true when a turn could not run and it was cut short.
asio::awaitable<bool> deliver(std::shared_ptr<Shared> shared, std::shared_ptr<ReliabilityEventSending> sender,
                              ConsentCheck consent) {
  auto taking = upload_queue::take_batch(shared, sender);
  auto taken = co_await std::move(taking);
  if (!taken) co_return taken.error();
  const std::uint64_t epoch = taken->epoch;
  const auto batch = taken->batch;
  const StoredDeviceResult device_at_batch = taken->device;

  const SendAuthorization authorization = upload_queue::send_authorization(shared, std::move(consent), epoch);
  auto negotiating = sender->diagnostic_version_authorized(authorization);
  const DiagnosticVersionResult version = co_await std::move(negotiating);
  auto settling = shared->turn([epoch, batch, version](Core& core) { return core.negotiated(epoch, *batch, version); });
  auto settled = co_await std::move(settling);
  if (!settled) co_return true;
  if (!settled->first) co_return false;
  const std::optional<std::uint64_t> accepted = *settled->first;

  auto looking_again = sender->stored_device();
  const StoredDeviceResult device_now = co_await std::move(looking_again);
  const std::optional<std::string> device_seen = device_at_batch ? *device_at_batch : std::nullopt;
  auto packing = shared->turn([epoch, batch, accepted, device_seen, device_now](Core& core) {
    return core.take_outgoing(epoch, *batch, accepted, device_seen, device_now);
  });
  auto packed = co_await std::move(packing);
  if (!packed) co_return true;
  if (!packed->first) co_return false;
  const Batch outgoing = std::move(*packed->first);

  auto submitting = sender->submit_authorized(outgoing, authorization);
  const SubmitResult outcome = co_await std::move(submitting);
  auto answering = shared->turn([epoch, batch, outcome](Core& core) {
    core.answered(epoch, *batch, outcome);
    return std::monostate{};
  });
  auto answered = co_await std::move(answering);
  co_return !answered.has_value();
}

}  // namespace

ReliabilityQueue::Builder ReliabilityQueue::builder(std::shared_ptr<store::ReliabilityQueueStore> store,
                                                    std::shared_ptr<ReliabilityEventSending> sender,
                                                    std::shared_ptr<const async::ClientClock> clock,
                                                    std::shared_ptr<const async::WallClock> wall_clock,
                                                    ReliabilityQueueFacts facts) {
  return Builder(std::move(store), std::move(sender), std::move(clock), std::move(wall_clock), std::move(facts));
}

ReliabilityQueue ReliabilityQueue::Builder::build(const async::RuntimeHandle& handle) const {
  auto shared = std::make_shared<Shared>(
      handle, Core(store, clock, wall_clock, facts, static_cast<const ReliabilityQueueSettings&>(*this)));
  upload_queue::TaskHooks<Core, ReliabilityQueueCommand> hooks{
      &apply, [sender = sender, consent = consent](std::shared_ptr<Shared> s) {
        return deliver(std::move(s), sender, consent);
      }};
  return ReliabilityQueue(upload_queue::start<Core, ReliabilityQueueCommand, ReliabilityQueueInspection>(
      std::move(shared), std::move(hooks), clock));
}

}  // namespace velunor::client::reliability::queue
