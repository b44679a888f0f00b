#include "velunor/service/identity/certificate_authority.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <system_error>

#include "velunor/service/store/private_file.hpp"

namespace velunor::service::identity {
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

constexpr long kDay = 24 * 60 * 60;
// Where every certificate's validity starts: 1 January 2000. A computer's
// clock can go back (a dual-boot machine keeping local time, a correction
// after login); a certificate dated from the moment it was made would stop
// every new connection until the clock caught up again.
constexpr std::time_t kValidFrom = 946'684'800;

template <class Write>
std::expected<std::string, std::string> to_pem(const Write& write) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (bio == nullptr || write(bio.get()) != 1) return std::unexpected(std::string("PEM encoding failed"));
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

Bio reading(std::string_view pem) { return Bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))); }

bool add_extension(X509* subject, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
  Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  return extension != nullptr && X509_add_ext(subject, extension.get(), -1) == 1;
}

// A version 3 certificate for `key`, named, valid from `kValidFrom` until
// `days` from now, not yet extended or signed.
Certificate new_certificate(EVP_PKEY* key, const char* common_name, long days) {
  Certificate certificate(X509_new());
  BigNumber serial(BN_new());
  if (certificate == nullptr || serial == nullptr || X509_set_version(certificate.get(), X509_VERSION_3) != 1 ||
      BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) == nullptr) {
    return nullptr;
  }
  if (ASN1_TIME_set(X509_getm_notBefore(certificate.get()), kValidFrom) == nullptr) return nullptr;
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), days * kDay);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                                 0) != 1 ||
      X509_set_pubkey(certificate.get(), key) != 1) {
    return nullptr;
  }
  return certificate;
}

bool sign(X509* certificate, X509* issuer, EVP_PKEY* issuer_key) {
  return X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) == 1 &&
         X509_sign(certificate, issuer_key, EVP_sha256()) > 0;
}

std::expected<protocol::Secret, std::string> key_pem(EVP_PKEY* key) {
  auto text =
      to_pem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
  if (!text) return std::unexpected(text.error());
  return protocol::Secret::taking(*text);
}

// What the authority may sign for: the loopback names and addresses the
// service answers on, so that its key, should another program read it, can
// vouch for no other site.
constexpr const char* kNameConstraints =
    "critical,permitted;DNS:localhost,permitted;IP:127.0.0.0/255.0.0.0,"
    "permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";

std::expected<CertificateAuthority, std::string> refused(const std::filesystem::path& folder, std::string why) {
  return std::unexpected("the certificate authority in " + folder.string() + " " + why);
}

}  // namespace

std::expected<CertificateAuthority, std::string> CertificateAuthority::load_or_create(
    const std::filesystem::path& folder) {
  const auto certificate_file = folder / kCertificateFile;
  const auto key_file = folder / kKeyFile;
  std::error_code ignored;
  const bool has_certificate = std::filesystem::exists(certificate_file, ignored);
  const bool has_key = std::filesystem::exists(key_file, ignored);
  if (has_certificate != has_key) return refused(folder, "is incomplete (ca.pem and ca-key.pem go together)");
  if (has_certificate) {
    if (auto ours = store::only_ours(certificate_file, "the authority's certificate", false); !ours) {
      return std::unexpected(ours.error());
    }
    if (auto ours = store::only_ours(key_file, "the authority's key", true); !ours)
      return std::unexpected(ours.error());
    auto certificate_text = store::read_file(certificate_file);
    auto key_text = store::read_file(key_file);
    if (!certificate_text) return std::unexpected(certificate_text.error());
    if (!key_text) return std::unexpected(key_text.error());
    protocol::Secret key_secret = protocol::Secret::taking(*key_text);
    auto certificate_bio = reading(*certificate_text);
    Certificate certificate(PEM_read_bio_X509(certificate_bio.get(), nullptr, nullptr, nullptr));
    auto key_bio = reading(key_secret.view());
    Key key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
    if (certificate == nullptr || key == nullptr || X509_check_private_key(certificate.get(), key.get()) != 1) {
      return refused(folder, "does not read: its certificate and key are not a pair");
    }
    // An authority made before it was bound to loopback could sign for
    // anything, and one whose validity starts later than the service's
    // certificates now do stops working when the clock is set back: either
    // is replaced, and clients trust the new ca.pem.
    if (X509_get_ext_by_NID(certificate.get(), NID_name_constraints, -1) >= 0 &&
        ASN1_TIME_cmp_time_t(X509_get0_notBefore(certificate.get()), kValidFrom) <= 0) {
      return CertificateAuthority(std::move(*certificate_text), std::move(key_secret));
    }
  }
  Key key(EVP_EC_gen("P-256"));
  if (key == nullptr) return refused(folder, "cannot be made: no P-256 key");
  Certificate certificate = new_certificate(key.get(), "Velunor local service authority", 3650);
  if (certificate == nullptr ||
      !add_extension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !add_extension(certificate.get(), certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !add_extension(certificate.get(), certificate.get(), NID_name_constraints, kNameConstraints) ||
      !add_extension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash") ||
      !sign(certificate.get(), certificate.get(), key.get())) {
    return refused(folder, "cannot be made: the certificate was refused");
  }
  auto certificate_text = to_pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); });
  auto key_text = key_pem(key.get());
  if (!certificate_text) return std::unexpected(certificate_text.error());
  if (!key_text) return std::unexpected(key_text.error());
  // The key first: a certificate without its key is refused at the next start.
  if (auto written = store::write_file(key_file, key_text->view()); !written) {
    return std::unexpected(written.error());
  }
  if (auto written = store::write_file(certificate_file, *certificate_text); !written) {
    return std::unexpected(written.error());
  }
  return CertificateAuthority(std::move(*certificate_text), std::move(*key_text));
}

std::expected<ServerCertificate, std::string> CertificateAuthority::issue_server(
    const std::vector<std::string>& ip_addresses, const std::vector<std::string>& dns_names) const {
  auto authority_bio = reading(certificate_pem_);
  Certificate authority(PEM_read_bio_X509(authority_bio.get(), nullptr, nullptr, nullptr));
  auto authority_key_bio = reading(key_pem_.view());
  Key authority_key(PEM_read_bio_PrivateKey(authority_key_bio.get(), nullptr, nullptr, nullptr));
  Key key(EVP_EC_gen("P-256"));
  if (authority == nullptr || authority_key == nullptr || key == nullptr) {
    return std::unexpected(std::string("the server certificate cannot be made"));
  }
  std::string names;
  for (const auto& dns : dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
  for (const auto& ip : ip_addresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
  Certificate certificate = new_certificate(key.get(), "Velunor local service", 365);
  if (certificate == nullptr ||
      !add_extension(certificate.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !add_extension(certificate.get(), authority.get(), NID_key_usage, "critical,digitalSignature") ||
      !add_extension(certificate.get(), authority.get(), NID_ext_key_usage, "serverAuth") ||
      !add_extension(certificate.get(), authority.get(), NID_subject_alt_name, names) ||
      !sign(certificate.get(), authority.get(), authority_key.get())) {
    return std::unexpected(std::string("the server certificate cannot be made"));
  }
  auto certificate_text = to_pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); });
  auto key_text = key_pem(key.get());
  if (!certificate_text || !key_text) return std::unexpected(std::string("the server certificate cannot be written"));
  return ServerCertificate{std::move(*certificate_text), std::move(*key_text)};
}

}  // namespace velunor::service::identity
