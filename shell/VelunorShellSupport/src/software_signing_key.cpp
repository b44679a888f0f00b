#include "VelunorShellSupport/software_signing_key.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "VelunorShellSupport/secret_bytes.hpp"

namespace VelunorShellSupport {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The sealed form holds the key as the SEC 1 ECPrivateKey DER of a P-256
// key with its curve named and its public point uncompressed: always these
// 121 bytes, the scalar at 7 and the point at 56. It is written and read
// here rather than by OpenSSL's encoders and decoders, which leave copies
// of the DER (one per decoder they try) and of the scalar in memory they
// free without clearing. Every buffer that holds the scalar here is ours
// and cleared.
constexpr std::uint8_t kDerHead[] = {0x30, 0x77, 0x02, 0x01, 0x01, 0x04, 0x20};
constexpr std::uint8_t kDerMiddle[] = {0xa0, 0x0a, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d,
                                       0x03, 0x01, 0x07, 0xa1, 0x44, 0x03, 0x42, 0x00};
constexpr std::size_t kScalarBytes = 32;
constexpr std::size_t kPointBytes = 65;
constexpr std::size_t kScalarAt = sizeof kDerHead;
constexpr std::size_t kPointAt = kScalarAt + kScalarBytes + sizeof kDerMiddle;
constexpr std::size_t kDerBytes = kPointAt + kPointBytes;

// Clears a fixed buffer when it goes.
template <std::size_t N>
struct ClearedArray {
  std::array<std::uint8_t, N> bytes{};
  ~ClearedArray() { wipe(bytes); }
};

struct ContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

SecretBytes privateKeyDer(const EVP_PKEY& key) {
  // OpenSSL hands the scalar over as a number in this machine's byte order,
  // straight into this buffer.
  ClearedArray<kScalarBytes> native;
  OSSL_PARAM asked[] = {OSSL_PARAM_construct_BN(OSSL_PKEY_PARAM_PRIV_KEY, native.bytes.data(), native.bytes.size()),
                        OSSL_PARAM_construct_end()};
  std::uint8_t point[kPointBytes];
  std::size_t pointLength = 0;
  if (EVP_PKEY_get_params(&key, asked) != 1 || asked[0].return_size > kScalarBytes ||
      EVP_PKEY_get_octet_string_param(&key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &pointLength) != 1 ||
      pointLength != kPointBytes) {
    throw std::runtime_error("no private key bytes");
  }
  Bytes der(kDerBytes);
  std::ranges::copy(kDerHead, der.begin());
  std::ranges::copy(kDerMiddle, der.begin() + kScalarAt + kScalarBytes);
  std::ranges::copy(point, der.begin() + kPointAt);
  // Big-endian in the DER, padded to the full width; owned by the cleared
  // type at once (a move keeps the same buffer).
  for (std::size_t i = 0; i < kScalarBytes; ++i) der[kScalarAt + i] = native.bytes[kScalarBytes - 1 - i];
  return SecretBytes(std::move(der));
}

// The key of such a DER; nothing for any other bytes.
EVP_PKEY* keyFromDer(std::span<const std::uint8_t> der) {
  if (der.size() != kDerBytes || !std::ranges::equal(der.first(kScalarAt), kDerHead) ||
      !std::ranges::equal(der.subspan(kScalarAt + kScalarBytes, sizeof kDerMiddle), kDerMiddle)) {
    return nullptr;
  }
  ClearedArray<kScalarBytes> native;
  for (std::size_t i = 0; i < kScalarBytes; ++i) native.bytes[i] = der[kScalarAt + kScalarBytes - 1 - i];
  char group[] = "prime256v1";
  OSSL_PARAM given[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                        OSSL_PARAM_construct_BN(OSSL_PKEY_PARAM_PRIV_KEY, native.bytes.data(), native.bytes.size()),
                        OSSL_PARAM_construct_octet_string(
                            OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(der.data() + kPointAt), kPointBytes),
                        OSSL_PARAM_construct_end()};
  const std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  // The point is taken as it is, not computed again from the scalar: the
  // tag of the seal already vouches for both.
  if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_KEYPAIR, given) != 1) {
    return nullptr;
  }
  return key;
}

}  // namespace

struct SoftwareSigningKey::Key {
  // OpenSSL clears the private scalar when it frees the key.
  struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, Free> pkey;
};

SoftwareSigningKey::SoftwareSigningKey(std::unique_ptr<Key> key) : key_(std::move(key)) {}
SoftwareSigningKey::SoftwareSigningKey(SoftwareSigningKey&&) noexcept = default;
SoftwareSigningKey& SoftwareSigningKey::operator=(SoftwareSigningKey&&) noexcept = default;
SoftwareSigningKey::~SoftwareSigningKey() = default;

