#include "velunor/protocol/proof/p256.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>

#include <memory>
#include <vector>

namespace velunor::protocol::proof::p256 {

namespace {

// An OpenSSL object freed by its own free function.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* object) const noexcept { Free(object); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

Owned<EVP_PKEY, EVP_PKEY_free> public_key_of(std::span<const std::uint8_t> point) {
  Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free> build(OSSL_PARAM_BLD_new());
  if (!build) return nullptr;
  if (OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1) {
    return nullptr;
  }
  Owned<OSSL_PARAM, OSSL_PARAM_free> params(OSSL_PARAM_BLD_to_param(build.get()));
  Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return nullptr;
  return Owned<EVP_PKEY, EVP_PKEY_free>(key);
}

// The DER form OpenSSL verifies, from the fixed-width r and s.
std::vector<std::uint8_t> der_of_p1363(std::span<const std::uint8_t> signature) {
  Owned<ECDSA_SIG, ECDSA_SIG_free> parts(ECDSA_SIG_new());
  if (!parts) return {};
  BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
  if (r == nullptr || s == nullptr || ECDSA_SIG_set0(parts.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return {};
  }
  const int length = i2d_ECDSA_SIG(parts.get(), nullptr);
  if (length <= 0) return {};
  std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
  unsigned char* cursor = der.data();
  if (i2d_ECDSA_SIG(parts.get(), &cursor) != length) return {};
  return der;
}

bool verify_with_openssl(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
                         std::span<const std::uint8_t> signature) {
  auto key = public_key_of(public_key);
  const auto der = der_of_p1363(signature);
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  if (!key || der.empty() || !context) return false;
  if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), der.data(), der.size(), message.data(), message.size()) == 1;
}

}  // namespace

bool verifies(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
              std::span<const std::uint8_t> signature) noexcept {
  if (signature.size() != 64 || !is_point(public_key)) return false;
  const bool valid = verify_with_openssl(public_key, message, signature);
  // A refused signature leaves its reason on this thread's error queue.
  ERR_clear_error();
  return valid;
}

bool is_point(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.size() != 65 || bytes[0] != 0x04) return false;
  Owned<EC_GROUP, EC_GROUP_free> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  Owned<BIGNUM, BN_free> prime(BN_new());
  if (!group || !prime || EC_GROUP_get_curve(group.get(), prime.get(), nullptr, nullptr, nullptr) != 1) return false;
  // Coordinates must be field elements; checked here rather than trusting the
  // decoder to refuse x or y equal to or above p.
  for (std::size_t offset : {std::size_t{1}, std::size_t{33}}) {
    Owned<BIGNUM, BN_free> coordinate(BN_bin2bn(bytes.data() + offset, 32, nullptr));
    if (!coordinate || BN_cmp(coordinate.get(), prime.get()) >= 0) return false;
  }
  Owned<EC_POINT, EC_POINT_free> point(EC_POINT_new(group.get()));
  if (!point) return false;
  if (EC_POINT_oct2point(group.get(), point.get(), bytes.data(), bytes.size(), nullptr) != 1) {
    // A refused point leaves its reason on this thread's error queue.
    ERR_clear_error();
    return false;
  }
  return EC_POINT_is_on_curve(group.get(), point.get(), nullptr) == 1 &&
         EC_POINT_is_at_infinity(group.get(), point.get()) == 0;
}

}  // namespace velunor::protocol::proof::p256
