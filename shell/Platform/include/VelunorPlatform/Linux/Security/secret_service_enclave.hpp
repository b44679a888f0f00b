#pragma once

#include <string>

#include "VelunorPlatform/Security/secure_enclave.hpp"

namespace VelunorPlatform::Linux {

// Signing keys for a machine without key hardware: a P-256 key made in
// this process, whose data representation is the private key sealed with
// AES-256-GCM under a random 256-bit wrapping key. The wrapping key is an
// item of its own on the Secret Service, made with the first key and never
// written anywhere else; a representation opens only while that item is
// there (the token domain's "object not found" without it, "corrupted data"
// for bytes it did not seal). Every plaintext copy of a key is cleared
// after use.
//
// A locked collection answers "interaction not allowed" and no Secret
// Service "not available" (both in the status domain); nothing prompts.
class SecretServiceEnclave final : public SecureEnclave {
 public:
  // The wrapping key's item: this service and account in our schema.
  static constexpr std::string_view wrappingService = "org.velunor.device-key-wrapping";
  static constexpr std::string_view wrappingAccount = "wrapping-key";

  // Whether the Secret Service answers with a default collection.
  bool isAvailable() override;
  std::shared_ptr<const AccessControl> createAccessControl(std::string_view protection, std::uint64_t flags) override;
  std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> generateSigningKey(const AccessControl& accessControl,
                                                                                    bool compactRepresentable) override;
  std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> signingKey(
      std::span<const std::uint8_t> dataRepresentation) override;
};

}  // namespace VelunorPlatform::Linux
