#include "velunor/client/testing/test_certificate_authority.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace velunor::client::testing {
namespace {

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const noexcept {
    Free(p);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using BigNumber = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate authority: ") + what);
}

Key new_p256_key() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "P-256 key generation failed");
  return key;
}

std::string to_pem(const auto& write) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(bio != nullptr && write(bio.get()) == 1, "PEM encoding failed");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string pem_of_key(EVP_PKEY* key) {
  return to_pem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

std::string pem_of_certificate(X509* certificate) {
  return to_pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); });
}

Key read_key(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  check(key != nullptr, "reading the CA key failed");
  return key;
}

Certificate read_certificate(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  check(certificate != nullptr, "reading the CA certificate failed");
  return certificate;
}

void add_extension(X509* subject, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
  Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  check(extension != nullptr && X509_add_ext(subject, extension.get(), -1) == 1,
        "adding a certificate extension failed");
}

// A certificate for `key` named `common_name`, not yet signed or extended.
Certificate new_certificate(EVP_PKEY* key, const std::string& common_name) {
  Certificate certificate(X509_new());
  check(certificate != nullptr && X509_set_version(certificate.get(), X509_VERSION_3) == 1,
        "creating a certificate failed");
  BigNumber serial(BN_new());
  check(serial != nullptr && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr,
        "choosing a serial number failed");
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60 * 60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 60 * 60);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0) == 1 &&
            X509_set_pubkey(certificate.get(), key) == 1,
        "naming a certificate failed");
  return certificate;
}

void sign(X509* certificate, X509* issuer, EVP_PKEY* issuer_key) {
  check(X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) == 1 &&
            X509_sign(certificate, issuer_key, EVP_sha256()) > 0,
        "signing a certificate failed");
}

std::string alternative_names(const std::vector<std::string>& dns_names, const std::vector<std::string>& ip_addresses) {
  std::string names;
  for (const auto& dns : dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
  for (const auto& ip : ip_addresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
  return names;
}

// A server certificate for the names, signed by the issuer, or by itself
// when there is no issuer.
TestCertificate server_certificate(X509* issuer, EVP_PKEY* issuer_key, const std::vector<std::string>& dns_names,
                                   const std::vector<std::string>& ip_addresses) {
  Key key = new_p256_key();
  Certificate certificate = new_certificate(key.get(), "Velunor test server");
  X509* signer = issuer != nullptr ? issuer : certificate.get();
  EVP_PKEY* signer_key = issuer_key != nullptr ? issuer_key : key.get();
  add_extension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature");
  add_extension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
  add_extension(certificate.get(), signer, NID_subject_alt_name, alternative_names(dns_names, ip_addresses));
  sign(certificate.get(), signer, signer_key);
  return {pem_of_certificate(certificate.get()), pem_of_key(key.get())};
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority() {
  Key key = new_p256_key();
  Certificate certificate = new_certificate(key.get(), "Velunor test CA");
  add_extension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(certificate.get(), certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash");
  sign(certificate.get(), certificate.get(), key.get());
  certificate_pem_ = pem_of_certificate(certificate.get());
  private_key_pem_ = pem_of_key(key.get());
}

TestCertificate TestCertificateAuthority::issue(const std::vector<std::string>& dns_names,
                                                const std::vector<std::string>& ip_addresses) const {
  const Certificate ca = read_certificate(certificate_pem_);
  const Key ca_key = read_key(private_key_pem_);
  return server_certificate(ca.get(), ca_key.get(), dns_names, ip_addresses);
}

TestCertificate TestCertificateAuthority::issue_loopback() const { return issue({"localhost"}, {"127.0.0.1"}); }

TestCertificate TestCertificateAuthority::issue_wrong_host() const { return issue({"wrong-host.invalid"}, {}); }

TestCertificate TestCertificateAuthority::self_signed_loopback() {
  return server_certificate(nullptr, nullptr, {"localhost"}, {"127.0.0.1"});
}

}  // namespace velunor::client::testing
