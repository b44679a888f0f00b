#pragma once

// The task skeleton both upload queues run on: the one queue task that owns
// the request channel, the wake-up timer and the running delivery, and the
// turns in which every read or change of the queue's state runs on the
// blocking pool under the queue's mutex. Included only by the queues' own
// sources.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/async/abort_on_drop.hpp"
#include "velunor/async/client_clock.hpp"
#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/race.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/upload_queue/effects.hpp"

namespace velunor::client::upload_queue {

// An item of a queue's request channel.
template <class Command, class Inspection>
struct Request {
  // A command; `done` is completed once it has been applied and stored.
  struct Apply {
    Command command;
    async::oneshot::Sender<std::monostate> done;
  };
  struct Inspect {
    async::oneshot::Sender<Inspection> reply;
  };
  // Completed once no delivery runs.
  struct AwaitIdle {
    async::oneshot::Sender<std::monostate> done;
  };

  std::variant<Apply, Inspect, AwaitIdle> value;
};

// What the queue task owns: the channel's sending side and the task, which
// is aborted when the last holder lets go. The drain task of the inbox and
// tests use it.
template <class Command, class Inspection>
struct QueueHandle {
  using RequestType = Request<Command, Inspection>;

  async::mpsc::Sender<RequestType> sender;
  std::shared_ptr<async::AbortOnDrop<void, error::ClientError>> task;

  // A snapshot of the state, none when the queue task has ended.
  boost::asio::awaitable<std::optional<Inspection>> inspection() const {
    auto [reply, answer] = async::oneshot::channel<Inspection>();
    RequestType request{typename RequestType::Inspect{std::move(reply)}};
    auto sending = sender.send(std::move(request));
    auto sent = co_await std::move(sending);
    if (!sent) co_return std::nullopt;
    auto receiving = answer.receive();
    auto received = co_await std::move(receiving);
    if (!received) co_return std::nullopt;
    co_return std::move(*received);
  }

  // Completes once no delivery runs; false when the queue task has ended.
  boost::asio::awaitable<bool> await_idle() const {
    auto [done, idle] = async::oneshot::channel<std::monostate>();
    RequestType request{typename RequestType::AwaitIdle{std::move(done)}};
    auto sending = sender.send(std::move(request));
    auto sent = co_await std::move(sending);
    if (!sent) co_return false;
    auto receiving = idle.receive();
    auto received = co_await std::move(receiving);
    co_return received.has_value();
  }
};

// The queue's state machine behind its mutex, shared by the queue task, the
// running delivery, the send authorisations and the turns in flight.
template <class Core>
class Shared : public std::enable_shared_from_this<Shared<Core>> {
 public:
  Shared(async::RuntimeHandle handle, Core core) : handle_(std::move(handle)), core_(std::move(core)) {}

  const async::RuntimeHandle& handle() const noexcept { return handle_; }

  // Runs `step` on the core on the blocking pool: lock, step, read the
  // effects, unlock. None when the job could not run to its end.
  template <class Step, class R = std::invoke_result_t<Step&, Core&>>
  boost::asio::awaitable<std::optional<std::pair<R, Effects>>> turn(Step step) {
    auto job = handle_.run_blocking([self = this->shared_from_this(), step = std::move(step)]() mutable {
      std::lock_guard lock(self->mutex_);
      R result = step(self->core_);
      Effects effects = self->core_.effects();
      return std::pair<R, Effects>(std::move(result), std::move(effects));
    });
    auto outcome = co_await std::move(job);
    if (!outcome) co_return std::nullopt;
    co_return std::move(*outcome);
  }

