#pragma once

#include <string_view>

#include "VelunorShellSupport/device_key_sealer.hpp"
#include "VelunorShellSupport/secret_store.hpp"

namespace VelunorIntegrations {

// Device keys for a machine whose keys are kept by the person's keyring: a
// P-256 key made in this process, whose sealed blob is the private key
// sealed with AES-256-GCM under a random 256-bit wrapping key. The
// wrapping key is a secret of its own in the keyring, made with the first
// key and never written anywhere else; a blob opens only while that secret
// is there. Every plaintext copy of a key is cleared after use; nothing
// asks the person.
class SoftwareSealer final : public VelunorShellSupport::DeviceKeySealer {
 public:
  // The wrapping key's address: this service and account.
  static constexpr std::string_view wrappingService = "org.velunor.device-key-wrapping";
  static constexpr std::string_view wrappingAccount = "wrapping-key";

  explicit SoftwareSealer(VelunorShellSupport::SecretStore& secrets) : secrets_(&secrets) {}

  // Whether a keyring answers, locked or not.
  bool isAvailable() const override;
  // Fails with unavailable before anything else is asked of the keyring.
  std::expected<VelunorShellSupport::SealedDeviceKey, VelunorShellSupport::DeviceKeySealerFailure> create()
      const override;
  // A blob that is not one this keyring's wrapping key sealed, or one whose
  // wrapping key is gone, is unrecoverable.
  std::expected<std::shared_ptr<VelunorShellSupport::DeviceKeySigner>, VelunorShellSupport::DeviceKeySealerFailure>
  restore(std::span<const std::uint8_t> sealed) const override;

  // The failure a keyring error stands for.
  static VelunorShellSupport::DeviceKeySealerFailure failure(const VelunorShellSupport::SecretStoreError& error);

 private:
  VelunorShellSupport::SecretStore* secrets_;
};

}  // namespace VelunorIntegrations
