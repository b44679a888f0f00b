#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/links/links.hpp"
#include "velunor/features/ports/screen_ports.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/port_queue.hpp"
#include "velunor/features/screen/screen_host.hpp"
#include "velunor/features/screen/state_observer.hpp"
#include "velunor/features/settings/ports.hpp"
#include "velunor/features/settings/recording/key_recording_host.hpp"
#include "velunor/features/setup/effect.hpp"
#include "velunor/features/setup/flow.hpp"
#include "velunor/features/setup/ports.hpp"
#include "velunor/session/practice/practice_link.hpp"
#include "velunor/session/session/session_practice.hpp"

// The first-run setup as a running screen: its section feeds every input to
// the setup flow and carries out the effects; its host is the handle the
// core's setup screen object keeps.
namespace velunor::features::setup {

// The services the setup reaches; the first five always exist, the rest are
// absent where the core or the shell has none.
struct SetupPorts {
  std::shared_ptr<SignInProvider> sign_in;
  std::shared_ptr<SessionEnd> session_end;
  std::shared_ptr<SetupLocal> local;
  std::shared_ptr<SetupSignals> signals;
  std::shared_ptr<PlatformSettings> platform;
  std::shared_ptr<DeviceGate> device_gate;
  std::shared_ptr<SetupHotkey> hotkey;
  std::shared_ptr<SetupKeys> keys;
  std::shared_ptr<KeyboardReadings> keyboard;
  std::shared_ptr<TrustPrompt> trust;
  std::shared_ptr<MicrophoneRequest> microphone;
  std::shared_ptr<MicrophoneRows> microphone_rows;
  std::shared_ptr<session::PracticeDictation> practice;
  std::shared_ptr<ContextPreference> context_preference;
  std::shared_ptr<ProfessionPreference> profession_preference;
  std::shared_ptr<ReliabilitySwitch> reliability;
  std::shared_ptr<AccountAdoption> adoption;
};

using SetupInbox = screen::Inbox<flow::SetupInput>;

// The key source of a recording sheet opened from the shortcut page: the
// shell's key monitor, and the answer back to the page.
class StepSheetKeys final : public settings::RecordingKeys {
 public:
  StepSheetKeys(std::shared_ptr<SetupKeys> keys, SetupInbox inbox, std::uint64_t generation)
      : keys_(std::move(keys)), inbox_(std::move(inbox)), generation_(generation) {}
  std::string debug_form() const override {
    return "StepSheetKeys { generation: " + std::to_string(generation_) + " }";
  }
  void listen(std::shared_ptr<const settings::KeySink> sink) override { keys_->listen(std::move(sink)); }
  void finished(std::optional<context::HoldKey> key) override;

 private:
  std::shared_ptr<SetupKeys> keys_;
  SetupInbox inbox_;
  std::uint64_t generation_;
};

class HeldAnswers final : public HeldListener {
 public:
  HeldAnswers(SetupInbox inbox, std::uint64_t generation) : inbox_(std::move(inbox)), generation_(generation) {}
  void held(bool held) const override;

 private:
  SetupInbox inbox_;
  std::uint64_t generation_;
};

class Activations final : public ActivationListener {
 public:
  explicit Activations(SetupInbox inbox) : inbox_(std::move(inbox)) {}
  void activated() const override;

 private:
  SetupInbox inbox_;
};

class PracticeAnswers final : public session::practice::PracticeReport {
 public:
  PracticeAnswers(SetupInbox inbox, std::uint64_t generation) : inbox_(std::move(inbox)), generation_(generation) {}
  void progress(session::practice::PracticeProgress progress) override;

 private:
  SetupInbox inbox_;
  std::uint64_t generation_;
};

// The sheet opened from the shortcut page, shared by host and section, with
// the recording it was opened for: a sheet that ended on its own is let go
// when its end reaches the section.
struct SetupRecordingSlot {
  std::mutex mutex;
  std::optional<settings::recording::KeyRecordingHost> sheet;
  std::uint64_t generation = 0;
};

class SetupSection {
 public:
  using Input = flow::SetupInput;
  using State = generated::SetupScreenState;

  SetupSection(const async::RuntimeHandle& runtime, flow::SetupModel model, SetupPorts ports,
               ports::ScreenPorts screen_ports, std::shared_ptr<const async::ClientClock> clock,
               const context::AppContext& context, screen::PortQueue queue, std::shared_ptr<SetupRecordingSlot> slot);

  void input(Input input, const context::ContextFacts& facts, const SetupInbox& inbox);
  State state(const context::ContextFacts&) const { return model_.state(); }

 private:
  void run(effect::SetupEffect effect, const SetupInbox& inbox);
  void open_recording(std::uint64_t generation, const SetupInbox& inbox);
  void close_recording();
  void open_link(const std::optional<links::WebPage>& page);

  flow::SetupModel model_;
  std::shared_ptr<const async::RuntimeHandle> runtime_;
  SetupPorts ports_;
  ports::ScreenPorts screen_ports_;
  std::shared_ptr<const async::ClientClock> clock_;
  links::Links links_;
  const context::AppContext* context_;
  screen::PortQueue queue_;
  std::shared_ptr<SetupRecordingSlot> slot_;
};

class SetupHost {
 public:
  // Starts the screen and posts its start. `context` must outlive every
  // recording sheet the screen opens.
  static SetupHost spawn(const async::RuntimeHandle& runtime, SetupPorts ports, ports::ScreenPorts screen_ports,
                         std::shared_ptr<const async::ClientClock> clock, const context::AppContext& context);

  void send(generated::SetupScreenIntent intent) const { host_.send({flow::SetupInput::Intent{std::move(intent)}}); }
  generated::SetupScreenState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }

  // Reads the device's setup values on this thread: completed, and on a plan
  // with a shortcut page also a stored hold key.
  bool setup_completed() const;
  // The sheet opened from the shortcut page, or none.
  std::optional<settings::recording::KeyRecordingHost> recording_sheet() const;

 private:
  SetupHost(screen::ScreenHost<SetupSection> host, std::shared_ptr<SetupLocal> local,
            std::shared_ptr<SetupRecordingSlot> slot, bool needs_key)
      : host_(std::move(host)), local_(std::move(local)), slot_(std::move(slot)), needs_key_(needs_key) {}

  screen::ScreenHost<SetupSection> host_;
  std::shared_ptr<SetupLocal> local_;
  std::shared_ptr<SetupRecordingSlot> slot_;
  bool needs_key_;
};

}  // namespace velunor::features::setup
