#pragma once

// The shell's settings ports of the test tree: one scriptable object per
// interface that the settings screen and the device preferences call. Every
// call is recorded, with its thread, in the call log the port is given
// ("login.set 0", "keys.listen", "store.getTexts velunor.v1.holdToTalkKeys",
// ...), once the call has done its work, so that a test that waits for a
// call sees what it did. Answers can be changed while a test runs; the core
// objects a call hands over (sinks, replies, the updater's changes) are
// kept, so that a test answers them inline, later, from another thread,
// twice or never.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "VelunorShellPorts/user_defaults_store.hpp"
#include "ports/target_ports.hpp"

namespace VelunorPlatform {
class MainQueue;
}  // namespace VelunorPlatform

namespace VelunorCore::testing {

// The objects of one kind the core handed over, in order.
template <class T>
class Kept {
 public:
  void keep(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    kept_.push_back(std::move(object));
  }
  // The latest kept, or nullptr.
  std::shared_ptr<T> latest() const {
    std::lock_guard lock(mutex_);
    return kept_.empty() ? nullptr : kept_.back();
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
  }
  // Lets go of every kept object, so that the core's references go with it.
  void release() {
    std::vector<std::shared_ptr<T>> gone;
    std::lock_guard lock(mutex_);
    gone.swap(kept_);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<T>> kept_;
};

// How a port answers through a reply it was handed.
enum class ReplyMode {
  // Keeps the reply for the test to answer later, or never.
  keep,
  // Answers before the call returns.
  inline_,
};

class ScriptedLoginItems final : public LoginItems {
 public:
  explicit ScriptedLoginItems(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  LoginStatus status() override;
  // Answers `accepts`; a refused change leaves the status as it was.
  bool set(bool on) override;
  void openLoginItems() override;

  std::atomic<LoginStatus> current{LoginStatus::off};
  std::atomic<bool> accepts{true};

 private:
  std::shared_ptr<CallLog> log_;
};

class ScriptedRegistration final : public ShortcutRegistration {
 public:
  explicit ScriptedRegistration(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  // Nobody signed in, until a test sets another reading.
  RegistrationReading reading() override;
  void pauseForRecording(bool paused) override;
  void refresh() override;
  void retry() override;

  void setReading(RegistrationReading reading);

 private:
  std::shared_ptr<CallLog> log_;
  std::mutex mutex_;
  std::optional<RegistrationReading> reading_;
};

// No key conflicts, but for those a test names.
class ScriptedKeyboard final : public KeyboardReadings {
 public:
  explicit ScriptedKeyboard(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  // Logged as "keyboard.conflict <case number>".
  std::optional<KeyConflict> conflict(const HoldKey& key) override;

  void conflicts(HoldKey key, KeyConflict conflict);

 private:
  std::shared_ptr<CallLog> log_;
  std::mutex mutex_;
  std::map<HoldKey, KeyConflict> conflicts_;
};

// Keeps every sink it is told to listen to; with a main queue it takes the
// sink on the main thread, as the shell's key monitor does.
class ScriptedRecordingKeys final : public RecordingKeys {
 public:
  explicit ScriptedRecordingKeys(std::shared_ptr<CallLog> log, VelunorPlatform::MainQueue* main = nullptr)
      : log_(std::move(log)), main_(main) {}
  // Logs "keys.listen", and "keys.listening" once the sink is kept.
  void listen(const std::shared_ptr<KeyRecordingSink>& sink) override;
  // Lets go of the kept sinks, as the shell stops listening; logs
  // "keys.finished <case number>" or "keys.finished none".
  void finished(const std::optional<HoldKey>& key) override;

  Kept<KeyRecordingSink> sinks;