 private:
  async::RuntimeHandle handle_;
  std::mutex mutex_;
  Core core_;
};

// Asks `consent` on the blocking pool, never under a queue's lock; a job that
// cannot run counts as a refusal.
inline boost::asio::awaitable<bool> consented(async::RuntimeHandle handle, std::function<bool()> consent) {
  auto asking = handle.run_blocking([check = std::move(consent)]() { return check ? check() : false; });
  auto agreed = co_await std::move(asking);
  co_return agreed&&* agreed;
}

using Authorized = std::expected<void, error::ClientError>;
// The gate handed to a queue's client, asked right before each request.
using SendGate = std::shared_ptr<const std::function<boost::asio::awaitable<Authorized>()>>;

namespace detail {

template <class Core>
boost::asio::awaitable<Authorized> authorize(std::shared_ptr<Shared<Core>> shared, std::function<bool()> consent,
                                             std::uint64_t epoch) {
  const auto cancelled = std::unexpected(error::ClientError::cancelled());
  auto checking = shared->turn([epoch](Core& core) { return core.may_send(epoch); });
  auto allowed = co_await std::move(checking);
  if (!allowed || !allowed->first) co_return cancelled;
  auto asking = consented(shared->handle(), std::move(consent));
  if (!co_await std::move(asking)) co_return cancelled;
  auto rechecking = shared->turn([epoch](Core& core) { return core.may_send(epoch); });
  auto still = co_await std::move(rechecking);
  if (!still || !still->first) co_return cancelled;
  co_return Authorized();
}

}  // namespace detail

// The send authorisation of one delivery: each call lets the request go
// while the delivery's epoch is current and nothing blocks sending
// (Core::may_send), the consent callback agrees in between, and the
// state still allows it after; otherwise Cancelled.
template <class Core>
SendGate send_authorization(std::shared_ptr<Shared<Core>> shared, std::function<bool()> consent, std::uint64_t epoch) {
  return std::make_shared<const std::function<boost::asio::awaitable<Authorized>()>>(
      [shared = std::move(shared), consent = std::move(consent), epoch] {
        return detail::authorize<Core>(shared, consent, epoch);
      });
}

// A batch a delivery took, with the epoch it belongs to and the device
// lookup it was taken with.
template <class Core, class Device>
struct TakenBatch {
  std::uint64_t epoch = 0;
  std::shared_ptr<const typename Core::Batch> batch;
  Device device;
};

// The first steps of a delivery: the start turn, the sender's device lookup
// and the batch turn (Core::take_send). Unexpected when the delivery ends
// there, with whether it was cut short because a turn could not run.
template <class Core, class Sender>
auto take_batch(std::shared_ptr<Shared<Core>> shared, std::shared_ptr<Sender> sender) -> boost::asio::awaitable<
    std::expected<TakenBatch<Core, typename decltype(sender->stored_device())::value_type>, bool>> {
  using Device = typename decltype(sender->stored_device())::value_type;
  auto starting = shared->turn([](Core& core) { return core.start_delivery(); });
  auto started = co_await std::move(starting);
  if (!started) co_return std::unexpected(true);
  const std::uint64_t epoch = started->first;

  auto looking_up = sender->stored_device();
  Device device = co_await std::move(looking_up);
  // Turns capture copies: a turn already running outlives an aborted delivery.
  auto taking = shared->turn([epoch, device](Core& core) { return core.take_send(epoch, device); });
  auto taken = co_await std::move(taking);
  if (!taken) co_return std::unexpected(true);
  if (!taken->first) co_return std::unexpected(false);
  co_return TakenBatch<Core, Device>{epoch, std::make_shared<const typename Core::Batch>(std::move(*taken->first)),
                                     std::move(device)};
}

// The parts of the queue task that differ between the queues.
template <class Core, class Command>
struct TaskHooks {
  // Applies one command through the turns it needs; the effects of its last
  // turn, none when a turn could not run.
  std::function<boost::asio::awaitable<std::optional<Effects>>(std::shared_ptr<Shared<Core>>, Command)> apply;
  // One delivery; true when it was cut short.
  std::function<boost::asio::awaitable<bool>(std::shared_ptr<Shared<Core>>)> deliver;
};

namespace detail {

struct DeliveryEnded {
  bool cut_short = false;
};
struct TimerFired {
  std::uint64_t generation = 0;
};
using Internal = std::variant<DeliveryEnded, TimerFired>;

// A spawned task that is aborted when its slot lets go of it.
class AbortingTask {
 public:
  explicit AbortingTask(async::JoinHandle<void> handle) : handle_(std::move(handle)) {}
  AbortingTask(AbortingTask&& other) noexcept : handle_(std::exchange(other.handle_, std::nullopt)) {}
  AbortingTask& operator=(AbortingTask&&) = delete;
  ~AbortingTask() {
    if (handle_) handle_->abort();
  }

