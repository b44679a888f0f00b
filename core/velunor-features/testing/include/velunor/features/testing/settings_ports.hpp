#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "velunor/features/settings/ports.hpp"
#include "velunor/features/testing/content_ports.hpp"

// The settings window's shell services as its host's tests use them: every
// call lands in one shared log, in order, with the thread it came on; each
// answers what the test scripted.
namespace velunor::features::testing {

struct PortCall {
  std::string name;
  std::thread::id thread;
};

class CallLog {
 public:
  void add(std::string name) { calls_.add({std::move(name), std::this_thread::get_id()}); }
  std::vector<std::string> names() const { return names_of(calls_.values()); }
  std::vector<PortCall> calls() const { return calls_.values(); }
  // Blocks until `count` calls were logged (a minute at most); their names.
  std::vector<std::string> wait_for(std::size_t count) const { return names_of(calls_.wait_for(count)); }
  // Blocks until a call named `name` was logged; false after a minute.
  bool wait_for_call(const std::string& name) const {
    for (std::size_t count = 1;; ++count) {
      const auto seen = calls_.wait_for(count);
      if (seen.size() < count) return false;
      if (seen[count - 1].name == name) return true;
    }
  }
  std::size_t count(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& call : calls_.values()) n += call.name == name ? 1 : 0;
    return n;
  }

 private:
  static std::vector<std::string> names_of(const std::vector<PortCall>& calls) {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.name);
    return names;
  }
  Recorded<PortCall> calls_;
};

using SharedLog = std::shared_ptr<CallLog>;

class LoggedLocalSettings final : public settings::LocalSettings {
 public:
  LoggedLocalSettings(SharedLog log, generated::LocalSettingsValues values)
      : log_(std::move(log)), values_(std::move(values)) {}
  std::string debug_form() const override { return "LoggedLocalSettings"; }
  generated::LocalSettingsValues read() override {
    log_->add("LocalSettings::read");
    std::lock_guard lock(mutex_);
    return values_;
  }
  void write(const generated::LocalSettingChange& change) override {
    writes.add(change);
    log_->add("LocalSettings::write");
  }
  void bar_changed() override { log_->add("LocalSettings::bar_changed"); }
  Recorded<generated::LocalSettingChange> writes;

 private:
  SharedLog log_;
  std::mutex mutex_;
  generated::LocalSettingsValues values_;
};

class LoggedLoginItems final : public settings::LoginItems {
 public:
  LoggedLoginItems(SharedLog log, generated::LoginStatus status, bool changes = true)
      : log_(std::move(log)), status_(status), changes_(changes) {}
  std::string debug_form() const override { return "LoggedLoginItems"; }
  generated::LoginStatus status() override {
    log_->add("LoginItems::status");
    return status_.load();
  }
  bool set(bool on) override {
    log_->add(on ? "LoginItems::set(true)" : "LoginItems::set(false)");
    if (changes_) status_ = on ? generated::LoginStatus::on : generated::LoginStatus::off;
    return changes_;
  }
  void open_login_items() override { log_->add("LoginItems::open_login_items"); }

 private:
  SharedLog log_;
  std::atomic<generated::LoginStatus> status_;
  const bool changes_;
};

class LoggedRegistration final : public settings::ShortcutRegistration {
 public:
  LoggedRegistration(SharedLog log, generated::RegistrationReading reading)
      : log_(std::move(log)), reading_(std::move(reading)) {}
  std::string debug_form() const override { return "LoggedRegistration"; }
  // A reading waits, while `hold_readings` holds them, until the test lets
  // them go (a minute at most), so that later port calls queue behind it.
  generated::RegistrationReading reading() override {
    log_->add("ShortcutRegistration::reading");
    std::unique_lock lock(mutex_);
    released_.wait_for(lock, std::chrono::minutes(1), [&] { return !holding_readings_; });
    return reading_;
  }
  // A resume waits, once `hold_resumes` was called, until the test releases
  // it (a minute at most), so that later port calls queue behind it.
  void pause_for_recording(bool paused) override {
    log_->add(paused ? "ShortcutRegistration::pause(true)" : "ShortcutRegistration::pause(false)");
    if (paused) return;
    std::unique_lock lock(mutex_);
    if (!holding_) return;
    released_.wait_for(lock, std::chrono::minutes(1), [&] { return releases_ > 0; });
    if (releases_ > 0) --releases_;
  }
  void refresh() override { log_->add("ShortcutRegistration::refresh"); }
  void retry() override { log_->add("ShortcutRegistration::retry"); }
  void set_reading(generated::RegistrationReading reading) {
    std::lock_guard lock(mutex_);
    reading_ = std::move(reading);
  }
  void hold_resumes() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void hold_readings() {
    std::lock_guard lock(mutex_);
    holding_readings_ = true;
  }
  void release_readings() {
    {
      std::lock_guard lock(mutex_);
      holding_readings_ = false;
    }
    released_.notify_all();
  }
  // Lets one held resume, or the next one, go on.
  void release_resume() {
    {
      std::lock_guard lock(mutex_);
      ++releases_;
    }
    released_.notify_all();
  }