 private:
  std::shared_ptr<CallLog> log_;
  VelunorPlatform::MainQueue* main_;
};

class ScriptedPlatformSettings final : public PlatformSettings {
 public:
  explicit ScriptedPlatformSettings(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  // Logs "platform.openPane <case number>"; answers `opens`.
  bool openPane(const PlatformSettingsPane& pane) override;

  std::atomic<bool> opens{true};

 private:
  std::shared_ptr<CallLog> log_;
};

// Idle with no check, until a test reports another state; `report` tells
// every kept changes object from a thread of the updater's own.
class ScriptedUpdater final : public Updater {
 public:
  explicit ScriptedUpdater(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  UpdaterState state() override;
  void observe(const std::shared_ptr<UpdaterChanges>& changes) override;
  bool automaticallyInstalls() override;
  void setAutomaticallyInstalls(bool on) override;
  void checkNow() override;
  void installNow() override;

  // Stores the state and tells it from a new thread, which it joins.
  void report(UpdaterState state);

  Kept<UpdaterChanges> changes;

 private:
  std::shared_ptr<CallLog> log_;
  std::mutex mutex_;
  UpdaterState state_{UpdaterState::idle{std::nullopt}};
  bool automatic_ = false;
};

class ScriptedChooser final : public AppChooser {
 public:
  explicit ScriptedChooser(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  // Logs "chooser.choose"; answers `inlineAnswer` at once in the inline
  // mode, else keeps the reply.
  void choose(const std::shared_ptr<ChooseReply>& reply) override;
  // Finishes the latest reply from a new thread, which it joins.
  void answerFromAnotherThread(std::optional<std::string> bundleId);

  std::atomic<ReplyMode> mode{ReplyMode::keep};
  std::optional<std::string> inlineAnswer;
  Kept<ChooseReply> replies;

 private:
  std::shared_ptr<CallLog> log_;
};

class ScriptedInstaller final : public AppInstaller {
 public:
  explicit ScriptedInstaller(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  bool needsMove() override;
  // Logs "installer.moveAndRelaunch"; answers `relaunching` at once in the
  // inline mode, else keeps the reply.
  void moveAndRelaunch(const std::shared_ptr<MoveReply>& reply) override;

  std::atomic<bool> outside{false};
  std::atomic<ReplyMode> mode{ReplyMode::keep};
  Kept<MoveReply> replies;

 private:
  std::shared_ptr<CallLog> log_;
};

class ScriptedAppNames final : public AppNames {
 public:
  explicit ScriptedAppNames(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  // Logs "names.name <bundle id>"; nothing for a bundle no test named.
  std::optional<std::string> name(const std::string& bundleId) override;

  void names(std::string bundleId, std::string name);

 private:
  std::shared_ptr<CallLog> log_;
  std::mutex mutex_;
  std::map<std::string, std::string> names_;
};

class RecordingReliabilitySwitch final : public ReliabilitySwitch {
 public:
  explicit RecordingReliabilitySwitch(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void changed(bool on) override;

 private:
  std::shared_ptr<CallLog> log_;
};

class RecordingPreferenceChanges final : public PreferenceChanges {
 public:
  explicit RecordingPreferenceChanges(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void holdKeysChanged() override;
  void barChanged() override;

 private:
  std::shared_ptr<CallLog> log_;
};

// A note that keeps one value; empty until a test or the core keeps one.
class ScriptedSwitchNote final : public SwitchNote {
 public:
  explicit ScriptedSwitchNote(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  bool kept() override;
  bool on() override;
  // Keeps the value when `keeps`; answers whether it did.
  bool keep(bool on) override;

  std::atomic<bool> keeps{true};

 private:
  std::shared_ptr<CallLog> log_;
  std::mutex mutex_;
  std::optional<bool> value_;
};

// The shell's store over user defaults in a file, as the application keeps
// them; each call is logged as "store.<requirement> <key>". A test seeds or
// reads values through `defaults`, which logs nothing.
class RecordingKeyValueStore final : public KeyValueStore {
 public:
  RecordingKeyValueStore(std::shared_ptr<CallLog> log, std::filesystem::path file)
      : defaults(std::move(file)), store_(defaults), log_(std::move(log)) {}

  bool contains(const std::string& key) override;
  std::optional<bool> getBool(const std::string& key) override;
  std::optional<std::int64_t> getInt(const std::string& key) override;
  std::optional<std::string> getText(const std::string& key) override;
  std::optional<std::vector<std::string>> getTexts(const std::string& key) override;
  void setBool(const std::string& key, bool value) override;
  void setInt(const std::string& key, std::int64_t value) override;
  void setText(const std::string& key, const std::string& value) override;
  void setTexts(const std::string& key, const std::vector<std::string>& value) override;
  void remove(const std::string& key) override;

  VelunorPlatform::FileUserDefaults defaults;

 private:
  VelunorShellPorts::UserDefaultsStore store_;
  std::shared_ptr<CallLog> log_;
};

// One of each settings port over one call log; `ports` bundles them with
// the given local settings and with or without the three optional ports.
struct SettingsShell {
  explicit SettingsShell(VelunorPlatform::MainQueue* main = nullptr);

  SettingsPorts ports(std::shared_ptr<LocalSettings> local, bool optionals = true) const;

  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<ScriptedLoginItems> login = std::make_shared<ScriptedLoginItems>(log);
  std::shared_ptr<ScriptedRegistration> registration = std::make_shared<ScriptedRegistration>(log);
  std::shared_ptr<ScriptedKeyboard> keyboard = std::make_shared<ScriptedKeyboard>(log);
  std::shared_ptr<ScriptedRecordingKeys> keys;
  std::shared_ptr<ScriptedPlatformSettings> platform = std::make_shared<ScriptedPlatformSettings>(log);
  std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>(log);
  std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>(log);
  std::shared_ptr<ScriptedAppNames> names = std::make_shared<ScriptedAppNames>(log);
  std::shared_ptr<RecordingReliabilitySwitch> reliability = std::make_shared<RecordingReliabilitySwitch>(log);
  std::shared_ptr<ScriptedInstaller> installer = std::make_shared<ScriptedInstaller>(log);
};

}  // namespace VelunorCore::testing
