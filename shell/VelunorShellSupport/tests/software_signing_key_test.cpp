// The software signing key reads and writes the key inside its seal itself:
// the bytes must stay the standard DER that OpenSSL writes and reads, so
// that the keys sealed before still open and nothing else does.

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "VelunorShellSupport/software_signing_key.hpp"

namespace VelunorShellSupport::software_signing_key_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes wrapping(32, 0x42);
const Bytes header{1};
constexpr std::size_t nonceBytes = 12, tagBytes = 16;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// AES-256-GCM with the header authenticated, in the seal's layout: header,
// nonce, body, tag; `open` false seals, true opens (nothing when the tag
// fails).
Bytes gcm(bool open, const Bytes& input) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  const Bytes nonce = open ? Bytes(input.begin() + 1, input.begin() + 1 + nonceBytes) : Bytes(nonceBytes, 7);
  const Bytes body = open ? Bytes(input.begin() + 1 + nonceBytes, input.end() - tagBytes) : input;
  Bytes out(body.size());
  Bytes tag = open ? Bytes(input.end() - tagBytes, input.end()) : Bytes(tagBytes);
  int length = 0;
  bool done = (open ? EVP_DecryptInit_ex : EVP_EncryptInit_ex)(context, EVP_aes_256_gcm(), nullptr, wrapping.data(),
                                                               nonce.data()) == 1 &&
              EVP_CipherUpdate(context, nullptr, &length, header.data(), 1) == 1 &&
              EVP_CipherUpdate(context, out.data(), &length, body.data(), static_cast<int>(body.size())) == 1;
  if (open) done = done && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, tagBytes, tag.data()) == 1;
  done = done && EVP_CipherFinal_ex(context, out.data() + length, &length) == 1;
  if (!open) done = done && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, tagBytes, tag.data()) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!done) return {};
  if (open) return out;
  Bytes sealed(header);
  sealed.insert(sealed.end(), nonce.begin(), nonce.end());
  sealed.insert(sealed.end(), out.begin(), out.end());
  sealed.insert(sealed.end(), tag.begin(), tag.end());
  return sealed;
}

Bytes publicPoint(EVP_PKEY* key) {
  Bytes point(65);
  std::size_t length = 0;
  EXPECT_EQ(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length), 1);
  point.resize(length);
  return point;
}

bool verifies(EVP_PKEY* key, const Bytes& message, const Bytes& raw) {
  ECDSA_SIG* parts = ECDSA_SIG_new();
  ECDSA_SIG_set0(parts, BN_bin2bn(raw.data(), 32, nullptr), BN_bin2bn(raw.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(parts, &der);
  ECDSA_SIG_free(parts);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool good =
      EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestVerify(context, der, static_cast<std::size_t>(length), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(context);
  OPENSSL_free(der);
  return good;
}

Bytes derOf(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int length = i2d_PrivateKey(key, &der);
  EXPECT_GT(length, 0);
  Bytes out(der, der + length);
  OPENSSL_free(der);
  return out;
}

TEST(SoftwareSigningKey, ItsSealHoldsTheStandardDerBothWays) {
  // A key sealed here opens with OpenSSL's own decoder, as the same key.
  const auto made = SoftwareSigningKey::generate();
  const auto inside = gcm(true, made.sealed(wrapping, header));
  const unsigned char* cursor = inside.data();
  const Key decoded(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(inside.size())));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(publicPoint(decoded.get()), made.publicKey());
  EXPECT_EQ(derOf(decoded.get()), inside);

  // A key that OpenSSL's encoder wrote, as the seals made before were,
  // opens here and signs as itself.
  const Key theirs(EVP_EC_gen("P-256"));
  const auto opened = SoftwareSigningKey::unsealed(wrapping, header, gcm(false, derOf(theirs.get())));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->publicKey(), publicPoint(theirs.get()));
  const Bytes message{'P', 'O', 'S', 'T'};
  const auto signature = opened->signature(message);
  ASSERT_TRUE(signature.has_value());
  EXPECT_TRUE(verifies(theirs.get(), message, *signature));
}

TEST(SoftwareSigningKey, ASealOfAnyOtherKeyFormDoesNotOpen) {
  const Key key(EVP_EC_gen("P-256"));
  const auto standard = derOf(key.get());
  // The same key as PKCS #8, and with its point compressed.
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key.get());
  unsigned char* pkcs8 = nullptr;
  const int pkcs8Length = i2d_PKCS8_PRIV_KEY_INFO(info, &pkcs8);
  PKCS8_PRIV_KEY_INFO_free(info);
  const Bytes pkcs8Der(pkcs8, pkcs8 + pkcs8Length);
  OPENSSL_free(pkcs8);
  ASSERT_EQ(EVP_PKEY_set_utf8_string_param(key.get(), OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT, "compressed"), 1);
  const auto compressed = derOf(key.get());
  ASSERT_NE(compressed.size(), standard.size());
  auto otherCurve = standard;
  otherCurve[standard.size() - 65 - 5 - 1] ^= 1;  // the last byte of the curve's name
  const std::pair<std::string, Bytes> cases[] = {
      {"PKCS #8", pkcs8Der},
      {"compressed point", compressed},
      {"another curve's name", otherCurve},
      {"one byte short", Bytes(standard.begin(), standard.end() - 1)},
      {"one byte more",
       [&] {
         auto longer = standard;
         longer.push_back(0);
         return longer;
       }()},
  };
  for (const auto& [name, der] : cases) {
    EXPECT_FALSE(SoftwareSigningKey::unsealed(wrapping, header, gcm(false, der)).has_value()) << name;
  }
  // The standard one does, under the same seal.
  EXPECT_TRUE(SoftwareSigningKey::unsealed(wrapping, header, gcm(false, standard)).has_value());
}

}  // namespace
}  // namespace VelunorShellSupport::software_signing_key_test
