#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "VelunorShellSupport/secret_bytes.hpp"

namespace VelunorShellSupport {

// A P-256 public key, 0x04 then the 32-byte big-endian x and y.
struct P256PublicKey {
  std::vector<std::uint8_t> x963Representation;
};

// A P-256 ECDSA signature, r then s, each 32 bytes big-endian.
struct P256Signature {
  std::vector<std::uint8_t> rawRepresentation;
};

// Why the device key could not be made, restored or used. The order is the
// core's key failure's, case by case.
enum class DeviceKeySealerFailure : std::uint8_t {
  // Nothing on this machine can seal a key: no keyring answers.
  unavailable,
  // The keyring is locked, or the person dismissed its unlock dialog.
  locked,
  // The sealed key is damaged, or the key that sealed it is gone.
  unrecoverable,
  failed,
};

// A device key that signs.
class DeviceKeySigner {
 public:
  virtual ~DeviceKeySigner() = default;

  // The key's P-256 public key.
  virtual P256PublicKey public_() const = 0;
  // The signature over the SHA-256 digest of the message (the message
  // itself is passed, never a digest).
  virtual std::expected<P256Signature, DeviceKeySealerFailure> signature(std::span<const std::uint8_t> message) = 0;
};

// A new device key: the sealed blob from which the key is rebuilt, and the
// key. It never prints the blob.
struct SealedDeviceKey {
  SecretBytes sealed;
  std::shared_ptr<DeviceKeySigner> signer;

  std::string description() const { return "SealedDeviceKey [REDACTED]"; }
  friend std::ostream& operator<<(std::ostream& out, const SealedDeviceKey& key) { return out << key.description(); }
};

// Makes device keys whose private half leaves them only sealed, and
// rebuilds them from their sealed blobs. Keeps no state; callable from any thread.
class DeviceKeySealer {
 public:
  virtual ~DeviceKeySealer() = default;

  virtual bool isAvailable() const = 0;
  virtual std::expected<SealedDeviceKey, DeviceKeySealerFailure> create() const = 0;
  virtual std::expected<std::shared_ptr<DeviceKeySigner>, DeviceKeySealerFailure> restore(
      std::span<const std::uint8_t> sealed) const = 0;
};

}  // namespace VelunorShellSupport
