// GCC 12 mistakes the coroutine frames' sized delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "velunor/features/microphone/microphone_inputs_screen.hpp"

#include <boost/asio/awaitable.hpp>

#include <utility>
#include <variant>

#include "velunor/async/watch.hpp"
#include "velunor/audio/microphone/inputs_listener.hpp"
#include "velunor/audio/watch_channel.hpp"
#include "velunor/features/screen/host_task.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::features::microphone {

// File-local helpers, named apart: sources are compiled in batches.
namespace screen_detail {

using Inbox = screen::Inbox<MicrophoneInputsInput>;

// Where one meter run's levels and end go: its levels through the gate,
// which passes only the run the screen accepted; its end into the inbox.
class RunEvents final : public meter::MeterEvents {
 public:
  RunEvents(std::shared_ptr<LevelGate> gate, Inbox inbox, std::uint64_t generation)
      : gate_(std::move(gate)), inbox_(std::move(inbox)), generation_(generation) {}

  void level(float value) override { gate_->level(value, generation_); }
  void ended(audio::microphone::MicrophoneInputFailure failure) override {
    inbox_.send({MicrophoneInputsInput::MeterEnded{std::move(failure), generation_}});
  }

 private:
  std::shared_ptr<LevelGate> gate_;
  Inbox inbox_;
  std::uint64_t generation_;
};

boost::asio::awaitable<void> run_listener(async::watch::Receiver<std::uint64_t> changes, Inbox inbox) {
  for (;;) {
    // Named, not awaited in a condition, which GCC 12 miscompiles.
    auto changed = co_await changes.changed();
    if (!changed) co_return;  // the shell released the listener
    inbox.send({MicrophoneInputsInput::InputsChanged{}});
  }
}

boost::asio::awaitable<void> run_work(async::mpsc::Receiver<Work> work, async::RuntimeHandle runtime) {
  for (;;) {
    std::optional<Work> item = co_await work.receive();
    if (!item) co_return;  // every sender is gone and the queue is drained
    const bool last = item->last;
    auto outcome = co_await runtime.run_blocking(std::move(item->job));
    if (last) co_return;
    // A job that threw is dropped alone; a pool that no longer runs jobs
    // ends the queue, and nothing queued after would run either.
    if (!outcome && outcome.error() == async::BlockingError::NotRun) co_return;
  }
  // Ending drops the receiver, which closes the queue and drops what is
  // still in it, unrun.
}

MicrophonePick pick_of(std::optional<audio::microphone::MicrophoneInputId> id) {
  if (!id) return {MicrophonePick::systemDefault{}};
  return {MicrophonePick::input{std::move(id->value)}};
}

using velunor::protocol::Cases;

}  // namespace screen_detail

void MicrophoneListenerSlot::stop_observing() {
  std::optional<async::JoinHandle<void>> displaced;
  {
    const std::lock_guard lock(mutex);
    displaced = std::exchange(task, std::nullopt);
  }
  if (displaced) displaced->abort();
}

MicrophoneInputsScreen::MicrophoneInputsScreen(async::RuntimeHandle runtime, MicrophoneInputsScreenPorts ports,
                                               std::shared_ptr<meter::MeterController> meter,
                                               std::shared_ptr<ports::Navigator> navigator,
                                               async::mpsc::UnboundedSender<Work> work,
                                               std::shared_ptr<MicrophoneListenerSlot> listener,
                                               std::shared_ptr<const ChoiceChangedHook> choice_changed,
                                               MicrophoneInputsHost host, std::shared_ptr<LevelGate> gate)
    : runtime_(std::move(runtime)),
      inputs_(std::move(ports.inputs)),
      choice_(std::move(ports.choice)),
      meter_(std::move(meter)),
      navigator_(std::move(navigator)),
      work_(std::move(work)),
      listener_(std::move(listener)),
      choice_changed_(std::move(choice_changed)),
      model_(host),
      gate_(std::move(gate)) {}

void MicrophoneInputsScreen::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>& inbox) {
  for (const auto& effect : model_.reduce(std::move(input))) run(effect, inbox);
}

void MicrophoneInputsScreen::queue(std::move_only_function<void()> job) const {
  (void)work_.send(Work{std::move(job), false});
}

