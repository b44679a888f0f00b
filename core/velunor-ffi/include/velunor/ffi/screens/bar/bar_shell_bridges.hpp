#pragma once

#include <memory>
#include <string>

#include "velunor/features/bar/host/bar_ports.hpp"
#include "velunor/ffi/generated/bar_ports.hpp"
#include "velunor/ffi/generated/microphone_ports.hpp"
#include "velunor/ffi/generated/settings_port_interfaces.hpp"

// The shell's bar ports as the bar's own. Each call goes to the shell on the
// calling thread and waits for it; a failure the shell raises stops the
// process in the proxy, since these ports declare none.
namespace velunor::ffi::screens {

class ChoicesBridge final : public features::bar::host::BarLocal {
 public:
  explicit ChoicesBridge(std::shared_ptr<generated::BarChoices> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "ChoicesBridge"; }

  features::bar::BarLocalValues read() override { return shell_->read(); }

 private:
  std::shared_ptr<generated::BarChoices> shell_;
};

class SoundsBridge final : public features::bar::host::BarSounds {
 public:
  explicit SoundsBridge(std::shared_ptr<generated::BarSoundPlayer> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "SoundsBridge"; }

  void play(features::bar::BarSound sound) override { shell_->play(sound); }

 private:
  std::shared_ptr<generated::BarSoundPlayer> shell_;
};

class LevelBridge final : public features::bar::host::LevelObserver {
 public:
  explicit LevelBridge(std::shared_ptr<generated::LevelObserver> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "LevelBridge"; }

  void level(float value) override { shell_->level(value); }

 private:
  std::shared_ptr<generated::LevelObserver> shell_;
};

// Whether the pane opened is the shell's concern; the bar goes on either way.
class PanesBridge final : public features::bar::host::PlatformSettings {
 public:
  explicit PanesBridge(std::shared_ptr<generated::PlatformSettings> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "PanesBridge"; }

  void open(features::bar::PlatformSettingsPane pane) override { (void)shell_->open_pane(pane); }

 private:
  std::shared_ptr<generated::PlatformSettings> shell_;
};

}  // namespace velunor::ffi::screens