 private:
  SharedLog log_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool holding_ = false;
  bool holding_readings_ = false;
  std::size_t releases_ = 0;
  generated::RegistrationReading reading_;
};

class LoggedPlatformSettings final : public settings::PlatformSettings {
 public:
  explicit LoggedPlatformSettings(SharedLog log, bool opens = true) : log_(std::move(log)), opens_(opens) {}
  std::string debug_form() const override { return "LoggedPlatformSettings"; }
  bool open(generated::PlatformSettingsPane pane) override {
    opened.add(pane);
    log_->add("PlatformSettings::open");
    return opens_;
  }
  Recorded<generated::PlatformSettingsPane> opened;

 private:
  SharedLog log_;
  const bool opens_;
};

// Keeps the listener it is handed so that a test can speak for the updater.
class LoggedUpdater final : public settings::Updater {
 public:
  LoggedUpdater(SharedLog log, generated::UpdaterState state, bool automatic = false)
      : log_(std::move(log)), state_(std::move(state)), automatic_(automatic) {}
  std::string debug_form() const override { return "LoggedUpdater"; }
  generated::UpdaterState state() override {
    log_->add("Updater::state");
    std::lock_guard lock(mutex_);
    return state_;
  }
  void observe(std::shared_ptr<settings::UpdaterListener> listener) override {
    {
      std::lock_guard lock(mutex_);
      listener_ = std::move(listener);
    }
    log_->add("Updater::observe");
  }
  bool automatically_installs() override {
    log_->add("Updater::automatically_installs");
    return automatic_.load();
  }
  void set_automatically_installs(bool on) override {
    log_->add(on ? "Updater::set_automatically_installs(true)" : "Updater::set_automatically_installs(false)");
    automatic_ = on;
  }
  void check_now() override { log_->add("Updater::check_now"); }
  void install_now() override { log_->add("Updater::install_now"); }
  std::shared_ptr<settings::UpdaterListener> listener() const {
    std::lock_guard lock(mutex_);
    return listener_;
  }

 private:
  SharedLog log_;
  mutable std::mutex mutex_;
  generated::UpdaterState state_;
  std::atomic<bool> automatic_;
  std::shared_ptr<settings::UpdaterListener> listener_;
};

// Answers the move inline, keeps the reply for the test, or drops it
// unanswered.
class LoggedInstaller final : public settings::AppInstaller {
 public:
  enum class Mode : std::uint8_t { relaunch, fail, drop, hold };
  LoggedInstaller(SharedLog log, bool needs_move, Mode mode)
      : log_(std::move(log)), needs_move_(needs_move), mode_(mode) {}
  std::string debug_form() const override { return "LoggedInstaller"; }
  bool needs_move() override {
    log_->add("AppInstaller::needs_move");
    return needs_move_;
  }
  // A held reply is in place before the call is logged: a test that has seen
  // the call finds the reply.
  void move_and_relaunch(Reply reply) override {
    if (mode_ == Mode::hold) {
      std::lock_guard lock(mutex_);
      held_.push_back(std::move(reply));
    }
    log_->add("AppInstaller::move_and_relaunch");
    switch (mode_) {
      case Mode::relaunch:
        reply(generated::AppMoveOutcome::relaunching);
        break;
      case Mode::fail:
        reply(generated::AppMoveOutcome::failed);
        break;
      case Mode::drop:
      case Mode::hold:
        break;
    }
  }

  // Whether the screen still waits for each held reply, oldest first.
  std::vector<bool> waiting() const {
    std::lock_guard lock(mutex_);
    std::vector<bool> waits;
    for (const auto& reply : held_) waits.push_back(reply.waits());
    return waits;
  }
  // Answers every held reply; the replies stay held.
  void answer(generated::AppMoveOutcome outcome) {
    std::lock_guard lock(mutex_);
    for (auto& reply : held_) reply(outcome);
  }

 private:
  SharedLog log_;
  const bool needs_move_;
  const Mode mode_;
  mutable std::mutex mutex_;
  std::vector<Reply> held_;
};

class LoggedReliability final : public settings::ReliabilitySwitch {
 public:
  explicit LoggedReliability(SharedLog log) : log_(std::move(log)) {}
  std::string debug_form() const override { return "LoggedReliability"; }
  void changed(bool on) override {
    log_->add(on ? "ReliabilitySwitch::changed(true)" : "ReliabilitySwitch::changed(false)");
  }

 private:
  SharedLog log_;
};

class LoggedMicrophoneRows final : public settings::MicrophoneRows {
 public:
  explicit LoggedMicrophoneRows(SharedLog log) : log_(std::move(log)) {}
  std::string debug_form() const override { return "LoggedMicrophoneRows"; }
  void send(generated::MicrophoneInputsIntent) override { log_->add("MicrophoneRows::send"); }

 private:
  SharedLog log_;
};

}  // namespace velunor::features::testing
