#include "velunor/client/tls/client_config.hpp"

#include <boost/asio/ssl/context.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

#include "tls/gated_verification.hpp"

namespace velunor::client::tls {
namespace {

// TLS 1.3 suites, then the TLS 1.2 suites; the TLS library offers each list
// in the order given.
constexpr const char* tls13_suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* tls12_suites =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr std::size_t suite_count = 9;
constexpr const char* groups = "X25519:P-256:P-384";

struct ContextFree {
  void operator()(SSL_CTX* context) const noexcept { SSL_CTX_free(context); }
};
using OwnedContext = std::unique_ptr<SSL_CTX, ContextFree>;

struct BioFree {
  void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};

struct X509Free {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};

enum class Trust : std::uint8_t { SystemStore, OwnAnchors };

// The system's trust anchors, read the first time a configuration asks for
// them and shared by every later one: reading them parses each certificate
// of the system's bundle, most of what building a configuration costs, and
// a process builds one for each of its connections' owners. A store that
// could not be read is not kept, so the next configuration tries again.
X509_STORE* system_store() {
  static std::mutex mutex;
  static X509_STORE* kept = nullptr;
  std::lock_guard lock(mutex);
  if (kept == nullptr) {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return nullptr;
    if (X509_STORE_set_default_paths(store) != 1) {
      X509_STORE_free(store);
      return nullptr;
    }
    kept = store;
  }
  return kept;
}

// Loads every certificate of the PEM text into the context's (empty) store.
bool trust_only(SSL_CTX* context, std::string_view ca_pem) {
  if (ca_pem.empty() || ca_pem.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  const std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(ca_pem.data(), static_cast<int>(ca_pem.size())));
  if (!bio) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  int added = 0;
  for (;;) {
    std::unique_ptr<X509, X509Free> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate) break;
    if (X509_STORE_add_cert(store, certificate.get()) != 1) return false;
    ++added;
  }
  // The loop ends on the "no more PEM blocks" error; anything else is a fault.
  const unsigned long last = ERR_peek_last_error();
  const bool clean_end = last == 0 || (ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE);
  ERR_clear_error();
  return added > 0 && clean_end;
}

std::expected<ClientConfig, TlsConfigError> build(Trust trust, std::string_view ca_pem) {
  ERR_clear_error();
  OwnedContext context(SSL_CTX_new(TLS_client_method()));
  if (!context) return std::unexpected(TlsConfigError::Context);
  SSL_CTX* ctx = context.get();

  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1) {
    return std::unexpected(TlsConfigError::ProtocolVersions);
  }
  // The TLS library accepts a list when any one suite in it is known, so the
  // result is counted: every suite must have been taken.
  if (SSL_CTX_set_ciphersuites(ctx, tls13_suites) != 1 || SSL_CTX_set_cipher_list(ctx, tls12_suites) != 1 ||
      sk_SSL_CIPHER_num(SSL_CTX_get_ciphers(ctx)) != static_cast<int>(suite_count)) {
    return std::unexpected(TlsConfigError::CipherSuites);
  }
  if (SSL_CTX_set1_groups_list(ctx, groups) != 1) {
    return std::unexpected(TlsConfigError::Groups);
  }
  if (trust == Trust::SystemStore) {
    X509_STORE* store = system_store();
    if (store == nullptr) return std::unexpected(TlsConfigError::TrustStore);
    SSL_CTX_set1_cert_store(ctx, store);
  } else if (!trust_only(ctx, ca_pem)) {
    return std::unexpected(TlsConfigError::TrustStore);
  }
  // No ALPN is configured and no client certificate is loaded.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, gated_verification::verify, nullptr);
  ERR_clear_error();
  // The Asio context takes ownership of the native context.
  return std::make_shared<boost::asio::ssl::context>(context.release());
}

}  // namespace

std::string_view describe(TlsConfigError error) noexcept {
  switch (error) {
    case TlsConfigError::Context:
      return "The TLS library could not create a client context.";
    case TlsConfigError::ProtocolVersions:
      return "The TLS library refused TLS 1.2 to 1.3.";
    case TlsConfigError::CipherSuites:
      return "The TLS library refused the cipher suites.";
    case TlsConfigError::Groups:
      return "The TLS library refused the key-exchange groups.";
    case TlsConfigError::TrustStore:
      return "The trust anchors could not be loaded.";
    case TlsConfigError::PeerName:
      return "The host name cannot be checked in a certificate.";
  }
  return "The TLS configuration failed.";
}

std::expected<ClientConfig, TlsConfigError> platform_client_config() { return build(Trust::SystemStore, {}); }

std::expected<ClientConfig, TlsConfigError> client_config_trusting_only(std::string_view ca_pem) {
  return build(Trust::OwnAnchors, ca_pem);
}

}  // namespace velunor::client::tls
