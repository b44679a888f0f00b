#include "VelunorIntegrations/software_sealer.hpp"

#include <limits>

#include "VelunorShellSupport/software_signing_key.hpp"

namespace VelunorIntegrations {

namespace {

using Bytes = std::vector<std::uint8_t>;
using VelunorShellSupport::DeviceKeySealerFailure;
using VelunorShellSupport::DeviceKeySigner;
using VelunorShellSupport::MayAsk;
using VelunorShellSupport::SecretBytes;
using VelunorShellSupport::SecretQuery;
using VelunorShellSupport::SecretStore;
using VelunorShellSupport::SecretStoreError;
using VelunorShellSupport::SoftwareSigningKey;

// A sealed key starts with its format's version.
constexpr std::uint8_t kHeader[] = {1};

SecretQuery wrappingQuery() {
  return {{std::string(SoftwareSealer::wrappingService), std::string(SoftwareSealer::wrappingAccount), false, false},
          std::nullopt};
}

// The wrapping key, or nothing when its secret is not there.
std::expected<std::optional<SecretBytes>, SecretStoreError> wrappingKey(SecretStore& secrets) {
  // Two processes making the first key at once may both have added one: the
  // first by reference is the one every process uses.
  auto found = secrets.find(wrappingQuery(), std::numeric_limits<std::size_t>::max(), true, MayAsk::no);
  if (!found && found.error().kind == SecretStoreError::Kind::notFound) return std::optional<SecretBytes>();
  if (!found) return std::unexpected(std::move(found.error()));
  for (auto& secret : *found) {
    if (secret.secret && secret.secret->size() == SoftwareSigningKey::wrappingKeyBytes) return std::move(secret.secret);
  }
  return std::optional<SecretBytes>();
}

std::expected<SecretBytes, SecretStoreError> wrappingKeyOrNew(SecretStore& secrets) {
  auto held = wrappingKey(secrets);
  if (!held) return std::unexpected(std::move(held.error()));
  if (*held) return std::move(**held);
  const auto fresh = SoftwareSigningKey::newWrappingKey();
  const SecretStoreError none{SecretStoreError::Kind::failed, "no wrapping key could be made"};
  if (!fresh) return std::unexpected(none);
  if (auto stored = secrets.store(wrappingQuery().address, "Velunor device key wrapping", fresh->bytes(), MayAsk::no);
      !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  // Read back: a key another process added at the same moment wins.
  held = wrappingKey(secrets);
  if (!held) return std::unexpected(std::move(held.error()));
  if (!*held) return std::unexpected(none);
  return std::move(**held);
}

// The key of one operation, held in this process.
class SoftwareSigner final : public DeviceKeySigner {
 public:
  explicit SoftwareSigner(SoftwareSigningKey key) : key_(std::move(key)), publicKey_(key_.publicKey()) {}

  VelunorShellSupport::P256PublicKey public_() const override { return {publicKey_}; }
  std::expected<VelunorShellSupport::P256Signature, DeviceKeySealerFailure> signature(
      std::span<const std::uint8_t> message) override {
    auto raw = key_.signature(message);
    if (!raw) return std::unexpected(DeviceKeySealerFailure::failed);
    return VelunorShellSupport::P256Signature{std::move(*raw)};
  }

 private:
  SoftwareSigningKey key_;
  Bytes publicKey_;
};

}  // namespace

DeviceKeySealerFailure SoftwareSealer::failure(const SecretStoreError& error) {
  switch (error.kind) {
    case SecretStoreError::Kind::locked:
    case SecretStoreError::Kind::refused:
      return DeviceKeySealerFailure::locked;
    case SecretStoreError::Kind::notFound:
    case SecretStoreError::Kind::duplicate:
    case SecretStoreError::Kind::unavailable:
    case SecretStoreError::Kind::failed:
      break;
  }
  return DeviceKeySealerFailure::failed;
}

bool SoftwareSealer::isAvailable() const { return secrets_->reachable(); }

std::expected<VelunorShellSupport::SealedDeviceKey, DeviceKeySealerFailure> SoftwareSealer::create() const {
  if (!isAvailable()) return std::unexpected(DeviceKeySealerFailure::unavailable);
  const auto wrapping = wrappingKeyOrNew(*secrets_);
  if (!wrapping) return std::unexpected(failure(wrapping.error()));
  auto key = SoftwareSigningKey::generate();
  SecretBytes sealed(key.sealed(wrapping->bytes(), kHeader));
  return VelunorShellSupport::SealedDeviceKey{std::move(sealed), std::make_shared<SoftwareSigner>(std::move(key))};
}

std::expected<std::shared_ptr<DeviceKeySigner>, DeviceKeySealerFailure> SoftwareSealer::restore(
    std::span<const std::uint8_t> sealed) const {
  if (!isAvailable()) return std::unexpected(DeviceKeySealerFailure::unavailable);
  const auto wrapping = wrappingKey(*secrets_);
  if (!wrapping) return std::unexpected(failure(wrapping.error()));
  if (!*wrapping) return std::unexpected(DeviceKeySealerFailure::unrecoverable);
  auto key = SoftwareSigningKey::unsealed((*wrapping)->bytes(), kHeader, sealed);
  if (!key) return std::unexpected(DeviceKeySealerFailure::unrecoverable);
  return std::make_shared<SoftwareSigner>(std::move(*key));
}

}  // namespace VelunorIntegrations
