// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "velunor/features/account/account_host.hpp"

#include <type_traits>
#include <utility>

#include "velunor/features/account/state.hpp"
#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::account {

namespace {

namespace asio = boost::asio;

asio::awaitable<void> run_bootstrap(std::shared_ptr<const AccountSource> source, screen::Inbox<AccountInput> inbox,
                                    std::uint64_t generation, bool force) {
  auto result = co_await source->bootstrap(force);
  inbox.send(AccountInput{AccountInput::Bootstrapped{std::move(result), generation}});
}

asio::awaitable<void> run_email(std::shared_ptr<const ports::AccountEmailSource> email,
                                std::shared_ptr<const async::WallClock> wall_clock, screen::Inbox<AccountInput> inbox,
                                std::uint64_t generation) {
  std::optional<std::string> address;
  if (email) address = co_await email->account_email();
  const auto read_at = wall_clock->epoch_milliseconds();
  inbox.send(AccountInput{AccountInput::Identified{std::move(address), generation, read_at}});
}

}  // namespace

void read_permissions(const async::RuntimeHandle& runtime, std::shared_ptr<ports::PermissionStatus> permissions,
                      screen::Inbox<AccountInput> inbox) {
  (void)runtime.spawn_blocking([permissions = std::move(permissions), inbox = std::move(inbox)] {
    AccountInput::Permissions read;
    if (permissions) {
      read.microphone = permissions->microphone();
      read.accessibility = permissions->accessibility();
    }
    inbox.send(AccountInput{read});
  });
}

AccountScreen::AccountScreen(const async::RuntimeHandle& runtime, AccountDependencies dependencies,
                             ports::ScreenPorts ports, const context::AppContext& context)
    : model_(dependencies.source != nullptr, dependencies.wall_clock->epoch_milliseconds()),
      runtime_(std::make_shared<const async::RuntimeHandle>(runtime)),
      links_(context.links()),
      build_(context.build()),
      dependencies_(std::move(dependencies)),
      ports_(std::move(ports)),
      phone_(context.platform() == protocol::generated::Platform::ios) {}

AccountContext AccountScreen::context() const {
  return AccountContext{build_, links_.manage_account.has_value(), phone_};
}

void AccountScreen::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>& inbox) {
  for (auto& effect : model_.reduce(std::move(input), context())) run(std::move(effect), inbox);
}

void AccountScreen::run(AccountEffect effect, const screen::Inbox<Input>& inbox) {
  std::visit(
      [&](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, AccountEffect::ReadPermissions>) {
          read_permissions(*runtime_, ports_.permissions, inbox);
        } else if constexpr (std::is_same_v<E, AccountEffect::Bootstrap>) {
          if (!dependencies_.source) return;
          // A handle already there is let go, not aborted: its result carries
          // an old generation and is dropped.
          read_task_.emplace(runtime_->spawn(run_bootstrap(dependencies_.source, inbox, e.generation, e.force)));
        } else if constexpr (std::is_same_v<E, AccountEffect::CancelBootstrap>) {
          if (read_task_) read_task_->abort();
          read_task_.reset();
        } else if constexpr (std::is_same_v<E, AccountEffect::ReadEmail>) {
          read_task_.emplace(
              runtime_->spawn(run_email(dependencies_.email, dependencies_.wall_clock, inbox, e.generation)));
        } else if constexpr (std::is_same_v<E, AccountEffect::Navigate>) {
          (void)runtime_->spawn_blocking(
              [navigator = ports_.navigator, destination = e.destination] { navigator->open(destination); });
        } else if constexpr (std::is_same_v<E, AccountEffect::OpenManageAccount>) {
          if (!links_.manage_account) return;
          (void)runtime_->spawn_blocking(
              [opener = ports_.link_opener, page = *links_.manage_account] { opener->open(page); });
        } else {
          dependencies_.service.send(std::move(e.input));
        }
      },
      std::move(effect.value));
}

AccountScreen::State AccountScreen::state(const context::ContextFacts&) const {
  return state::of(model_, context(), *ports_.formatter);
}

AccountHost AccountHost::spawn(const async::RuntimeHandle& runtime, AccountDependencies dependencies,
                               ports::ScreenPorts ports, const context::AppContext& context) {
  auto permissions = ports.permissions;
  auto host = screen::ScreenHost<AccountScreen>::spawn(
      runtime, AccountScreen(runtime, std::move(dependencies), std::move(ports), context), context.subscribe());
  read_permissions(runtime, std::move(permissions), host.inbox());
  return AccountHost(std::move(host));
}

}  // namespace velunor::features::account
