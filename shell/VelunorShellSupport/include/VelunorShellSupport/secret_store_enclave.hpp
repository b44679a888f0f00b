#pragma once

#include <string>

#include "VelunorPlatform/Security/secure_enclave.hpp"
#include "VelunorShellSupport/secret_store.hpp"

namespace VelunorShellSupport {

// Signing keys for a machine without key hardware: a P-256 key made in
// this process, whose data representation is the private key sealed with
// AES-256-GCM under a random 256-bit wrapping key. The wrapping key is a
// secret of its own in the person's secret store, made with the first key
// and never written anywhere else; a representation opens only while that
// secret is there (the token domain's "object not found" without it,
// "corrupted data" for bytes it did not seal). Every plaintext copy of a
// key is cleared after use.
//
// The store's errors are the keychain's statuses in the status domain (a
// locked store "interaction not allowed", none "not available"); nothing
// asks the person.
class SecretStoreEnclave final : public VelunorPlatform::SecureEnclave {
 public:
  // The wrapping key's address: this service and account.
  static constexpr std::string_view wrappingService = "org.velunor.device-key-wrapping";
  static constexpr std::string_view wrappingAccount = "wrapping-key";

  explicit SecretStoreEnclave(SecretStore& store) : store_(&store) {}

  // Whether the store answers, locked or not.
  bool isAvailable() override;
  std::shared_ptr<const VelunorPlatform::AccessControl> createAccessControl(std::string_view protection,
                                                                            std::uint64_t flags) override;
  std::expected<std::shared_ptr<VelunorPlatform::EnclaveSigningKey>, VelunorPlatform::PlatformError> generateSigningKey(
      const VelunorPlatform::AccessControl& accessControl, bool compactRepresentable) override;
  std::expected<std::shared_ptr<VelunorPlatform::EnclaveSigningKey>, VelunorPlatform::PlatformError> signingKey(
      std::span<const std::uint8_t> dataRepresentation) override;

 private:
  SecretStore* store_;
};

}  // namespace VelunorShellSupport
