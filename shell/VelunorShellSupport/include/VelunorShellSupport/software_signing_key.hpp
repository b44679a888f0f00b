#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "VelunorShellSupport/secret_bytes.hpp"

namespace VelunorShellSupport {

// A P-256 signing key held in this process, for a machine without key
// hardware. Its private half leaves it only sealed: the header, a random
// nonce, the key's DER sealed with AES-256-GCM under a 256-bit wrapping key,
// and the GCM tag, the header authenticated too. Every plaintext copy of the
// DER is cleared after use; the key's own memory is cleared when it goes.
class SoftwareSigningKey {
 public:
  // The length of a wrapping key.
  static constexpr std::size_t wrappingKeyBytes = 32;

  // A new wrapping key of random bytes; nothing when the system has none.
  static std::optional<SecretBytes> newWrappingKey();
  // A new key; throws when the system has no random bytes.
  static SoftwareSigningKey generate();
  // The key sealed under the wrapping key with this header; nothing when
  // the bytes are not such a key (another wrapping key, another header,
  // damaged bytes).
  static std::optional<SoftwareSigningKey> unsealed(std::span<const std::uint8_t> wrappingKey,
                                                    std::span<const std::uint8_t> header,
                                                    std::span<const std::uint8_t> sealedKey);

  SoftwareSigningKey(SoftwareSigningKey&&) noexcept;
  SoftwareSigningKey& operator=(SoftwareSigningKey&&) noexcept;
  ~SoftwareSigningKey();

  std::vector<std::uint8_t> sealed(std::span<const std::uint8_t> wrappingKey,
                                   std::span<const std::uint8_t> header) const;
  // 0x04 then the 32-byte big-endian x and y.
  std::vector<std::uint8_t> publicKey() const;
  // The signature over the message's SHA-256 digest, r then s, each 32
  // bytes big-endian; nothing when signing fails.
  std::optional<std::vector<std::uint8_t>> signature(std::span<const std::uint8_t> message) const;

 private:
  struct Key;
  explicit SoftwareSigningKey(std::unique_ptr<Key> key);
  std::unique_ptr<Key> key_;
};

}  // namespace VelunorShellSupport
