// GCC 12 mistakes the coroutine frames' sized delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "velunor/features/microphone/meter/meter_controller.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "velunor/async/task.hpp"
#include "velunor/async/watch.hpp"
#include "velunor/audio/level/meter_event.hpp"
#include "velunor/audio/level/meter_input.hpp"
#include "velunor/audio/watch_channel.hpp"

namespace velunor::features::microphone::meter {

using audio::level::MeterInput;
using audio::level::MicrophoneMeterEvent;
using audio::microphone::MicrophoneInputFailure;

struct MeterController::Shared {
  explicit Shared(std::shared_ptr<audio::level::LevelMeter> port) : meter(std::move(port)) {}

  // Takes the current run out (the caller holds the mutex and knows there is
  // one): later buffers and ends of its input are ignored, and the shell's
  // meter stops. The meter task is aborted unless it is the caller.
  void retire(bool abort_task) {
    auto retired = std::exchange(input, nullptr);
    live.store(0, std::memory_order_release);
    retired->close();
    if (abort_task && task) task->abort();
    task.reset();
    meter->stop();
  }

  // Retires the run if it is still the current one; true when it did.
  bool ended(std::uint64_t run) {
    const std::lock_guard lock(mutex);
    if (!input || run_id != run) return false;
    retire(false);
    return true;
  }

  const std::shared_ptr<audio::level::LevelMeter> meter;
  std::mutex mutex;
  // The current run, present while a run is current.
  std::shared_ptr<MeterInput> input;
  std::optional<async::JoinHandle<void>> task;
  std::uint64_t run_id = 0;
  std::uint64_t counter = 0;
  // The current run's id while it is live, 0 otherwise: meter tasks read it
  // without the mutex to drop the readings of a run that was replaced.
  std::atomic<std::uint64_t> live{0};
};

namespace {

using LevelReceiver = async::watch::Receiver<std::optional<MicrophoneMeterEvent>>;

boost::asio::awaitable<void> run_meter(LevelReceiver levels, std::shared_ptr<MeterController::Shared> shared,
                                       std::shared_ptr<MeterEvents> events, std::uint64_t run,
                                       async::RuntimeHandle runtime) {
  for (;;) {
    // The watch keeps only the newest value: a slow task skips readings.
    auto changed = co_await levels.changed();
    if (!changed) co_return;  // the run's input is gone
    const auto value = levels.borrow();
    if (!value) continue;
    if (const auto* level = std::get_if<MicrophoneMeterEvent::Level>(&value->value)) {
      if (shared->live.load(std::memory_order_acquire) == run) events->level(level->value);
      continue;
    }
    const MicrophoneInputFailure failure = std::get<MicrophoneMeterEvent::Ended>(value->value).failure;
    // Retiring calls the shell's meter, so it runs on the blocking pool.
    // Named, not a temporary of the co_await: GCC 12 destroys a captured
    // temporary there twice.
    auto retire = [shared, run] { return shared->ended(run); };
    const auto retired = co_await runtime.run_blocking(std::move(retire));
    if (retired && *retired) events->ended(failure);
    co_return;
  }
}

}  // namespace

MeterController::MeterController(async::RuntimeHandle runtime, std::shared_ptr<audio::level::LevelMeter> meter,
                                 std::shared_ptr<audio::microphone::MicrophonePermission> permission)
    : runtime_(std::move(runtime)),
      shared_(std::make_shared<Shared>(std::move(meter))),
      permission_(std::move(permission)) {}

std::expected<void, MicrophoneInputFailure> MeterController::start(const audio::microphone::MicrophoneInputId& input,
                                                                   std::shared_ptr<MeterEvents> events) {
  const std::lock_guard lock(shared_->mutex);
  if (shared_->input) shared_->retire(true);
  const auto status = permission_->status();
  if (status != audio::microphone::MicrophoneAuthorization::Authorized) {
    return std::unexpected(MicrophoneInputFailure{MicrophoneInputFailure::NotAuthorized{status}});
  }
  const std::uint64_t run = ++shared_->counter;
  async::watch::Sender<std::optional<MicrophoneMeterEvent>> sender(std::nullopt);
  auto levels = sender.subscribe();
  auto meter = std::make_shared<MeterInput>(
      std::make_shared<audio::WatchChannel<std::optional<MicrophoneMeterEvent>>>(std::move(sender)));
  if (auto started = shared_->meter->start(input, meter); !started) {
    meter->close();
    return started;
  }
  auto task = runtime_.spawn(run_meter(std::move(levels), shared_, std::move(events), run, runtime_));
  shared_->input = std::move(meter);
  shared_->task.emplace(std::move(task));
  shared_->run_id = run;
  shared_->live.store(run, std::memory_order_release);
  return {};
}

void MeterController::stop() {
  const std::lock_guard lock(shared_->mutex);
  if (shared_->input) shared_->retire(true);
}

}  // namespace velunor::features::microphone::meter
