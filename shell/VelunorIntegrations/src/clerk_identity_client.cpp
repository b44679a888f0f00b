#include "VelunorIntegrations/clerk_identity_client.hpp"

#include "VelunorIntegrations/auth_service_backend.hpp"
#include "VelunorShellSupport/hosted_identity_client.hpp"

namespace VelunorIntegrations::ClerkIdentityClient {

std::shared_ptr<VelunorShellSupport::IdentityClient> live(const Platform& platform,
                                                          std::optional<std::string_view> keyText,
                                                          const std::optional<std::string>& keychainService) {
  auto key = keyText ? PublishableKey::from(*keyText) : std::nullopt;
  if (!key) return std::make_shared<VelunorShellSupport::HostedIdentityClient>(platform.main, platform.pool, nullptr);
  auto options = AuthServiceBackend::options(keychainService, platform.bundleIdentifier);
  // No request of the process, the library's included, keeps responses or
  // cookies of the sign-in.
  platform.urlLoading.setSharedCache(0, 0, std::nullopt);
  platform.urlLoading.setCookieAcceptPolicy(VelunorPlatform::CookieAcceptPolicy::never);
  platform.library.configure(key->text(), options);
  auto backend =
      std::make_shared<AuthServiceBackend>(platform.library, platform.main, std::move(*key), std::move(options));
  return std::make_shared<VelunorShellSupport::HostedIdentityClient>(platform.main, platform.pool, std::move(backend));
}

}  // namespace VelunorIntegrations::ClerkIdentityClient
