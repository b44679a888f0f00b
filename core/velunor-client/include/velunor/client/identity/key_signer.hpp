#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "velunor/protocol/secret.hpp"

namespace velunor::client::identity {

// Why the platform's key hardware could not do what was asked.
enum class KeyFailure : std::uint8_t {
  Unavailable,
  Locked,
  // The blob no longer opens: the key is gone for good.
  Unrecoverable,
  // Any other failure, including one of the port itself.
  Failed,
};

std::string_view name(KeyFailure failure) noexcept;
std::ostream& operator<<(std::ostream& out, KeyFailure failure);

// A key made by the key hardware: the opaque blob that opens it again
// (secret), and its public key as 0x04, x, y.
struct SealedKey {
  protocol::Secret sealed;
  std::vector<std::uint8_t> public_key_x963;
};

// The shell's hardware-backed P-256 signer. Every call is synchronous and is
// made on a blocking-pool thread; an implementation may block.
class KeySigner {
 public:
  virtual ~KeySigner() = default;
  // False when there is no key hardware: no key can be made.
  virtual bool is_available() = 0;
  virtual std::expected<SealedKey, KeyFailure> create() = 0;
  // The public key of the key inside the blob.
  virtual std::expected<std::vector<std::uint8_t>, KeyFailure> restore(std::span<const std::uint8_t> sealed) = 0;
  // ECDSA P-256 over SHA-256 of the message, 64 bytes r then s.
  virtual std::expected<std::vector<std::uint8_t>, KeyFailure> sign(std::span<const std::uint8_t> sealed,
                                                                    std::span<const std::uint8_t> message) = 0;
  // Destroys the key inside the blob.
  virtual std::expected<void, KeyFailure> discard(std::span<const std::uint8_t> sealed) = 0;
  // True when discard() needs the stored blob.
  virtual bool discard_needs_blob() = 0;
};

}  // namespace velunor::client::identity
