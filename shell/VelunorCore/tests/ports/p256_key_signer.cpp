#include "ports/p256_key_signer.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace VelunorCore::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::string_view kMarker = "p256-sealed:";

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Bytes sealedOf(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int length = i2d_PrivateKey(key, &der);
  if (length <= 0) throw std::runtime_error("no private key bytes");
  Bytes sealed(kMarker.begin(), kMarker.end());
  sealed.insert(sealed.end(), der, der + length);
  OPENSSL_clear_free(der, static_cast<std::size_t>(length));
  return sealed;
}

// The key inside a sealed form; null when it holds none.
Key opened(const Bytes& sealed) {
  if (sealed.size() <= kMarker.size() || !std::equal(kMarker.begin(), kMarker.end(), sealed.begin())) return nullptr;
  const unsigned char* cursor = sealed.data() + kMarker.size();
  return Key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(sealed.size() - kMarker.size())));
}

Bytes publicOf(EVP_PKEY* key) {
  Bytes out(65);
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size(), &length) != 1 ||
      length != 65) {
    throw std::runtime_error("no public key");
  }
  return out;
}

Bytes signedBy(EVP_PKEY* key, const Bytes& message) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::size_t length = 0;
  Bytes der;
  if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestSign(context, nullptr, &length, message.data(), message.size()) == 1) {
    der.resize(length);
    if (EVP_DigestSign(context, der.data(), &length, message.data(), message.size()) != 1) length = 0;
    der.resize(length);
  }
  EVP_MD_CTX_free(context);
  const unsigned char* cursor = der.data();
  ECDSA_SIG* parts = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
  if (parts == nullptr) throw std::runtime_error("signing failed");
  Bytes out(64);
  BN_bn2binpad(ECDSA_SIG_get0_r(parts), out.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(parts), out.data() + 32, 32);
  ECDSA_SIG_free(parts);
  return out;
}

}  // namespace

void P256KeySigner::failNext(const std::string& method, KeyFailure failure) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(method, failure);
}

void P256KeySigner::throwNext(const std::string& method) {
  std::lock_guard lock(mutex_);
  throws_[method] = true;
}

std::vector<std::string> P256KeySigner::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::optional<KeyFailure> P256KeySigner::enter(const std::string& method) {
  std::lock_guard lock(mutex_);
  calls_.push_back(method);
  if (throws_.erase(method) != 0) throw std::runtime_error("the key hardware broke");
  const auto planned = failures_.find(method);
  if (planned == failures_.end()) return std::nullopt;
  const auto failure = planned->second;
  failures_.erase(planned);
  return failure;
}

bool P256KeySigner::isAvailable() {
  std::lock_guard lock(mutex_);
  calls_.push_back("isAvailable");
  return true;
}

std::expected<SealedKey, BoundaryError<KeyFailure>> P256KeySigner::create() {
  if (const auto failure = enter("create")) return std::unexpected(*failure);
  const Key key(EVP_EC_gen("P-256"));
  if (!key) return std::unexpected(KeyFailure::Failed);
  return SealedKey{sealedOf(key.get()), publicOf(key.get())};
}

std::expected<Bytes, BoundaryError<KeyFailure>> P256KeySigner::restore(const Bytes& sealed) {
  if (const auto failure = enter("restore")) return std::unexpected(*failure);
  const auto key = opened(sealed);
  if (!key) return std::unexpected(KeyFailure::Unrecoverable);
  return publicOf(key.get());
}

std::expected<Bytes, BoundaryError<KeyFailure>> P256KeySigner::sign(const Bytes& sealed, const Bytes& message) {
  if (const auto failure = enter("sign")) return std::unexpected(*failure);
  const auto key = opened(sealed);
  if (!key) return std::unexpected(KeyFailure::Unrecoverable);
  return signedBy(key.get(), message);
}

std::expected<void, BoundaryError<KeyFailure>> P256KeySigner::discard(const Bytes&) {
  if (const auto failure = enter("discard")) return std::unexpected(*failure);
  return {};
}

bool P256KeySigner::discardNeedsBlob() {
  std::lock_guard lock(mutex_);
  calls_.push_back("discardNeedsBlob");
  return false;
}

P256KeyboardKey::P256KeyboardKey() {
  const Key key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("no P-256 key");
  sealed_ = sealedOf(key.get());
}

P256KeyboardKey::~P256KeyboardKey() { OPENSSL_cleanse(sealed_.data(), sealed_.size()); }

std::expected<Bytes, BoundaryError<KeyboardKeyFailure>> P256KeyboardKey::publicKey() {
  return publicOf(opened(sealed_).get());
}

std::expected<Bytes, BoundaryError<KeyboardKeyFailure>> P256KeyboardKey::sign(const Bytes& message) {
  return signedBy(opened(sealed_).get(), message);
}

bool verifiesP256(const Bytes& publicX963, const Bytes& message, const Bytes& signature) {
  if (signature.size() != 64) return false;
  // The public key from its octets.
  char group[] = "P-256";
  Bytes point = publicX963;
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
      OSSL_PARAM_construct_end(),
  };
  EVP_PKEY_CTX* making = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* raw = nullptr;
  if (making == nullptr || EVP_PKEY_fromdata_init(making) != 1 ||
      EVP_PKEY_fromdata(making, &raw, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1) {
    EVP_PKEY_CTX_free(making);
    return false;
  }
  EVP_PKEY_CTX_free(making);
  const Key key(raw);
  // r and s as the DER signature OpenSSL verifies.
  ECDSA_SIG* parts = ECDSA_SIG_new();
  ECDSA_SIG_set0(parts, BN_bin2bn(signature.data(), 32, nullptr), BN_bin2bn(signature.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(parts, &der);
  ECDSA_SIG_free(parts);
  if (length <= 0) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool verified =
      EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context, der, static_cast<std::size_t>(length), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(context);
  OPENSSL_free(der);
  return verified;
}

}  // namespace VelunorCore::testing
