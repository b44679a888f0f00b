#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "velunor/features/setup/ports.hpp"
#include "velunor/ffi/generated/setup_ports.hpp"
#include "velunor/ffi/screens/content/account_screen.hpp"
#include "velunor/ffi/screens/parts/session_ends.hpp"

// The shell's setup services as the setup flow's ports. Each call goes to
// the shell on the calling thread (a job of the setup screen's port queue)
// and passes the shell's answer through unchanged; the core's listeners go
// to the shell wrapped in a new boundary object each time.
namespace velunor::ffi::screens::setup {

// Over the core's own device preferences, which the shell hands back, or
// the shell's own setup values.
class LocalBridge final : public features::setup::SetupLocal {
 public:
  explicit LocalBridge(std::shared_ptr<generated::SetupLocal> shell) : shell_(std::move(shell)) {}

  features::generated::SetupLocalValues read() override { return shell_->read(); }
  void write(const features::generated::SetupLocalChange& change) override { shell_->write(change); }

 private:
  std::shared_ptr<generated::SetupLocal> shell_;
};

// Before the shell hears a signal that ends the account session, the core
// clears what that session left: its reliability records, and on a pending
// deletion every screen's signed-in state.
class SignalsBridge final : public features::setup::SetupSignals {
 public:
  SignalsBridge(std::shared_ptr<generated::SetupSignals> shell, std::shared_ptr<const SessionEnds> ends)
      : shell_(std::move(shell)), ends_(std::move(ends)) {}

  void signal(features::generated::SetupSignal signal) override;

 private:
  std::shared_ptr<generated::SetupSignals> shell_;
  std::shared_ptr<const SessionEnds> ends_;
};

class HotkeyBridge final : public features::setup::SetupHotkey {
 public:
  explicit HotkeyBridge(std::shared_ptr<generated::SetupHotkey> shell) : shell_(std::move(shell)) {}

  void session_changed(bool active) override { shell_->session_changed(active); }
  void pause(bool paused) override { shell_->pause(paused); }
  void refresh() override { shell_->refresh(); }
  void retry() override { shell_->retry(); }

 private:
  std::shared_ptr<generated::SetupHotkey> shell_;
};

// The shell's key monitor tells only that a sheet finished; the chosen key
// reaches the flow through the sheet itself.
class KeysBridge final : public features::setup::SetupKeys {
 public:
  explicit KeysBridge(std::shared_ptr<generated::SetupKeys> shell) : shell_(std::move(shell)) {}

  void start(std::shared_ptr<const features::setup::HeldListener> listener) override;
  void select(features::context::HoldKey key) override { shell_->select(key); }
  void stop() override { shell_->stop(); }
  void listen(std::shared_ptr<const features::settings::KeySink> sink) override;
  void finished(std::optional<features::context::HoldKey>) override { shell_->finished(); }

 private:
  std::shared_ptr<generated::SetupKeys> shell_;
};

class TrustBridge final : public features::setup::TrustPrompt {
 public:
  explicit TrustBridge(std::shared_ptr<generated::TrustPrompt> shell) : shell_(std::move(shell)) {}

  bool request() override { return shell_->request(); }
  void observe_activations(std::shared_ptr<const features::setup::ActivationListener> listener) override;
  void stop_activations() override { shell_->stop_activations(); }

 private:
  std::shared_ptr<generated::TrustPrompt> shell_;
};

// Hands an approved account's bootstrap to the core's account screen.
class AccountScreenAdoption final : public features::setup::AccountAdoption {
 public:
  explicit AccountScreenAdoption(std::shared_ptr<content::AccountScreen> account) : account_(std::move(account)) {}

  void adopt(client::snapshots::BootstrapSnapshot bootstrap) override { account_->adopt(std::move(bootstrap)); }

 private:
  std::shared_ptr<content::AccountScreen> account_;
};

}  // namespace velunor::ffi::screens::setup
