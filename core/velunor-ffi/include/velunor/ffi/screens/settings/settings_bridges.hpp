#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "velunor/features/settings/ports.hpp"
#include "velunor/ffi/generated/settings_port_interfaces.hpp"
#include "velunor/ffi/generated/setup_ports.hpp"

// The shell's settings services as the settings screen's ports. Each call
// goes to the shell on the calling thread (a job of the screen's port queue)
// and passes the shell's answer through unchanged; the core's listeners go
// to the shell wrapped in a new boundary object each time.
namespace velunor::ffi::screens::settings {

class LocalBridge final : public features::settings::LocalSettings {
 public:
  explicit LocalBridge(std::shared_ptr<generated::LocalSettings> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "LocalBridge"; }

  features::generated::LocalSettingsValues read() override { return shell_->read(); }
  void write(const features::generated::LocalSettingChange& change) override { shell_->write(change); }
  void bar_changed() override { shell_->bar_changed(); }

 private:
  std::shared_ptr<generated::LocalSettings> shell_;
};

class LoginBridge final : public features::settings::LoginItems {
 public:
  explicit LoginBridge(std::shared_ptr<generated::LoginItems> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "LoginBridge"; }

  features::generated::LoginStatus status() override { return shell_->status(); }
  bool set(bool on) override { return shell_->set(on); }
  void open_login_items() override { shell_->open_login_items(); }

 private:
  std::shared_ptr<generated::LoginItems> shell_;
};

class RegistrationBridge final : public features::settings::ShortcutRegistration {
 public:
  explicit RegistrationBridge(std::shared_ptr<generated::ShortcutRegistration> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "RegistrationBridge"; }

  features::generated::RegistrationReading reading() override { return shell_->reading(); }
  void pause_for_recording(bool paused) override { shell_->pause_for_recording(paused); }
  void refresh() override { shell_->refresh(); }
  void retry() override { shell_->retry(); }

 private:
  std::shared_ptr<generated::ShortcutRegistration> shell_;
};

class KeyboardBridge final : public features::settings::KeyboardReadings {
 public:
  explicit KeyboardBridge(std::shared_ptr<generated::KeyboardReadings> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "KeyboardBridge"; }

  std::optional<features::generated::KeyConflict> conflict(features::context::HoldKey key) override {
    return shell_->conflict(key);
  }

 private:
  std::shared_ptr<generated::KeyboardReadings> shell_;
};

class KeysBridge final : public features::settings::RecordingKeys {
 public:
  explicit KeysBridge(std::shared_ptr<generated::RecordingKeys> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "KeysBridge"; }

  void listen(std::shared_ptr<const features::settings::KeySink> sink) override;
  void finished(std::optional<features::context::HoldKey> key) override { shell_->finished(key); }

 private:
  std::shared_ptr<generated::RecordingKeys> shell_;
};

class PlatformSettingsBridge final : public features::settings::PlatformSettings {
 public:
  explicit PlatformSettingsBridge(std::shared_ptr<generated::PlatformSettings> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "PlatformSettingsBridge"; }

  bool open(features::generated::PlatformSettingsPane pane) override { return shell_->open_pane(pane); }

 private:
  std::shared_ptr<generated::PlatformSettings> shell_;
};

class UpdaterBridge final : public features::settings::Updater {
 public:
  explicit UpdaterBridge(std::shared_ptr<generated::Updater> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "UpdaterBridge"; }

  features::generated::UpdaterState state() override { return shell_->state(); }
  void observe(std::shared_ptr<features::settings::UpdaterListener> listener) override;
  bool automatically_installs() override { return shell_->automatically_installs(); }
  void set_automatically_installs(bool on) override { shell_->set_automatically_installs(on); }
  void check_now() override { shell_->check_now(); }
  void install_now() override { shell_->install_now(); }

 private:
  std::shared_ptr<generated::Updater> shell_;
};

class ReliabilityBridge final : public features::settings::ReliabilitySwitch {
 public:
  explicit ReliabilityBridge(std::shared_ptr<generated::ReliabilitySwitch> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "ReliabilityBridge"; }

  void changed(bool on) override { shell_->changed(on); }

 private:
  std::shared_ptr<generated::ReliabilitySwitch> shell_;
};

// The core's microphone list, shown inside the settings window and the
// setup flow: an intent is posted to its host and never waited for.
class RowsBridge final : public features::settings::MicrophoneRows {
 public:
  explicit RowsBridge(std::shared_ptr<generated::MicrophoneInputsScreen> screen) : screen_(std::move(screen)) {}
  std::string debug_form() const override { return "RowsBridge"; }

  void send(features::generated::MicrophoneInputsIntent intent) override { screen_->send(intent); }

 private:
  std::shared_ptr<generated::MicrophoneInputsScreen> screen_;
};

}  // namespace velunor::ffi::screens::settings
