#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "VelunorPlatform/Security/secure_enclave.hpp"
#include "VelunorShellSupport/secret_bytes.hpp"

namespace VelunorShellSupport {

// Why the device key could not be made, restored or used. The order is the
// core's key failure's, case by case.
enum class DeviceKeySealerFailure : std::uint8_t {
  // No secure enclave on this machine.
  unavailable,
  // The system refused interaction, or authentication failed, was
  // cancelled or is needed.
  locked,
  // The enclave reports the key's data as corrupt or the key as not found.
  unrecoverable,
  failed,
};

// A device key that signs.
class DeviceKeySigner {
 public:
  virtual ~DeviceKeySigner() = default;

  // The key's P-256 public key.
  virtual VelunorPlatform::P256PublicKey public_() const = 0;
  // The signature over the SHA-256 digest of the message (the message
  // itself is passed, never a digest).
  virtual std::expected<VelunorPlatform::P256Signature, DeviceKeySealerFailure> signature(
      std::span<const std::uint8_t> message) = 0;
};

// A new device key: the sealed blob from which the key is rebuilt, and the
// key. It never prints the blob.
struct SealedDeviceKey {
  SecretBytes sealed;
  std::shared_ptr<DeviceKeySigner> signer;

  std::string description() const { return "SealedDeviceKey [REDACTED]"; }
  friend std::ostream& operator<<(std::ostream& out, const SealedDeviceKey& key) { return out << key.description(); }
};

// Makes device keys that never leave the key hardware, and rebuilds them
// from their sealed blobs. Keeps no state; callable from any thread.
class DeviceKeySealer {
 public:
  virtual ~DeviceKeySealer() = default;

  virtual bool isAvailable() const = 0;
  virtual std::expected<SealedDeviceKey, DeviceKeySealerFailure> create() const = 0;
  virtual std::expected<std::shared_ptr<DeviceKeySigner>, DeviceKeySealerFailure> restore(
      std::span<const std::uint8_t> sealed) const = 0;
};

}  // namespace VelunorShellSupport