void MicrophoneInputsScreen::run(const MicrophoneInputsEffect& effect, const screen::Inbox<Input>& inbox) {
  using Effect = MicrophoneInputsEffect;
  std::visit(screen_detail::Cases{
                 [&](const Effect::StartObserving&) {
                   async::watch::Sender<std::uint64_t> sender(0);
                   auto changes = sender.subscribe();
                   auto listener = std::make_shared<audio::microphone::InputsListener>(
                       std::make_shared<audio::WatchChannel<std::uint64_t>>(std::move(sender)));
                   queue([inputs = inputs_, listener = std::move(listener)] { inputs->start(listener); });
                   auto task = runtime_.spawn(screen_detail::run_listener(std::move(changes), inbox));
                   std::optional<async::JoinHandle<void>> displaced;
                   {
                     const std::lock_guard lock(listener_->mutex);
                     displaced = std::exchange(listener_->task, std::move(task));
                   }
                   if (displaced) displaced->abort();
                 },
                 [&](const Effect::StopObserving&) {
                   listener_->stop_observing();
                   queue([inputs = inputs_] { inputs->stop(); });
                 },
                 [&](const Effect::Choose& choose) {
                   std::optional<audio::microphone::MicrophoneInputId> id;
                   if (const auto* input = std::get_if<MicrophonePick::input>(&choose.pick.value)) {
                     id = audio::microphone::MicrophoneInputId{input->id};
                   }
                   queue([choice = choice_, id = std::move(id)]() mutable { choice->choose(std::move(id)); });
                 },
                 [&](const Effect::List& list) {
                   queue([inputs = inputs_, choice = choice_, inbox, generation = list.generation] {
                     auto available = inputs->available();
                     auto chosen = screen_detail::pick_of(choice->chosen());
                     const bool fallback = choice->switch_back();
                     inbox.send({MicrophoneInputsInput::Listed{std::move(available), std::move(chosen), generation,
                                                               fallback}});
                   });
                 },
                 [&](const Effect::StartMeter& start) {
                   auto events = std::make_shared<screen_detail::RunEvents>(gate_, inbox, start.generation);
                   queue([meter = meter_, input = start.input, events = std::move(events), inbox,
                          generation = start.generation]() mutable {
                     auto result = meter->start(input, std::move(events));
                     inbox.send({MicrophoneInputsInput::MeterStarted{std::move(result), generation}});
                   });
                 },
                 [&](const Effect::StopMeter&) { queue([meter = meter_] { meter->stop(); }); },
                 [&](const Effect::Gate& gate) { gate_->set(gate.on, gate.generation); },
                 [&](const Effect::ChoiceChanged&) {
                   if (choice_changed_) queue([hook = choice_changed_] { (*hook)(); });
                 },
                 [&](const Effect::OpenSettings&) {
                   queue([navigator = navigator_] { navigator->open(ports::ShellDestination::microphoneSettings); });
                 },
             },
             effect.value);
}

MicrophoneInputsScreenHost::MicrophoneInputsScreenHost(screen::ScreenHost<MicrophoneInputsScreen> host,
                                                       std::shared_ptr<meter::MeterController> meter,
                                                       std::shared_ptr<audio::microphone::MicrophoneInputs> inputs,
                                                       std::shared_ptr<LevelGate> gate,
                                                       async::mpsc::UnboundedSender<Work> work,
                                                       std::shared_ptr<MicrophoneListenerSlot> listener)
    : host_(std::move(host)),
      meter_(std::move(meter)),
      inputs_(std::move(inputs)),
      gate_(std::move(gate)),
      work_(std::move(work)),
      listener_(std::move(listener)) {}

MicrophoneInputsScreenHost::MicrophoneInputsScreenHost(MicrophoneInputsScreenHost&& other) noexcept
    : host_(other.host_),
      meter_(std::move(other.meter_)),
      inputs_(std::move(other.inputs_)),
      gate_(std::move(other.gate_)),
      work_(other.work_),
      listener_(std::move(other.listener_)) {}

MicrophoneInputsScreenHost::~MicrophoneInputsScreenHost() {
  if (!gate_) return;  // moved from
  gate_->set(false, 0);
  listener_->stop_observing();
  // The meter first, so no level of it outlives the observation.
  (void)work_.send(Work{[meter = meter_, inputs = inputs_] {
                          meter->stop();
                          inputs->stop();
                        },
                        true});
}

MicrophoneInputsScreenHost MicrophoneInputsScreenHost::spawn(const async::RuntimeHandle& runtime,
                                                             MicrophoneInputsScreenPorts ports,
                                                             MicrophoneInputsHost host,
                                                             std::shared_ptr<const ChoiceChangedHook> hook,
                                                             std::shared_ptr<ports::Navigator> navigator,
                                                             context::ContextSubscription subscription) {
  auto meter = std::make_shared<meter::MeterController>(runtime, ports.meter, ports.permission);
  auto gate = std::make_shared<LevelGate>(ports.levels);
  auto [work, jobs] = async::mpsc::unbounded_channel<Work>();
  (void)runtime.spawn(screen_detail::run_work(std::move(jobs), runtime));
  auto listener = std::make_shared<MicrophoneListenerSlot>();
  auto inputs = ports.inputs;
  auto screen = screen::ScreenHost<MicrophoneInputsScreen>::spawn(
      runtime,
      MicrophoneInputsScreen(runtime, std::move(ports), meter, std::move(navigator), work, listener, std::move(hook),
                             host, gate),
      std::move(subscription));
  return MicrophoneInputsScreenHost(std::move(screen), std::move(meter), std::move(inputs), std::move(gate),
                                    std::move(work), std::move(listener));
}

}  // namespace velunor::features::microphone
