#include "VelunorShellSupport/secret_store_enclave.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <limits>

#include "VelunorPlatform/Security/security_status.hpp"
#include "VelunorShellSupport/secret_bytes.hpp"
#include "VelunorShellSupport/secret_store_keychain.hpp"
#include "VelunorShellSupport/software_signing_key.hpp"

namespace VelunorShellSupport {

namespace {

using Bytes = std::vector<std::uint8_t>;
using VelunorPlatform::EnclaveSigningKey;
using VelunorPlatform::P256PublicKey;
using VelunorPlatform::P256Signature;
using VelunorPlatform::PlatformError;

// A sealed key starts with its format's version.
constexpr std::uint8_t kHeader[] = {1};

PlatformError statusError(std::int64_t status) {
  return PlatformError(std::string(VelunorPlatform::ErrorDomain::osStatus), status);
}
PlatformError storeError(const SecretStoreError& error) { return statusError(SecretStoreKeychain::statusOf(error)); }
PlatformError tokenError(std::int64_t code) {
  return PlatformError(std::string(VelunorPlatform::ErrorDomain::cryptoToken), code);
}

SecretQuery wrappingQuery() {
  return {{std::string(SecretStoreEnclave::wrappingService), std::string(SecretStoreEnclave::wrappingAccount), false,
           false},
          std::nullopt};
}

// The wrapping key, or nothing when its secret is not there.
std::expected<std::optional<SecretBytes>, SecretStoreError> wrappingKey(SecretStore& store) {
  // Two processes making the first key at once may both have added one: the
  // first by reference is the one every process uses.
  auto found = store.find(wrappingQuery(), std::numeric_limits<std::size_t>::max(), true, MayAsk::no);
  if (!found && found.error().kind == SecretStoreError::Kind::notFound) return std::optional<SecretBytes>();
  if (!found) return std::unexpected(std::move(found.error()));
  for (auto& secret : *found) {
    if (secret.secret && secret.secret->size() == SoftwareSigningKey::wrappingKeyBytes) return std::move(secret.secret);
  }
  return std::optional<SecretBytes>();
}

std::expected<SecretBytes, SecretStoreError> wrappingKeyOrNew(SecretStore& store) {
  auto held = wrappingKey(store);
  if (!held) return std::unexpected(std::move(held.error()));
  if (*held) return std::move(**held);
  Bytes random(SoftwareSigningKey::wrappingKeyBytes);
  const bool made = RAND_priv_bytes(random.data(), SoftwareSigningKey::wrappingKeyBytes) == 1;
  // Owned by the cleared type from here (a move keeps the same buffer).
  const SecretBytes fresh(std::move(random));
  const SecretStoreError none{SecretStoreError::Kind::unavailable, "no wrapping key could be made"};
  if (!made) return std::unexpected(none);
  const auto address = wrappingQuery().address;
  if (auto stored = store.store(address, "Velunor device key wrapping", fresh.bytes(), MayAsk::no); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  // Read back: a key another process added at the same moment wins.
  held = wrappingKey(store);
  if (!held) return std::unexpected(std::move(held.error()));
  if (!*held) return std::unexpected(none);
  return std::move(**held);
}

class SealedKey final : public EnclaveSigningKey {
 public:
  SealedKey(SoftwareSigningKey key, Bytes blob)
      : key_(std::move(key)), blob_(std::move(blob)), public_(key_.publicKey()) {}

  Bytes dataRepresentation() const override { return blob_; }
  P256PublicKey publicKey() const override { return {public_}; }
  std::expected<P256Signature, PlatformError> signature(std::span<const std::uint8_t> message) override {
    auto raw = key_.signature(message);
    if (!raw) return std::unexpected(statusError(VelunorPlatform::SecurityStatus::parameter));
    return P256Signature{std::move(*raw)};
  }

 private:
  SoftwareSigningKey key_;
  Bytes blob_;
  Bytes public_;
};

}  // namespace

bool SecretStoreEnclave::isAvailable() { return store_->reachable(); }

std::shared_ptr<const VelunorPlatform::AccessControl> SecretStoreEnclave::createAccessControl(
    std::string_view protection, std::uint64_t flags) {
  return std::make_shared<const VelunorPlatform::AccessControl>(
      VelunorPlatform::AccessControl{std::string(protection), flags});
}

std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> SecretStoreEnclave::generateSigningKey(
    const VelunorPlatform::AccessControl&, bool) {
  const auto wrapping = wrappingKeyOrNew(*store_);
  if (!wrapping) return std::unexpected(storeError(wrapping.error()));
  auto key = SoftwareSigningKey::generate();
  auto blob = key.sealed(wrapping->bytes(), kHeader);
  return std::make_shared<SealedKey>(std::move(key), std::move(blob));
}

std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> SecretStoreEnclave::signingKey(
    std::span<const std::uint8_t> dataRepresentation) {
  const auto wrapping = wrappingKey(*store_);
  if (!wrapping) return std::unexpected(storeError(wrapping.error()));
  if (!*wrapping) return std::unexpected(tokenError(VelunorPlatform::TokenErrorCode::objectNotFound));
  auto key = SoftwareSigningKey::unsealed((*wrapping)->bytes(), kHeader, dataRepresentation);
  if (!key) return std::unexpected(tokenError(VelunorPlatform::TokenErrorCode::corruptedData));
  return std::make_shared<SealedKey>(std::move(*key), Bytes(dataRepresentation.begin(), dataRepresentation.end()));
}

}  // namespace VelunorShellSupport
