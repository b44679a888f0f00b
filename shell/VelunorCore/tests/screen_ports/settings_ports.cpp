#include "screen_ports/settings_ports.hpp"

#include <thread>

#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorCore::testing {

namespace {

std::string number(auto value) { return std::to_string(static_cast<long long>(value)); }

// Runs `work` on a thread of its own and waits for it.
template <typename Work>
void onAnotherThread(Work&& work) {
  std::thread other(std::forward<Work>(work));
  other.join();
}

}  // namespace

LoginStatus ScriptedLoginItems::status() {
  log_->add("login.status");
  return current.load();
}

bool ScriptedLoginItems::set(bool on) {
  log_->add("login.set " + number(on));
  if (!accepts.load()) return false;
  current.store(on ? LoginStatus::on : LoginStatus::off);
  return true;
}

void ScriptedLoginItems::openLoginItems() { log_->add("login.open"); }

RegistrationReading ScriptedRegistration::reading() {
  log_->add("registration.reading");
  std::lock_guard lock(mutex_);
  if (reading_) return *reading_;
  return RegistrationReading{
      KeyRegistration{KeyRegistration::signedOut{}}, {}, ReplacementShortcut{ReplacementShortcut::unavailable{}}};
}

void ScriptedRegistration::pauseForRecording(bool paused) { log_->add("registration.pause " + number(paused)); }

void ScriptedRegistration::refresh() { log_->add("registration.refresh"); }

void ScriptedRegistration::retry() { log_->add("registration.retry"); }

void ScriptedRegistration::setReading(RegistrationReading reading) {
  std::lock_guard lock(mutex_);
  reading_ = std::move(reading);
}

std::optional<KeyConflict> ScriptedKeyboard::conflict(const HoldKey& key) {
  std::optional<KeyConflict> found;
  {
    std::lock_guard lock(mutex_);
    if (const auto it = conflicts_.find(key); it != conflicts_.end()) found = it->second;
  }
  log_->add("keyboard.conflict " + number(key));
  return found;
}

void ScriptedKeyboard::conflicts(HoldKey key, KeyConflict conflict) {
  std::lock_guard lock(mutex_);
  conflicts_[key] = conflict;
}

void ScriptedRecordingKeys::listen(const std::shared_ptr<KeyRecordingSink>& sink) {
  log_->add("keys.listen");
  const auto take = [this, sink] {
    sinks.keep(sink);
    log_->add("keys.listening");
  };
  if (main_ != nullptr) {
    main_->post(take);
  } else {
    take();
  }
}

void ScriptedRecordingKeys::finished(const std::optional<HoldKey>& key) {
  // The shell's key monitor stops listening: the sinks go.
  sinks.release();
  log_->add("keys.finished " + (key ? number(*key) : std::string("none")));
}

bool ScriptedPlatformSettings::openPane(const PlatformSettingsPane& pane) {
  log_->add("platform.openPane " + number(pane));
  return opens.load();
}

UpdaterState ScriptedUpdater::state() {
  log_->add("updater.state");
  std::lock_guard lock(mutex_);
  return state_;
}

void ScriptedUpdater::observe(const std::shared_ptr<UpdaterChanges>& told) {
  changes.keep(told);
  log_->add("updater.observe");
}

bool ScriptedUpdater::automaticallyInstalls() {
  log_->add("updater.automaticallyInstalls");
  std::lock_guard lock(mutex_);
  return automatic_;
}

void ScriptedUpdater::setAutomaticallyInstalls(bool on) {
  {
    std::lock_guard lock(mutex_);
    automatic_ = on;
  }
  log_->add("updater.setAutomaticallyInstalls " + number(on));
}

void ScriptedUpdater::checkNow() { log_->add("updater.checkNow"); }

void ScriptedUpdater::installNow() { log_->add("updater.installNow"); }

void ScriptedUpdater::report(UpdaterState state) {
  {
    std::lock_guard lock(mutex_);
    state_ = state;
  }
  const auto told = changes.latest();
  if (!told) return;
  onAnotherThread([&] { told->changed(state); });
}

void ScriptedChooser::choose(const std::shared_ptr<ChooseReply>& reply) {
  if (mode.load() == ReplyMode::inline_) {
    reply->finish(inlineAnswer);
  } else {
    replies.keep(reply);
  }
  log_->add("chooser.choose");
}

