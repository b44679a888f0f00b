#include "VelunorPlatform/Linux/Security/secret_service_enclave.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "VelunorPlatform/Security/keychain.hpp"
#include "VelunorPlatform/Security/security_status.hpp"
#include "VelunorShellSupport/secret_bytes.hpp"
#include "VelunorShellSupport/software_signing_key.hpp"
#include "secret_service.hpp"

namespace VelunorPlatform::Linux {

namespace {

using Bytes = std::vector<std::uint8_t>;
using VelunorShellSupport::SecretBytes;

// A sealed key starts with its format's version.
constexpr std::uint8_t kHeader[] = {1};
constexpr std::size_t kWrappingKeyBytes = 32;

PlatformError statusError(OSStatus status) { return PlatformError(std::string(ErrorDomain::osStatus), status); }
PlatformError tokenError(std::int64_t code) { return PlatformError(std::string(ErrorDomain::cryptoToken), code); }

secret_service::Attributes wrappingAttributes() {
  return {{secret_service::kindAttribute, secret_service::passwordKind},
          {secret_service::serviceAttribute, std::string(SecretServiceEnclave::wrappingService)},
          {secret_service::accountAttribute, std::string(SecretServiceEnclave::wrappingAccount)},
          {secret_service::sharedAttribute, "0"},
          {secret_service::protectedAttribute, "0"}};
}

// The wrapping key, or nothing when its item is not there.
std::expected<std::optional<SecretBytes>, OSStatus> wrappingKey(secret_service::Operation& operation) {
  auto found = operation.search(wrappingAttributes());
  if (!found) return std::unexpected(found.error());
  // Two processes making the first key at once may both have added one: the
  // first by object path is the one every process uses.
  std::ranges::sort(*found, {}, [](const auto& item) { return secret_service::pathOf(item.get()); });
  for (const auto& item : *found) {
    auto secret = operation.secret(item.get());
    if (!secret) return std::unexpected(secret.error());
    if (secret->size() == kWrappingKeyBytes) return std::optional<SecretBytes>(std::move(*secret));
  }
  return std::optional<SecretBytes>();
}

std::expected<SecretBytes, OSStatus> wrappingKeyOrNew(secret_service::Operation& operation) {
  auto held = wrappingKey(operation);
  if (!held) return std::unexpected(held.error());
  if (*held) return std::move(**held);
  Bytes random(kWrappingKeyBytes);
  const bool made = RAND_priv_bytes(random.data(), kWrappingKeyBytes) == 1;
  // Owned by the cleared type from here (a move keeps the same buffer).
  const SecretBytes fresh(std::move(random));
  if (!made) return std::unexpected(SecurityStatus::notAvailable);
  const auto status = operation.create(wrappingAttributes(), "Velunor device key wrapping", fresh.bytes());
  if (status != SecurityStatus::success) return std::unexpected(status);
  // Read back: a key another process added at the same moment wins.
  held = wrappingKey(operation);
  if (!held) return std::unexpected(held.error());
  if (!*held) return std::unexpected(SecurityStatus::notAvailable);
  return std::move(**held);
}

class SealedKey final : public EnclaveSigningKey {
 public:
  SealedKey(VelunorShellSupport::SoftwareSigningKey key, Bytes blob)
      : key_(std::move(key)), blob_(std::move(blob)), public_(key_.publicKey()) {}

  Bytes dataRepresentation() const override { return blob_; }
  P256PublicKey publicKey() const override { return {public_}; }
  std::expected<P256Signature, PlatformError> signature(std::span<const std::uint8_t> message) override {
    auto raw = key_.signature(message);
    if (!raw) return std::unexpected(statusError(SecurityStatus::parameter));
    return P256Signature{std::move(*raw)};
  }

 private:
  VelunorShellSupport::SoftwareSigningKey key_;
  Bytes blob_;
  Bytes public_;
};

}  // namespace

bool SecretServiceEnclave::isAvailable() {
  secret_service::Operation operation;
  return operation.reachable();
}

std::shared_ptr<const AccessControl> SecretServiceEnclave::createAccessControl(std::string_view protection,
                                                                               std::uint64_t flags) {
  return std::make_shared<const AccessControl>(AccessControl{std::string(protection), flags});
}

std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> SecretServiceEnclave::generateSigningKey(
    const AccessControl&, bool) {
  secret_service::Operation operation;
  const auto wrapping = wrappingKeyOrNew(operation);
  if (!wrapping) return std::unexpected(statusError(wrapping.error()));
  auto key = VelunorShellSupport::SoftwareSigningKey::generate();
  auto blob = key.sealed(wrapping->bytes(), kHeader);
  return std::make_shared<SealedKey>(std::move(key), std::move(blob));
}

std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> SecretServiceEnclave::signingKey(
    std::span<const std::uint8_t> dataRepresentation) {
  secret_service::Operation operation;
  const auto wrapping = wrappingKey(operation);
  if (!wrapping) return std::unexpected(statusError(wrapping.error()));
  if (!*wrapping) return std::unexpected(tokenError(TokenErrorCode::objectNotFound));
  auto key = VelunorShellSupport::SoftwareSigningKey::unsealed((*wrapping)->bytes(), kHeader, dataRepresentation);
  if (!key) return std::unexpected(tokenError(TokenErrorCode::corruptedData));
  return std::make_shared<SealedKey>(std::move(*key), Bytes(dataRepresentation.begin(), dataRepresentation.end()));
}

}  // namespace VelunorPlatform::Linux
