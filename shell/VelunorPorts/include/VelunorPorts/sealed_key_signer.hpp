#pragma once

#include "VelunorCore/generated/client_ports_objects.hpp"
#include "VelunorIntegrations/software_sealer.hpp"

namespace VelunorPorts {

// The core's key signer over the device key's sealer: each call rebuilds
// the key from its blob, so nothing is kept between calls. Runs on the
// calling thread.
class SealedKeySigner final : public VelunorCore::KeySigner {
 public:
  explicit SealedKeySigner(VelunorIntegrations::SoftwareSealer sealer) : sealer_(sealer) {}

  bool isAvailable() override;
  // The blob and the public key (65 bytes: 0x04, x, y).
  std::expected<VelunorCore::SealedKey, VelunorCore::BoundaryError<VelunorCore::KeyFailure>> create() override;
  // The restored key's public key.
  std::expected<std::vector<std::uint8_t>, VelunorCore::BoundaryError<VelunorCore::KeyFailure>> restore(
      const std::vector<std::uint8_t>& sealed) override;
  // The signature, 64 bytes: r then s, big-endian.
  std::expected<std::vector<std::uint8_t>, VelunorCore::BoundaryError<VelunorCore::KeyFailure>> sign(
      const std::vector<std::uint8_t>& sealed, const std::vector<std::uint8_t>& message) override;
  // Nothing to do: the key exists nowhere but in its blob.
  std::expected<void, VelunorCore::BoundaryError<VelunorCore::KeyFailure>> discard(
      const std::vector<std::uint8_t>& sealed) override;
  bool discardNeedsBlob() override;

  // The core's failure of the same position.
  static VelunorCore::KeyFailure translated(VelunorShellSupport::DeviceKeySealerFailure failure);

 private:
  VelunorIntegrations::SoftwareSealer sealer_;
};

}  // namespace VelunorPorts
