#include "VelunorIntegrations/enclave_signer.hpp"

#include "VelunorIntegrations/secure_enclave_sealer.hpp"

namespace VelunorIntegrations {

VelunorPlatform::P256PublicKey EnclaveSigner::public_() const { return key_->publicKey(); }

std::expected<VelunorPlatform::P256Signature, VelunorShellSupport::DeviceKeySealerFailure> EnclaveSigner::signature(
    std::span<const std::uint8_t> message) {
  auto signed_ = key_->signature(message);
  if (!signed_) return std::unexpected(SecureEnclaveSealer::failure(signed_.error()));
  return std::move(*signed_);
}

}  // namespace VelunorIntegrations
