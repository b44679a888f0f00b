#pragma once

#include "VelunorCore/generated/client_ports_objects.hpp"
#include "VelunorIntegrations/keyring_item_store.hpp"

namespace VelunorPorts {

// The core's secure store over the device key's item in the keyring. Runs
// on the calling thread.
class KeyringSecureStore final : public VelunorCore::SecureStore {
 public:
  explicit KeyringSecureStore(VelunorIntegrations::KeyringItemStore item) : item_(std::move(item)) {}

  std::expected<std::optional<std::vector<std::uint8_t>>, VelunorCore::BoundaryError<VelunorCore::SecureStoreFailure>>
  load(std::uint32_t maximum_bytes) override;
  std::expected<void, VelunorCore::BoundaryError<VelunorCore::SecureStoreFailure>> add(
      const std::vector<std::uint8_t>& bytes) override;
  std::expected<void, VelunorCore::BoundaryError<VelunorCore::SecureStoreFailure>> replace(
      const std::vector<std::uint8_t>& bytes) override;
  std::expected<void, VelunorCore::BoundaryError<VelunorCore::SecureStoreFailure>> delete_() override;

  // The core's failure of the same position.
  static VelunorCore::SecureStoreFailure translated(VelunorShellSupport::DeviceKeyItemFailure failure);

 private:
  VelunorIntegrations::KeyringItemStore item_;
};

}  // namespace VelunorPorts
