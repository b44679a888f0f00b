#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/task.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/features/account/model.hpp"
#include "velunor/features/account/source.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/home_and_account.hpp"
#include "velunor/features/links/links.hpp"
#include "velunor/features/ports/account_email_source.hpp"
#include "velunor/features/ports/screen_ports.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/screen_host.hpp"
#include "velunor/features/service/service_host.hpp"

namespace velunor::features::account {

// What the account screen reads from and reports to besides the shell's
// ports; the sources are absent in a core without a server client.
struct AccountDependencies {
  std::shared_ptr<const async::WallClock> wall_clock;
  service::ServiceLink service;
  std::shared_ptr<const AccountSource> source;
  std::shared_ptr<const ports::AccountEmailSource> email;
};

// The account screen: the read (or its e-mail step) is the one task it can
// abort; notices go to the banner at once, in the reducer's order; the
// shell's ports are called from jobs on the blocking pool.
class AccountScreen {
 public:
  using Input = AccountInput;
  using State = generated::AccountState;

  AccountScreen(const async::RuntimeHandle& runtime, AccountDependencies dependencies, ports::ScreenPorts ports,
                const context::AppContext& context);

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts& facts) const;

 private:
  AccountContext context() const;
  void run(AccountEffect effect, const screen::Inbox<Input>& inbox);

  AccountModel model_;
  std::shared_ptr<const async::RuntimeHandle> runtime_;
  links::Links links_;
  std::optional<context::BuildFacts> build_;
  AccountDependencies dependencies_;
  ports::ScreenPorts ports_;
  std::optional<async::JoinHandle<void>> read_task_;
  bool phone_;
};

// Posts the screen's permission read on the blocking pool: the same job
// the screen runs for a read the reducer asks for.
void read_permissions(const async::RuntimeHandle& runtime, std::shared_ptr<ports::PermissionStatus> permissions,
                      screen::Inbox<AccountInput> inbox);

class AccountHost {
 public:
  // Starts with one permission read.
  static AccountHost spawn(const async::RuntimeHandle& runtime, AccountDependencies dependencies,
                           ports::ScreenPorts ports, const context::AppContext& context);

  void send(AccountIntent intent) const { host_.send(AccountInput{AccountInput::Intent{intent}}); }
  void adopt(std::optional<client::snapshots::BootstrapSnapshot> bootstrap) const {
    host_.send(AccountInput{AccountInput::Adopted{std::move(bootstrap)}});
  }
  void signed_out() const { host_.send(AccountInput{AccountInput::SignedOut{}}); }
  generated::AccountState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }

 private:
  explicit AccountHost(screen::ScreenHost<AccountScreen> host) : host_(std::move(host)) {}
  screen::ScreenHost<AccountScreen> host_;
};

}  // namespace velunor::features::account
