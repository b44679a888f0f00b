#pragma once

// An independent check of P-256 signatures with OpenSSL, for the tests of
// the key hardware and of what stands on it.

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdint>
#include <span>
#include <vector>

namespace VelunorPlatform::testing {

// Whether `raw` (64 bytes, r then s) is a P-256 ECDSA signature over the
// SHA-256 digest of `message` by the X9.63 public key (65 bytes).
inline bool verifiesP256(std::span<const std::uint8_t> publicX963, std::span<const std::uint8_t> message,
                         std::span<const std::uint8_t> raw) {
  if (raw.size() != 64 || publicX963.size() != 65) return false;
  char group[] = "P-256";
  std::vector<std::uint8_t> point(publicX963.begin(), publicX963.end());
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
      OSSL_PARAM_construct_end(),
  };
  EVP_PKEY_CTX* making = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  const bool made = making != nullptr && EVP_PKEY_fromdata_init(making) == 1 &&
                    EVP_PKEY_fromdata(making, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  EVP_PKEY_CTX_free(making);
  if (!made) return false;
  ECDSA_SIG* parts = ECDSA_SIG_new();
  ECDSA_SIG_set0(parts, BN_bin2bn(raw.data(), 32, nullptr), BN_bin2bn(raw.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(parts, &der);
  ECDSA_SIG_free(parts);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool verified =
      length > 0 && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestVerify(context, der, static_cast<std::size_t>(length), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(context);
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  return verified;
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace VelunorPlatform::testing
