#pragma once

#include "VelunorPlatform/Base/platform_error.hpp"
#include "VelunorPlatform/Security/secure_enclave.hpp"
#include "VelunorShellSupport/device_key_sealer.hpp"

namespace VelunorIntegrations {

// Device keys made in the secure enclave, usable only while the machine is
// unlocked and never leaving it; what is kept is their sealed blob.
class SecureEnclaveSealer final : public VelunorShellSupport::DeviceKeySealer {
 public:
  explicit SecureEnclaveSealer(VelunorPlatform::SecureEnclave& enclave) : enclave_(&enclave) {}

  bool isAvailable() const override;
  // Fails with unavailable before anything else is asked of the enclave.
  std::expected<VelunorShellSupport::SealedDeviceKey, VelunorShellSupport::DeviceKeySealerFailure> create()
      const override;
  std::expected<std::shared_ptr<VelunorShellSupport::DeviceKeySigner>, VelunorShellSupport::DeviceKeySealerFailure>
  restore(std::span<const std::uint8_t> sealed) const override;

  // The failure an enclave error stands for, by its domain and code.
  static VelunorShellSupport::DeviceKeySealerFailure failure(const VelunorPlatform::PlatformError& error);

 private:
  VelunorPlatform::SecureEnclave* enclave_;
};

}  // namespace VelunorIntegrations
