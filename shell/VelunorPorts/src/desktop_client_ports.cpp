#include "VelunorPorts/desktop_client_ports.hpp"

#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorIntegrations/keyring_item_store.hpp"
#include "VelunorIntegrations/software_sealer.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorPorts/keyring_secure_store.hpp"
#include "VelunorPorts/sealed_key_signer.hpp"
#include "VelunorShellPorts/caches_backup_exclusion.hpp"

namespace VelunorPorts::DesktopClientPorts {

std::expected<VelunorCore::PlatformPorts, VelunorShellSupport::LocalFailure> live(
    const std::string& bundleIdentifier, const std::string& origin,
    std::shared_ptr<VelunorShellSupport::IdentityClient> identity, VelunorShellPorts::IdentityPort::TokenRead tokenRead,
    ClientDesktop desktop) {
  // Made first and simply dropped when there is no address.
  auto signer = std::make_shared<SealedKeySigner>(VelunorIntegrations::SoftwareSealer(desktop.secrets));
  auto address = VelunorCore::deviceKeyAddress(bundleIdentifier, origin);
  if (!address) return std::unexpected(VelunorShellSupport::LocalFailure::configuration);
  auto store = std::make_shared<KeyringSecureStore>(
      VelunorIntegrations::KeyringItemStore(desktop.secrets, std::move(address->service), std::move(address->account)));
  auto port = std::make_shared<VelunorShellPorts::IdentityPort>(
      std::move(identity), VelunorPlatform::backgroundExecutor(desktop.queue), std::move(tokenRead));
  return VelunorCore::PlatformPorts{
      std::move(signer),
      std::move(store),
      std::move(port),
      std::make_shared<VelunorShellPorts::CachesBackupExclusion>(
          desktop.files, desktop.backupMark.value_or(VelunorShellPorts::CachesBackupExclusion::skippedByBackups())),
      std::nullopt,
      std::nullopt};
}

}  // namespace VelunorPorts::DesktopClientPorts