std::optional<SecretBytes> SoftwareSigningKey::newWrappingKey() {
  Bytes random(wrappingKeyBytes);
  const bool made = RAND_priv_bytes(random.data(), wrappingKeyBytes) == 1;
  // Owned by the cleared type from here (a move keeps the same buffer).
  SecretBytes fresh(std::move(random));
  if (!made) return std::nullopt;
  return fresh;
}

SoftwareSigningKey SoftwareSigningKey::generate() {
  auto key = std::make_unique<Key>();
  key->pkey.reset(EVP_EC_gen("P-256"));
  if (!key->pkey) throw std::runtime_error("no P-256 key");
  return SoftwareSigningKey(std::move(key));
}

std::vector<std::uint8_t> SoftwareSigningKey::sealed(std::span<const std::uint8_t> wrappingKey,
                                                     std::span<const std::uint8_t> header) const {
  if (wrappingKey.size() != SoftwareSigningKey::wrappingKeyBytes)
    throw std::invalid_argument("a wrapping key is 32 bytes");
  const SecretBytes plain = privateKeyDer(*key_->pkey);

  Bytes out(header.begin(), header.end());
  const std::size_t bodyAt = header.size() + kNonceBytes;
  out.resize(bodyAt + plain.size() + kTagBytes);
  if (RAND_bytes(out.data() + header.size(), kNonceBytes) != 1) throw std::runtime_error("no random bytes");
  const Cipher context(EVP_CIPHER_CTX_new());
  int written = 0;
  std::uint8_t* body = out.data() + bodyAt;
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, wrappingKey.data(), out.data() + header.size()) !=
          1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &written, header.data(), static_cast<int>(header.size())) != 1 ||
      EVP_EncryptUpdate(context.get(), body, &written, plain.bytes().data(), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), body + written, &written) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, body + plain.size()) != 1) {
    throw std::runtime_error("sealing failed");
  }
  return out;
}

std::optional<SoftwareSigningKey> SoftwareSigningKey::unsealed(std::span<const std::uint8_t> wrappingKey,
                                                               std::span<const std::uint8_t> header,
                                                               std::span<const std::uint8_t> sealedKey) {
  if (wrappingKey.size() != SoftwareSigningKey::wrappingKeyBytes ||
      sealedKey.size() <= header.size() + kNonceBytes + kTagBytes ||
      !std::equal(header.begin(), header.end(), sealedKey.begin())) {
    return std::nullopt;
  }
  const auto nonce = sealedKey.subspan(header.size(), kNonceBytes);
  const auto body =
      sealedKey.subspan(header.size() + kNonceBytes, sealedKey.size() - header.size() - kNonceBytes - kTagBytes);
  Bytes tag(sealedKey.end() - kTagBytes, sealedKey.end());
  Bytes buffer(body.size());
  const Cipher context(EVP_CIPHER_CTX_new());
  int length = 0;
  const bool open =
      context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, wrappingKey.data(), nonce.data()) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, header.data(), static_cast<int>(header.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), buffer.data(), &length, body.data(), static_cast<int>(body.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(context.get(), buffer.data() + length, &length) == 1;
  // Owned by the cleared type from here on (a move keeps the same buffer).
  const SecretBytes plain(std::move(buffer));
  if (!open) return std::nullopt;
  auto key = std::make_unique<Key>();
  key->pkey.reset(keyFromDer(plain.bytes()));
  if (!key->pkey) return std::nullopt;
  return SoftwareSigningKey(std::move(key));
}

std::vector<std::uint8_t> SoftwareSigningKey::publicKey() const {
  Bytes out(65);
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key_->pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size(), &length) !=
          1 ||
      length != 65) {
    throw std::runtime_error("no public key");
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> SoftwareSigningKey::signature(std::span<const std::uint8_t> message) const {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::size_t length = 0;
  Bytes der;
  if (context != nullptr && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_->pkey.get()) == 1 &&
      EVP_DigestSign(context, nullptr, &length, message.data(), message.size()) == 1) {
    der.resize(length);
    if (EVP_DigestSign(context, der.data(), &length, message.data(), message.size()) != 1) length = 0;
    der.resize(length);
  }
  EVP_MD_CTX_free(context);
  const unsigned char* cursor = der.data();
  ECDSA_SIG* parts = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
  if (parts == nullptr) return std::nullopt;
  Bytes raw(64);
  BN_bn2binpad(ECDSA_SIG_get0_r(parts), raw.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(parts), raw.data() + 32, 32);
  ECDSA_SIG_free(parts);
  return raw;
}

}  // namespace VelunorShellSupport
