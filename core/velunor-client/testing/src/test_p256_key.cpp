#include "velunor/client/testing/test_p256_key.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace velunor::client::testing {

struct TestP256Key::Key {
  EVP_PKEY* pkey = nullptr;
  ~Key() { EVP_PKEY_free(pkey); }
};

TestP256Key::TestP256Key() : key_(std::make_unique<Key>()) {
  key_->pkey = EVP_EC_gen("P-256");
  if (key_->pkey == nullptr) throw std::runtime_error("no P-256 key");
}
TestP256Key::~TestP256Key() = default;
TestP256Key::TestP256Key(TestP256Key&&) noexcept = default;
TestP256Key& TestP256Key::operator=(TestP256Key&&) noexcept = default;

std::vector<std::uint8_t> TestP256Key::public_x963() const {
  std::vector<std::uint8_t> out(65);
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key_->pkey, OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size(), &length) != 1 ||
      length != 65) {
    throw std::runtime_error("no public key");
  }
  return out;
}

std::vector<std::uint8_t> TestP256Key::sign(std::span<const std::uint8_t> message) const {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::size_t length = 0;
  std::vector<std::uint8_t> der;
  if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_->pkey) == 1 &&
      EVP_DigestSign(context, nullptr, &length, message.data(), message.size()) == 1) {
    der.resize(length);
    if (EVP_DigestSign(context, der.data(), &length, message.data(), message.size()) != 1) der.clear();
    der.resize(length);
  }
  EVP_MD_CTX_free(context);
  const unsigned char* cursor = der.data();
  ECDSA_SIG* parts = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
  if (parts == nullptr) throw std::runtime_error("signing failed");
  std::vector<std::uint8_t> out(64);
  BN_bn2binpad(ECDSA_SIG_get0_r(parts), out.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(parts), out.data() + 32, 32);
  ECDSA_SIG_free(parts);
  return out;
}

}  // namespace velunor::client::testing
