#pragma once

#include "VelunorShellSupport/secret_store.hpp"

namespace VelunorPlatform::Linux {

// The person's secrets on the freedesktop Secret Service (GNOME Keyring,
// KeePassXC), in its default collection, under a schema of ours whose
// attributes are the kind of secret (a password), its service and account
// and its two flags. A secret's reference is its item's object path.
//
// A locked collection answers "locked" at once and no Secret Service
// "unavailable"; each call waits at most secret_service::timeLimit on the
// service, and may come from any thread. Only a call that may ask the
// person has the Secret Service unlock a locked collection, through its
// own unlock dialog, and waits for their answer ("refused" when dismissed).
class SecretServiceStore final : public VelunorShellSupport::SecretStore {
 public:
  bool reachable() override;
  std::expected<std::vector<VelunorShellSupport::FoundSecret>, VelunorShellSupport::SecretStoreError> find(
      const VelunorShellSupport::SecretQuery& query, std::size_t most, bool read,
      VelunorShellSupport::MayAsk ask) override;
  std::expected<void, VelunorShellSupport::SecretStoreError> store(const VelunorShellSupport::SecretAddress& address,
                                                                   std::string_view label,
                                                                   std::span<const std::uint8_t> secret,
                                                                   VelunorShellSupport::MayAsk ask) override;
  std::expected<void, VelunorShellSupport::SecretStoreError> replace(
      const VelunorShellSupport::SecretQuery& query, std::optional<std::span<const std::uint8_t>> secret,
      std::optional<std::string_view> label, VelunorShellSupport::MayAsk ask) override;
  std::expected<void, VelunorShellSupport::SecretStoreError> erase(const VelunorShellSupport::SecretQuery& query,
                                                                   VelunorShellSupport::MayAsk ask) override;
};

}  // namespace VelunorPlatform::Linux