 private:
  std::optional<async::JoinHandle<void>> handle_;
};

inline boost::asio::awaitable<void> timer_task(std::shared_ptr<const async::ClientClock> clock, async::Duration at,
                                               std::uint64_t generation,
                                               async::mpsc::UnboundedSender<Internal> events) {
  // Measured from now rather than from when the wake-up was armed, so a
  // timer that starts late still fires at its instant.
  const async::Duration now = clock->now();
  auto sleeping = clock->sleep(at.saturating_sub(now));
  co_await std::move(sleeping);
  (void)events.send(Internal{TimerFired{generation}});
}

template <class Core>
boost::asio::awaitable<void> delivery_task(
    std::function<boost::asio::awaitable<bool>(std::shared_ptr<Shared<Core>>)> deliver,
    std::shared_ptr<Shared<Core>> shared, async::mpsc::UnboundedSender<Internal> events) {
  bool cut_short = true;
  try {
    auto delivering = deliver(std::move(shared));
    cut_short = co_await std::move(delivering);
  } catch (...) {
    cut_short = true;
  }
  (void)events.send(Internal{DeliveryEnded{cut_short}});
}

}  // namespace detail

// The queue task. Core provides effects(), timer_fired(generation),
// delivery_ended(cut_short) and inspection(). Each pass takes, in this order,
// a finished delivery or a fired timer, then a request; while a turn runs,
// nothing else is looked at. Ends when every sender of the request channel
// is gone, dropping the delivery, the timer and the parked idle waiters.
template <class Core, class Command, class Inspection>
boost::asio::awaitable<std::expected<void, error::ClientError>> run(
    std::shared_ptr<Shared<Core>> shared, async::mpsc::Receiver<Request<Command, Inspection>> requests,
    TaskHooks<Core, Command> hooks, std::shared_ptr<const async::ClientClock> clock) {
  using RequestType = Request<Command, Inspection>;
  auto channel = async::mpsc::unbounded_channel<detail::Internal>();
  auto& events_sender = channel.first;
  auto& events = channel.second;
  std::optional<detail::AbortingTask> delivery;
  std::optional<std::pair<std::uint64_t, detail::AbortingTask>> timer;
  std::vector<async::oneshot::Sender<std::monostate>> idle_waiters;

  const auto reconcile = [&](const Effects& effects) {
    if (!effects.wake) {
      timer.reset();
    } else if (!timer || timer->first != effects.wake->generation) {
      timer.reset();
      timer.emplace(effects.wake->generation, detail::AbortingTask(shared->handle().spawn(detail::timer_task(
                                                  clock, effects.wake->at, effects.wake->generation, events_sender))));
    }
    if (effects.deliver && !delivery) {
      delivery.emplace(shared->handle().spawn(detail::delivery_task<Core>(hooks.deliver, shared, events_sender)));
    }
  };

  for (;;) {
    auto next_event = events.receive();
    auto next_request = requests.receive();
    auto ready = co_await async::race(std::move(next_event), std::move(next_request));
    if (ready.index() == 0) {
      auto& event = std::get<0>(ready);
      if (!event) continue;
      if (const auto* ended = std::get_if<detail::DeliveryEnded>(&*event)) {
        delivery.reset();
        const bool cut_short = ended->cut_short;
        auto turning = shared->turn([cut_short](Core& core) {
          core.delivery_ended(cut_short);
          return std::monostate{};
        });
        auto turned = co_await std::move(turning);
        if (turned) reconcile(turned->second);
        if (!delivery) {
          for (auto& waiter : idle_waiters) (void)waiter.send(std::monostate{});
          idle_waiters.clear();
        }
        continue;
      }
      const std::uint64_t generation = std::get<detail::TimerFired>(*event).generation;
      if (!timer || timer->first != generation) continue;  // a timer already replaced
      timer.reset();
      auto turning = shared->turn([generation](Core& core) {
        core.timer_fired(generation);
        return std::monostate{};
      });
      auto turned = co_await std::move(turning);
      if (turned) reconcile(turned->second);
      continue;
    }
    auto& request = std::get<1>(ready);
    if (!request) break;
    if (auto* apply = std::get_if<typename RequestType::Apply>(&request->value)) {
      auto applying = hooks.apply(shared, std::move(apply->command));
      auto effects = co_await std::move(applying);
      if (effects) reconcile(*effects);
      (void)apply->done.send(std::monostate{});
    } else if (auto* inspect = std::get_if<typename RequestType::Inspect>(&request->value)) {
      auto turning = shared->turn([](Core& core) { return core.inspection(); });
      auto turned = co_await std::move(turning);
      if (turned) {
        reconcile(turned->second);
        (void)inspect->reply.send(std::move(turned->first));
      }
    } else {
      auto& idle = std::get<typename RequestType::AwaitIdle>(request->value);
      if (delivery) {
        idle_waiters.push_back(std::move(idle.done));
      } else {
        (void)idle.done.send(std::monostate{});
      }
    }
  }
  co_return std::expected<void, error::ClientError>();
}

// Builds the request channel of `capacity` slots, spawns the queue task on
// the shared state's runtime and returns its handle.
template <class Core, class Command, class Inspection>
QueueHandle<Command, Inspection> start(std::shared_ptr<Shared<Core>> shared, TaskHooks<Core, Command> hooks,
                                       std::shared_ptr<const async::ClientClock> clock, std::size_t capacity = 64) {
  auto [sender, receiver] = async::mpsc::channel<Request<Command, Inspection>>(capacity);
  const async::RuntimeHandle handle = shared->handle();
  auto task = async::spawn_abort_on_drop<void, error::ClientError>(
      handle,
      run<Core, Command, Inspection>(std::move(shared), std::move(receiver), std::move(hooks), std::move(clock)));
  return QueueHandle<Command, Inspection>{
      std::move(sender), std::make_shared<async::AbortOnDrop<void, error::ClientError>>(std::move(task))};
}

}  // namespace velunor::client::upload_queue
