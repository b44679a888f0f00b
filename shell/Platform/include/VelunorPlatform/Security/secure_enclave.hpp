#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Base/platform_error.hpp"

namespace VelunorPlatform {

// The protection classes and flags of an access control.
namespace AccessControlProtection {
inline constexpr std::string_view kSecAttrAccessibleWhenUnlockedThisDeviceOnly =
    "kSecAttrAccessibleWhenUnlockedThisDeviceOnly";
}  // namespace AccessControlProtection

namespace AccessControlFlag {
inline constexpr std::uint64_t kSecAccessControlPrivateKeyUsage = 1u << 30;
}  // namespace AccessControlFlag

// When and how a key may be used.
struct AccessControl {
  std::string protection;
  std::uint64_t flags = 0;
};

// A P-256 public key, 0x04 then the 32-byte big-endian x and y.
struct P256PublicKey {
  std::vector<std::uint8_t> x963Representation;
};

// A P-256 ECDSA signature, r then s, each 32 bytes big-endian.
struct P256Signature {
  std::vector<std::uint8_t> rawRepresentation;
};

// A P-256 signing key inside the secure enclave. Only its data
// representation, an opaque blob that the enclave of the same machine opens
// again, leaves the enclave.
class EnclaveSigningKey {
 public:
  virtual ~EnclaveSigningKey() = default;

  virtual std::vector<std::uint8_t> dataRepresentation() const = 0;
  virtual P256PublicKey publicKey() const = 0;
  // The signature over the SHA-256 digest of the message; the key hashes
  // the message itself.
  virtual std::expected<P256Signature, PlatformError> signature(std::span<const std::uint8_t> message) = 0;
};

// The secure enclave's P-256 signing keys. Errors come in the operating
// system's status domain or the token domain. The calls are synchronous
// and may come from any thread.
class SecureEnclave {
 public:
  virtual ~SecureEnclave() = default;

  virtual bool isAvailable() = 0;
  // Null when the system makes no access control of that protection and
  // those flags.
  virtual std::shared_ptr<const AccessControl> createAccessControl(std::string_view protection,
                                                                   std::uint64_t flags) = 0;
  // A new key, without an authentication context.
  virtual std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> generateSigningKey(
      const AccessControl& accessControl, bool compactRepresentable) = 0;
  // The key of a data representation, without an authentication context.
  virtual std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> signingKey(
      std::span<const std::uint8_t> dataRepresentation) = 0;
};

}  // namespace VelunorPlatform
