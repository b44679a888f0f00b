#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/settings_screen.hpp"
#include "velunor/features/links/links.hpp"
#include "velunor/features/ports/screen_ports.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/port_queue.hpp"
#include "velunor/features/screen/screen_host.hpp"
#include "velunor/features/screen/state_observer.hpp"
#include "velunor/features/settings/model/settings_effect.hpp"
#include "velunor/features/settings/model/settings_input.hpp"
#include "velunor/features/settings/model/settings_model.hpp"
#include "velunor/features/settings/ports.hpp"
#include "velunor/features/settings/recording/key_recording_host.hpp"
#include "velunor/features/settings/source/preferences_source.hpp"

// The settings window as a running screen: its section feeds every input to
// the settings model and carries out the effects, and its host is the handle
// the core keeps for the window.
namespace velunor::features::settings::host {

using Counter = std::atomic<std::uint64_t>;

// The shell's services the settings screen reaches; the last four are absent
// where the shell has none.
struct SettingsPorts {
  std::shared_ptr<LocalSettings> local;
  std::shared_ptr<LoginItems> login;
  std::shared_ptr<ShortcutRegistration> registration;
  std::shared_ptr<KeyboardReadings> keyboard;
  std::shared_ptr<RecordingKeys> keys;
  std::shared_ptr<PlatformSettings> platform;
  std::shared_ptr<AppChooser> chooser;
  std::shared_ptr<AppNames> names;
  std::shared_ptr<Updater> updater;
  std::shared_ptr<ReliabilitySwitch> reliability;
  std::shared_ptr<MicrophoneRows> microphone_rows;
  std::shared_ptr<AppInstaller> installer;
};

// The clocks, the server's preferences (absent in a core without a server
// connection) and the pane the window opens on.
struct SettingsBasis {
  std::shared_ptr<const async::ClientClock> clock;
  std::shared_ptr<const async::WallClock> wall_clock;
  std::shared_ptr<const source::PreferencesSource> source;
  generated::SettingsPane pane = generated::SettingsPane::general;
};

// The key source the open recording sheet talks to. It forwards to the
// shell's only while the recording it was opened for is still current and
// the request that opened it was not overtaken; its end is reported once,
// by whichever of the sheet's own end and the screen's close comes first.
class RecordingSheetAdapter final : public RecordingKeys {
 public:
  RecordingSheetAdapter(std::shared_ptr<RecordingKeys> shell, screen::Inbox<model::SettingsInput> inbox,
                        std::shared_ptr<const Counter> mirror, std::shared_ptr<const Counter> requests,
                        std::uint64_t recording_generation, std::uint64_t stamp)
      : shell_(std::move(shell)),
        inbox_(std::move(inbox)),
        mirror_(std::move(mirror)),
        requests_(std::move(requests)),
        recording_generation_(recording_generation),
        stamp_(stamp) {}

  std::string debug_form() const override;
  void listen(std::shared_ptr<const KeySink> sink) override;
  void finished(std::optional<context::HoldKey> key) override;

  // Claims the end of the recording; true only for the first claim.
  bool claim_finish() noexcept { return !finished_.exchange(true, std::memory_order_acq_rel); }
  std::uint64_t stamp() const noexcept { return stamp_; }

 private:
  bool current() const noexcept;

  const std::shared_ptr<RecordingKeys> shell_;
  const screen::Inbox<model::SettingsInput> inbox_;
  const std::shared_ptr<const Counter> mirror_;
  const std::shared_ptr<const Counter> requests_;
  const std::uint64_t recording_generation_;
  const std::uint64_t stamp_;
  std::atomic<bool> finished_{false};
};

// The open recording sheet, shared by the host (which hands it to the shell)
// and the section (which opens, accepts and closes it).
struct RecordingSlot {
  struct Open {
    recording::KeyRecordingHost sheet;
    std::shared_ptr<RecordingSheetAdapter> adapter;
  };
  std::mutex mutex;
  std::optional<Open> open;
};

// The listener handed to the shell's updater, which keeps it for as long as
// it runs: it holds the screen's inbox weakly, so that the updater never keeps
// a screen the shell let go of (nor the ports that screen holds).
class UpdaterChanges final : public UpdaterListener {
 public:
  explicit UpdaterChanges(const screen::Inbox<model::SettingsInput>& inbox)
      : inbox_(screen::detail::InboxAccess::sink(inbox)) {}
  std::string debug_form() const override { return "UpdaterChanges"; }
  // Dropped once the screen has gone.
  void changed(generated::UpdaterState state) override;

 private:
  std::weak_ptr<const screen::detail::InboxSink<model::SettingsInput>> inbox_;
};

// What the section shares with its host.
struct SettingsShared {
  std::shared_ptr<Counter> requests = std::make_shared<Counter>(0);
  std::shared_ptr<Counter> mirror = std::make_shared<Counter>(0);
  std::shared_ptr<RecordingSlot> slot = std::make_shared<RecordingSlot>();
};

class SettingsSection {
 public:
  using Input = model::SettingsInput;
  using State = generated::SettingsState;

  SettingsSection(const async::RuntimeHandle& runtime, model::SettingsModel model, SettingsPorts ports,
                  ports::ScreenPorts screen_ports, SettingsBasis basis, const context::AppContext& context,
                  screen::PortQueue queue, SettingsShared shared);

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts& facts) const;

 private:
  // False when the input is to be dropped.
  bool admit(Input& input);
  void run(model::SettingsEffect effect, const screen::Inbox<Input>& inbox);
  void open_sheet(std::vector<context::HoldKey> others, const screen::Inbox<Input>& inbox);
  void close_sheet();

  model::SettingsModel model_;
  std::shared_ptr<const async::RuntimeHandle> runtime_;
  SettingsPorts ports_;
  ports::ScreenPorts screen_ports_;
  SettingsBasis basis_;
  links::Links links_;
  std::string version_;
  bool phone_;
  const context::AppContext* context_;
  screen::PortQueue queue_;
  SettingsShared shared_;
  std::uint64_t last_stamp_ = 0;
};

class SettingsHost {
 public:
  // Asks the ports what the model starts from on this thread, then starts the
  // screen. `context` must outlive every recording sheet the screen opens.
  static SettingsHost spawn(const async::RuntimeHandle& runtime, SettingsBasis basis, SettingsPorts ports,
                            ports::ScreenPorts screen_ports, const context::AppContext& context);

  // Never blocks; a request that opens the recording sheet is stamped with
  // the request generation, which moving away from the shortcut pane, hiding
  // or leaving the window and signing out move on.
  void send(generated::SettingsIntent intent) const;
  void signed_out() const;

  generated::SettingsState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }
  // The open recording sheet, or none.
  std::optional<recording::KeyRecordingHost> recording_sheet() const;

 private:
  SettingsHost(screen::ScreenHost<SettingsSection> host, SettingsShared shared)
      : host_(std::move(host)), shared_(std::move(shared)) {}

  screen::ScreenHost<SettingsSection> host_;
  SettingsShared shared_;
};

}  // namespace velunor::features::settings::host