void ScriptedChooser::answerFromAnotherThread(std::optional<std::string> bundleId) {
  const auto reply = replies.latest();
  if (!reply) return;
  onAnotherThread([&] { reply->finish(bundleId); });
}

bool ScriptedInstaller::needsMove() {
  log_->add("installer.needsMove");
  return outside.load();
}

void ScriptedInstaller::moveAndRelaunch(const std::shared_ptr<MoveReply>& reply) {
  if (mode.load() == ReplyMode::inline_) {
    reply->finish(AppMoveOutcome::relaunching);
  } else {
    replies.keep(reply);
  }
  log_->add("installer.moveAndRelaunch");
}

std::optional<std::string> ScriptedAppNames::name(const std::string& bundleId) {
  std::optional<std::string> found;
  {
    std::lock_guard lock(mutex_);
    if (const auto it = names_.find(bundleId); it != names_.end()) found = it->second;
  }
  log_->add("names.name " + bundleId);
  return found;
}

void ScriptedAppNames::names(std::string bundleId, std::string name) {
  std::lock_guard lock(mutex_);
  names_[std::move(bundleId)] = std::move(name);
}

void RecordingReliabilitySwitch::changed(bool on) { log_->add("reliability.changed " + number(on)); }

void RecordingPreferenceChanges::holdKeysChanged() { log_->add("changes.holdKeys"); }

void RecordingPreferenceChanges::barChanged() { log_->add("changes.bar"); }

bool ScriptedSwitchNote::kept() {
  log_->add("note.kept");
  std::lock_guard lock(mutex_);
  return value_.has_value();
}

bool ScriptedSwitchNote::on() {
  log_->add("note.on");
  std::lock_guard lock(mutex_);
  return value_.value_or(false);
}

bool ScriptedSwitchNote::keep(bool on) {
  log_->add("note.keep " + number(on));
  if (!keeps.load()) return false;
  std::lock_guard lock(mutex_);
  value_ = on;
  return true;
}

bool RecordingKeyValueStore::contains(const std::string& key) {
  log_->add("store.contains " + key);
  return store_.contains(key);
}

std::optional<bool> RecordingKeyValueStore::getBool(const std::string& key) {
  log_->add("store.getBool " + key);
  return store_.getBool(key);
}

std::optional<std::int64_t> RecordingKeyValueStore::getInt(const std::string& key) {
  log_->add("store.getInt " + key);
  return store_.getInt(key);
}

std::optional<std::string> RecordingKeyValueStore::getText(const std::string& key) {
  log_->add("store.getText " + key);
  return store_.getText(key);
}

std::optional<std::vector<std::string>> RecordingKeyValueStore::getTexts(const std::string& key) {
  log_->add("store.getTexts " + key);
  return store_.getTexts(key);
}

void RecordingKeyValueStore::setBool(const std::string& key, bool value) {
  store_.setBool(key, value);
  log_->add("store.setBool " + key);
}

void RecordingKeyValueStore::setInt(const std::string& key, std::int64_t value) {
  store_.setInt(key, value);
  log_->add("store.setInt " + key);
}

void RecordingKeyValueStore::setText(const std::string& key, const std::string& value) {
  store_.setText(key, value);
  log_->add("store.setText " + key);
}

void RecordingKeyValueStore::setTexts(const std::string& key, const std::vector<std::string>& value) {
  store_.setTexts(key, value);
  log_->add("store.setTexts " + key);
}

void RecordingKeyValueStore::remove(const std::string& key) {
  store_.remove(key);
  log_->add("store.remove " + key);
}

SettingsShell::SettingsShell(VelunorPlatform::MainQueue* main)
    : keys(std::make_shared<ScriptedRecordingKeys>(log, main)) {}

SettingsPorts SettingsShell::ports(std::shared_ptr<LocalSettings> local, bool optionals) const {
  SettingsPorts bundle{std::move(local), login,   registration, keyboard,     keys,        platform,
                       std::nullopt,     chooser, names,        std::nullopt, std::nullopt};
  if (optionals) {
    bundle.updater = updater;
    bundle.reliability = reliability;
    bundle.installer = installer;
  }
  return bundle;
}

}  // namespace VelunorCore::testing
