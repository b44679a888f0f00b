#pragma once

#include <memory>

#include "VelunorPlatform/Security/secure_enclave.hpp"
#include "VelunorShellSupport/device_key_sealer.hpp"

namespace VelunorIntegrations {

// A secure-enclave key that signs; held for one operation.
class EnclaveSigner final : public VelunorShellSupport::DeviceKeySigner {
 public:
  explicit EnclaveSigner(std::shared_ptr<VelunorPlatform::EnclaveSigningKey> key) : key_(std::move(key)) {}

  VelunorPlatform::P256PublicKey public_() const override;
  std::expected<VelunorPlatform::P256Signature, VelunorShellSupport::DeviceKeySealerFailure> signature(
      std::span<const std::uint8_t> message) override;

 private:
  std::shared_ptr<VelunorPlatform::EnclaveSigningKey> key_;
};

}  // namespace VelunorIntegrations
