#include "VelunorIntegrations/secure_enclave_sealer.hpp"

#include "VelunorIntegrations/enclave_signer.hpp"
#include "VelunorPlatform/Security/security_status.hpp"

namespace VelunorIntegrations {

using VelunorShellSupport::DeviceKeySealerFailure;
using VelunorShellSupport::DeviceKeySigner;
using VelunorShellSupport::SealedDeviceKey;

DeviceKeySealerFailure SecureEnclaveSealer::failure(const VelunorPlatform::PlatformError& error) {
  namespace Status = VelunorPlatform::SecurityStatus;
  namespace Token = VelunorPlatform::TokenErrorCode;
  const auto code = error.code();
  if (error.domain() == VelunorPlatform::ErrorDomain::osStatus &&
      (code == Status::interactionNotAllowed || code == Status::authFailed || code == Status::userCanceled)) {
    return DeviceKeySealerFailure::locked;
  }
  if (error.domain() == VelunorPlatform::ErrorDomain::cryptoToken) {
    if (code == Token::corruptedData || code == Token::objectNotFound) return DeviceKeySealerFailure::unrecoverable;
    if (code == Token::canceledByUser || code == Token::authenticationFailed || code == Token::authenticationNeeded) {
      return DeviceKeySealerFailure::locked;
    }
  }
  return DeviceKeySealerFailure::failed;
}

bool SecureEnclaveSealer::isAvailable() const { return enclave_->isAvailable(); }

std::expected<SealedDeviceKey, DeviceKeySealerFailure> SecureEnclaveSealer::create() const {
  if (!enclave_->isAvailable()) return std::unexpected(DeviceKeySealerFailure::unavailable);
  const auto access = enclave_->createAccessControl(
      VelunorPlatform::AccessControlProtection::kSecAttrAccessibleWhenUnlockedThisDeviceOnly,
      VelunorPlatform::AccessControlFlag::kSecAccessControlPrivateKeyUsage);
  if (!access) return std::unexpected(DeviceKeySealerFailure::failed);
  auto key = enclave_->generateSigningKey(*access, false);
  if (!key) return std::unexpected(failure(key.error()));
  return SealedDeviceKey{VelunorShellSupport::SecretBytes((*key)->dataRepresentation()),
                         std::make_shared<EnclaveSigner>(std::move(*key))};
}

std::expected<std::shared_ptr<DeviceKeySigner>, DeviceKeySealerFailure> SecureEnclaveSealer::restore(
    std::span<const std::uint8_t> sealed) const {
  if (!enclave_->isAvailable()) return std::unexpected(DeviceKeySealerFailure::unavailable);
  auto key = enclave_->signingKey(sealed);
  if (!key) return std::unexpected(failure(key.error()));
  return std::make_shared<EnclaveSigner>(std::move(*key));
}

}  // namespace VelunorIntegrations
