#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "velunor/async/mpsc.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/task.hpp"
#include "velunor/audio/level/level_meter.hpp"
#include "velunor/audio/microphone/inputs.hpp"
#include "velunor/audio/microphone/permission.hpp"
#include "velunor/features/bar/host/level_gate.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/microphone/meter/meter_controller.hpp"
#include "velunor/features/microphone/microphone_choice.hpp"
#include "velunor/features/microphone/microphone_inputs_model.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/features/screen/screen_host.hpp"

namespace velunor::features::microphone {

using bar::host::LevelGate;
using bar::host::LevelObserver;

// The shell's ports of the microphone list, all required.
struct MicrophoneInputsScreenPorts {
  std::shared_ptr<audio::microphone::MicrophoneInputs> inputs;
  std::shared_ptr<audio::level::LevelMeter> meter;
  std::shared_ptr<audio::microphone::MicrophonePermission> permission;
  std::shared_ptr<MicrophoneChoice> choice;
  std::shared_ptr<LevelObserver> levels;
};

// One item of the screen's private work queue: the port calls that block run
// there, one at a time on the blocking pool, in the order they were queued.
// After a `last` item the queue ends and whatever is still queued is dropped
// unrun.
struct Work {
  std::move_only_function<void()> job;
  bool last = false;
};

// The task that forwards the shell's input-list changes, swapped under the
// mutex; a displaced task is aborted after it is released.
struct MicrophoneListenerSlot {
  std::mutex mutex;
  std::optional<async::JoinHandle<void>> task;

  // Takes the task out and aborts it.
  void stop_observing();
};

// Told that the stored choice or the fallback preference changed.
using ChoiceChangedHook = std::function<void()>;

// The microphone list as a screen: the reducer runs on the screen's task,
// which never calls a port itself; the effects that call ports are jobs of
// the work queue, and their answers come back as inputs.
class MicrophoneInputsScreen {
 public:
  using Input = MicrophoneInputsInput;
  using State = MicrophoneInputsState;

  MicrophoneInputsScreen(async::RuntimeHandle runtime, MicrophoneInputsScreenPorts ports,
                         std::shared_ptr<meter::MeterController> meter, std::shared_ptr<ports::Navigator> navigator,
                         async::mpsc::UnboundedSender<Work> work, std::shared_ptr<MicrophoneListenerSlot> listener,
                         std::shared_ptr<const ChoiceChangedHook> choice_changed, MicrophoneInputsHost host,
                         std::shared_ptr<LevelGate> gate);

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts&) const { return model_.state(); }

 private:
  void run(const MicrophoneInputsEffect& effect, const screen::Inbox<Input>& inbox);
  // On a closed queue the job is dropped unrun.
  void queue(std::move_only_function<void()> job) const;

  async::RuntimeHandle runtime_;
  std::shared_ptr<audio::microphone::MicrophoneInputs> inputs_;
  std::shared_ptr<MicrophoneChoice> choice_;
  std::shared_ptr<meter::MeterController> meter_;
  std::shared_ptr<ports::Navigator> navigator_;
  async::mpsc::UnboundedSender<Work> work_;
  std::shared_ptr<MicrophoneListenerSlot> listener_;
  std::shared_ptr<const ChoiceChangedHook> choice_changed_;
  MicrophoneInputsModel model_;
  std::shared_ptr<LevelGate> gate_;
};

// The owner's handle of a running microphone list. Every call may come from
// any thread. Dropping it closes the level gate (one 0.0 if it was open),
// stops observing the input list, and queues the last job, which stops the
// meter and then the shell's input observation.
class MicrophoneInputsScreenHost {
 public:
  // Nothing is observed or metered until the shell sends `enter`. The hook
  // is present only where a dictation session wants to hear of choices.
  static MicrophoneInputsScreenHost spawn(const async::RuntimeHandle& runtime, MicrophoneInputsScreenPorts ports,
                                          MicrophoneInputsHost host, std::shared_ptr<const ChoiceChangedHook> hook,
                                          std::shared_ptr<ports::Navigator> navigator,
                                          context::ContextSubscription subscription);

  MicrophoneInputsScreenHost(MicrophoneInputsScreenHost&& other) noexcept;
  MicrophoneInputsScreenHost& operator=(MicrophoneInputsScreenHost&&) = delete;
  ~MicrophoneInputsScreenHost();

  // Dropped silently once the screen has ended.
  void send(MicrophoneInputsIntent intent) const { host_.send({MicrophoneInputsInput::Intent{std::move(intent)}}); }
  MicrophoneInputsState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }

 private:
  MicrophoneInputsScreenHost(screen::ScreenHost<MicrophoneInputsScreen> host,
                             std::shared_ptr<meter::MeterController> meter,
                             std::shared_ptr<audio::microphone::MicrophoneInputs> inputs,
                             std::shared_ptr<LevelGate> gate, async::mpsc::UnboundedSender<Work> work,
                             std::shared_ptr<MicrophoneListenerSlot> listener);

  screen::ScreenHost<MicrophoneInputsScreen> host_;
  std::shared_ptr<meter::MeterController> meter_;
  std::shared_ptr<audio::microphone::MicrophoneInputs> inputs_;
  std::shared_ptr<LevelGate> gate_;
  async::mpsc::UnboundedSender<Work> work_;
  std::shared_ptr<MicrophoneListenerSlot> listener_;
};

}  // namespace velunor::features::microphone
