#include "velunor/ffi/screens/content/account_screen.hpp"

#include "velunor/features/account/client_account.hpp"

namespace velunor::ffi::screens::content {

std::shared_ptr<AccountScreen> AccountScreen::spawn(const async::RuntimeHandle& runtime,
                                                    const std::optional<core::ClientParts>& client,
                                                    const ScreenParts& parts, features::service::ServiceLink service) {
  features::account::AccountDependencies dependencies{nullptr, std::move(service), nullptr, nullptr};
  if (client) {
    dependencies.wall_clock = client->wall;
    dependencies.source = std::make_shared<const features::account::ClientAccount>(
        client::caching_control::PlatformControlClient(client->caching, client->platform_support));
    dependencies.email = client->identity;
  } else {
    dependencies.wall_clock = std::make_shared<const async::SystemWallClock>();
  }
  auto host = std::make_shared<const features::account::AccountHost>(
      features::account::AccountHost::spawn(runtime, std::move(dependencies), parts.ports(), *parts.context));
  return std::shared_ptr<AccountScreen>(new AccountScreen(std::move(host)));
}

}  // namespace velunor::ffi::screens::content
