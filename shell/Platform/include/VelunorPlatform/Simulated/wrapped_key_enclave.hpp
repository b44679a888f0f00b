#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Security/secure_enclave.hpp"

namespace VelunorPlatform::Simulated {

// A secure enclave of real P-256 keys. A key's data representation is its
// private key sealed (AES-256-GCM) under a wrapping key that never leaves
// this object, and tagged with this machine's identity: only the enclave
// that made a blob opens it. A blob of another machine (or whose machine
// tag was changed) is an object not found; any other change is corrupted
// data. Availability and the errors of locking and authentication are
// injected as the platform's domain and code.
class WrappedKeyEnclave final : public SecureEnclave {
 public:
  WrappedKeyEnclave();
  ~WrappedKeyEnclave() override;
  WrappedKeyEnclave(const WrappedKeyEnclave&) = delete;
  WrappedKeyEnclave& operator=(const WrappedKeyEnclave&) = delete;

  bool isAvailable() override;
  std::shared_ptr<const AccessControl> createAccessControl(std::string_view protection, std::uint64_t flags) override;
  std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> generateSigningKey(
      const AccessControl& accessControl, bool compactRepresentable) override;
  std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> signingKey(
      std::span<const std::uint8_t> dataRepresentation) override;

  // Injections.
  void setAvailable(bool available);
  void refuseAccessControls(bool refuse);
  // The next call of the kind ("generate", "restore", "sign") fails with
  // the error.
  void failNext(const std::string& call, PlatformError error);

  // The calls made, in order: "isAvailable", "accessControl <protection>
  // <flags>", "generate", "restore", "sign".
  std::vector<std::string> calls() const;

  struct State;

 private:
  // Shared with every key made, so that a key outliving the enclave still
  // answers.
  std::shared_ptr<State> state_;
};

}  // namespace VelunorPlatform::Simulated
