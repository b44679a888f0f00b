#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "VelunorCore/generated/core_config.hpp"
#include "VelunorShellPorts/backup_mark.hpp"
#include "VelunorShellPorts/identity_port.hpp"
#include "VelunorShellSupport/client_names.hpp"
#include "VelunorShellSupport/identity_client.hpp"

namespace VelunorPlatform {
class Files;
class MainQueue;
}  // namespace VelunorPlatform

namespace VelunorShellSupport {
class SecretStore;
}  // namespace VelunorShellSupport

namespace VelunorPorts::DesktopClientPorts {

// The platform facilities the client's ports work through; they outlive
// the ports.
struct ClientDesktop {
  // The person's keyring: the device key's item and the key that seals
  // the device key.
  VelunorShellSupport::SecretStore& secrets;
  VelunorPlatform::Files& files;
  // Its background pool runs the identity requests.
  VelunorPlatform::MainQueue& queue;
  // The mark that keeps the caches out of this desktop's backups; the
  // simulated desktop's when none is given.
  std::optional<VelunorShellPorts::BackupMark> backupMark = std::nullopt;
};

// The device key's signer and secure store, the identity port and the backup
// exclusion for a core with a server client; the session and screen ports
// are left for the caller. Fails `configuration` when the core forms no
// device-key address from the bundle identifier and the origin: the caller
// then builds a core without a client.
std::expected<VelunorCore::PlatformPorts, VelunorShellSupport::LocalFailure> live(
    const std::string& bundleIdentifier, const std::string& origin,
    std::shared_ptr<VelunorShellSupport::IdentityClient> identity, VelunorShellPorts::IdentityPort::TokenRead tokenRead,
    ClientDesktop desktop);

}  // namespace VelunorPorts::DesktopClientPorts
