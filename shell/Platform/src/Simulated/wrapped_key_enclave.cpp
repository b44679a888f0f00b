#include "VelunorPlatform/Simulated/wrapped_key_enclave.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "VelunorPlatform/Security/security_status.hpp"
#include "VelunorShellSupport/software_signing_key.hpp"

namespace VelunorPlatform::Simulated {

namespace {

using Bytes = std::vector<std::uint8_t>;
using VelunorShellSupport::SoftwareSigningKey;

constexpr std::size_t kMachineBytes = 16;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

PlatformError tokenError(std::int64_t code) { return PlatformError(std::string(ErrorDomain::cryptoToken), code); }

}  // namespace

struct WrappedKeyEnclave::State {
  std::mutex mutex;
  std::array<std::uint8_t, 32> wrappingKey{};
  std::array<std::uint8_t, kMachineBytes> machine{};
  bool available = true;
  bool refuseAccessControls = false;
  std::map<std::string, PlatformError> failures;
  std::vector<std::string> calls;

  ~State() { OPENSSL_cleanse(wrappingKey.data(), wrappingKey.size()); }

  std::optional<PlatformError> enter(std::string call) {
    std::lock_guard lock(mutex);
    const auto failure = failures.find(call);
    calls.push_back(std::move(call));
    if (failure == failures.end()) return std::nullopt;
    auto error = failure->second;
    failures.erase(failure);
    return error;
  }

  // A sealed key starts with the machine's tag, which is authenticated too.
  std::expected<SoftwareSigningKey, PlatformError> opened(std::span<const std::uint8_t> blob) const {
    if (blob.size() <= kMachineBytes + kNonceBytes + kTagBytes)
      return std::unexpected(tokenError(TokenErrorCode::corruptedData));
    if (!std::equal(machine.begin(), machine.end(), blob.begin())) {
      return std::unexpected(tokenError(TokenErrorCode::objectNotFound));
    }
    auto key = SoftwareSigningKey::unsealed(wrappingKey, machine, blob);
    if (!key) return std::unexpected(tokenError(TokenErrorCode::corruptedData));
    return std::move(*key);
  }
};

namespace {

class WrappedKey final : public EnclaveSigningKey {
 public:
  WrappedKey(std::shared_ptr<WrappedKeyEnclave::State> state, SoftwareSigningKey key, Bytes blob)
      : state_(std::move(state)), key_(std::move(key)), blob_(std::move(blob)), public_(key_.publicKey()) {}

  Bytes dataRepresentation() const override { return blob_; }
  P256PublicKey publicKey() const override { return {public_}; }

  std::expected<P256Signature, PlatformError> signature(std::span<const std::uint8_t> message) override {
    if (auto failure = state_->enter("sign")) return std::unexpected(std::move(*failure));
    auto raw = key_.signature(message);
    if (!raw) return std::unexpected(PlatformError(std::string(ErrorDomain::osStatus), SecurityStatus::parameter));
    return P256Signature{std::move(*raw)};
  }

 private:
  std::shared_ptr<WrappedKeyEnclave::State> state_;
  SoftwareSigningKey key_;
  Bytes blob_;
  Bytes public_;
};

PlatformError notAvailable() { return PlatformError(std::string(ErrorDomain::osStatus), SecurityStatus::notAvailable); }

}  // namespace

WrappedKeyEnclave::WrappedKeyEnclave() : state_(std::make_shared<State>()) {
  if (RAND_bytes(state_->wrappingKey.data(), static_cast<int>(state_->wrappingKey.size())) != 1 ||
      RAND_bytes(state_->machine.data(), static_cast<int>(state_->machine.size())) != 1) {
    throw std::runtime_error("no random bytes");
  }
}

WrappedKeyEnclave::~WrappedKeyEnclave() = default;

bool WrappedKeyEnclave::isAvailable() {
  std::lock_guard lock(state_->mutex);
  state_->calls.push_back("isAvailable");
  return state_->available;
}

std::shared_ptr<const AccessControl> WrappedKeyEnclave::createAccessControl(std::string_view protection,
                                                                            std::uint64_t flags) {
  std::lock_guard lock(state_->mutex);
  state_->calls.push_back("accessControl " + std::string(protection) + " " + std::to_string(flags));
  if (state_->refuseAccessControls) return nullptr;
  return std::make_shared<const AccessControl>(AccessControl{std::string(protection), flags});
}

std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> WrappedKeyEnclave::generateSigningKey(
    const AccessControl&, bool) {
  if (auto failure = state_->enter("generate")) return std::unexpected(std::move(*failure));
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->available) return std::unexpected(notAvailable());
  }
  auto key = SoftwareSigningKey::generate();
  auto blob = key.sealed(state_->wrappingKey, state_->machine);
  return std::make_shared<WrappedKey>(state_, std::move(key), std::move(blob));
}

std::expected<std::shared_ptr<EnclaveSigningKey>, PlatformError> WrappedKeyEnclave::signingKey(
    std::span<const std::uint8_t> dataRepresentation) {
  if (auto failure = state_->enter("restore")) return std::unexpected(std::move(*failure));
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->available) return std::unexpected(notAvailable());
  }
  auto key = state_->opened(dataRepresentation);
  if (!key) return std::unexpected(std::move(key.error()));
  return std::make_shared<WrappedKey>(state_, std::move(*key),
                                      Bytes(dataRepresentation.begin(), dataRepresentation.end()));
}

void WrappedKeyEnclave::setAvailable(bool available) {
  std::lock_guard lock(state_->mutex);
  state_->available = available;
}

void WrappedKeyEnclave::refuseAccessControls(bool refuse) {
  std::lock_guard lock(state_->mutex);
  state_->refuseAccessControls = refuse;
}

void WrappedKeyEnclave::failNext(const std::string& call, PlatformError error) {
  std::lock_guard lock(state_->mutex);
  state_->failures.insert_or_assign(call, std::move(error));
}

std::vector<std::string> WrappedKeyEnclave::calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

}  // namespace VelunorPlatform::Simulated
