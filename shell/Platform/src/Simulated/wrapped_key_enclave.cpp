#include "VelunorPlatform/Simulated/wrapped_key_enclave.hpp"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/core_names.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "VelunorPlatform/Security/security_status.hpp"

namespace VelunorPlatform::Simulated {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMachineBytes = 16;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

PlatformError tokenError(std::int64_t code) { return PlatformError(std::string(ErrorDomain::cryptoToken), code); }

// The private key's DER, cleared when it goes.
struct ClearedBytes {
  Bytes bytes;
  ~ClearedBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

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

  // machine tag, nonce, the sealed DER, the GCM tag; the machine tag is
  // also authenticated.
  Bytes sealed(const Bytes& plain) const {
    Bytes out(machine.begin(), machine.end());
    out.resize(kMachineBytes + kNonceBytes);
    if (RAND_bytes(out.data() + kMachineBytes, kNonceBytes) != 1) throw std::runtime_error("no random bytes");
    const Cipher context(EVP_CIPHER_CTX_new());
    int length = 0;
    out.resize(kMachineBytes + kNonceBytes + plain.size() + kTagBytes);
    std::uint8_t* body = out.data() + kMachineBytes + kNonceBytes;
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, wrappingKey.data(),
                                       out.data() + kMachineBytes) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, machine.data(), kMachineBytes) != 1 ||
        EVP_EncryptUpdate(context.get(), body, &length, plain.data(), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), body + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, body + plain.size()) != 1) {
      throw std::runtime_error("sealing failed");
    }
    return out;
  }

  std::expected<Key, PlatformError> opened(std::span<const std::uint8_t> blob) const {
    if (blob.size() <= kMachineBytes + kNonceBytes + kTagBytes) return std::unexpected(tokenError(TokenErrorCode::corruptedData));
    if (!std::equal(machine.begin(), machine.end(), blob.begin())) {
      return std::unexpected(tokenError(TokenErrorCode::objectNotFound));
    }
    const auto body = blob.subspan(kMachineBytes + kNonceBytes, blob.size() - kMachineBytes - kNonceBytes - kTagBytes);
    ClearedBytes plain{Bytes(body.size())};
    Bytes tag(blob.end() - kTagBytes, blob.end());
    const Cipher context(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool open =
        context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, wrappingKey.data(), blob.data() + kMachineBytes) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, machine.data(), kMachineBytes) == 1 &&
        EVP_DecryptUpdate(context.get(), plain.bytes.data(), &length, body.data(), static_cast<int>(body.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), plain.bytes.data() + length, &length) == 1;
    if (!open) return std::unexpected(tokenError(TokenErrorCode::corruptedData));
    const unsigned char* cursor = plain.bytes.data();
    Key key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(plain.bytes.size())));
    if (!key) return std::unexpected(tokenError(TokenErrorCode::corruptedData));
    return key;
  }
};

namespace {

Bytes publicOf(EVP_PKEY* key) {
  Bytes out(65);
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size(), &length) != 1 ||
      length != 65) {
    throw std::runtime_error("no public key");
  }
  return out;
}

class WrappedKey final : public EnclaveSigningKey {
 public:
  WrappedKey(std::shared_ptr<WrappedKeyEnclave::State> state, Key key, Bytes blob)
      : state_(std::move(state)), key_(std::move(key)), blob_(std::move(blob)), public_(publicOf(key_.get())) {}

  Bytes dataRepresentation() const override { return blob_; }
  P256PublicKey publicKey() const override { return {public_}; }

  std::expected<P256Signature, PlatformError> signature(std::span<const std::uint8_t> message) override {
    if (auto failure = state_->enter("sign")) return std::unexpected(std::move(*failure));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t length = 0;
    Bytes der;
    if (context != nullptr && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_.get()) == 1 &&
        EVP_DigestSign(context, nullptr, &length, message.data(), message.size()) == 1) {
      der.resize(length);
      if (EVP_DigestSign(context, der.data(), &length, message.data(), message.size()) != 1) length = 0;
      der.resize(length);
    }
    EVP_MD_CTX_free(context);
    const unsigned char* cursor = der.data();
    ECDSA_SIG* parts = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
    if (parts == nullptr) return std::unexpected(PlatformError(std::string(ErrorDomain::osStatus), SecurityStatus::parameter));
    Bytes raw(64);
    BN_bn2binpad(ECDSA_SIG_get0_r(parts), raw.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(parts), raw.data() + 32, 32);
    ECDSA_SIG_free(parts);
    return P256Signature{std::move(raw)};
  }

 private:
  std::shared_ptr<WrappedKeyEnclave::State> state_;
  Key key_;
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
  Key key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("no P-256 key");
  unsigned char* der = nullptr;
  const int length = i2d_PrivateKey(key.get(), &der);
  if (length <= 0) throw std::runtime_error("no private key bytes");
  ClearedBytes plain{Bytes(der, der + length)};
  OPENSSL_clear_free(der, static_cast<std::size_t>(length));
  auto blob = state_->sealed(plain.bytes);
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
  return std::make_shared<WrappedKey>(state_, std::move(*key), Bytes(dataRepresentation.begin(), dataRepresentation.end()));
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
