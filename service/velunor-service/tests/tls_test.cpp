// The service's TLS as a client of any make sees it: what TLS 1.2 offers,
// and what the service's certificate authority can vouch for.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <string>

#include "support/service_fixture.hpp"
#include "velunor/service/identity/certificate_authority.hpp"

namespace velunor::service::testing {
namespace {

// A client's connection to the service on loopback; `talk` gets it once the
// handshake is through and says what the test wants of it. A handshake
// that fails is reported as nullopt.
template <class Talk>
auto over_tls(std::uint16_t port, SSL_CTX* context, Talk talk) -> std::optional<std::invoke_result_t<Talk&, SSL*>> {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, fd);
  std::optional<std::invoke_result_t<Talk&, SSL*>> out;
  if (SSL_connect(ssl) == 1) out = talk(ssl);
  SSL_free(ssl);
  ::close(fd);
  SSL_CTX_free(context);
  return out;
}

// Whether a TLS 1.2 handshake offering only `ciphers` completes.
bool handshakes_with(std::uint16_t port, const char* ciphers) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
  EXPECT_EQ(SSL_CTX_set_cipher_list(context, ciphers), 1) << ciphers;
  return over_tls(port, context, [](SSL*) { return true; }).has_value();
}

// The group a TLS 1.3 client offering only `groups` settled on with the
// service; none when the handshake failed.
std::optional<std::string> handshake_offering(std::uint16_t port, const char* groups) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
  EXPECT_EQ(SSL_CTX_set1_groups_list(context, groups), 1) << groups;
  return over_tls(port, context, [](SSL* ssl) {
    const char* name = SSL_group_to_name(ssl, SSL_get_negotiated_group(ssl));
    return std::string(name != nullptr ? name : "");
  });
}

template <auto Free>
struct FreedBy {
  template <class T>
  void operator()(T* p) const noexcept {
    Free(p);
  }
};
using OwnedCertificate = std::unique_ptr<X509, FreedBy<X509_free>>;
using OwnedKey = std::unique_ptr<EVP_PKEY, FreedBy<EVP_PKEY_free>>;

OwnedCertificate certificate_of(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  OwnedCertificate out(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return out;
}

std::string pem_of(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* bytes = nullptr;
  const long size = BIO_get_mem_data(bio, &bytes);
  std::string text(bytes, static_cast<std::size_t>(size));
  BIO_free(bio);
  return text;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* bytes = nullptr;
  const long size = BIO_get_mem_data(bio, &bytes);
  std::string text(bytes, static_cast<std::size_t>(size));
  BIO_free(bio);
  return text;
}

void extend(X509* subject, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  ASSERT_NE(extension, nullptr) << value;
  X509_add_ext(subject, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key` named `names`, signed by `issuer_key` as
// `issuer` (itself when null), valid for a day.
OwnedCertificate made(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, const char* names, bool authority) {
  OwnedCertificate certificate(X509_new());
  X509_set_version(certificate.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 60 * 60);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(authority ? "Old authority" : "A site"), -1, -1, 0);
  X509_set_pubkey(certificate.get(), key);
  X509* signer = issuer != nullptr ? issuer : certificate.get();
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
  extend(certificate.get(), signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
  if (authority) extend(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  if (names != nullptr) extend(certificate.get(), signer, NID_subject_alt_name, names);
  X509_sign(certificate.get(), issuer_key, EVP_sha256());
  return certificate;
}

// The verification error of `leaf` under `authority` alone, for `host`;
// X509_V_OK when it verifies.
int verification_of(X509* leaf, X509* authority, const char* host) {
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, authority);
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  X509_STORE_CTX_init(context, store, leaf, nullptr);
  X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(context), host, 0);
  const int verified = X509_verify_cert(context);
  const int error = verified == 1 ? X509_V_OK : X509_STORE_CTX_get_error(context);
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  return error;
}

class TlsTest : public ServiceFixture {};

TEST_F(TlsTest, TlsTwelveOffersOnlyForwardSecretAeadSuites) {
  struct Case {
    const char* ciphers;
    bool accepted;
  };
  const Case cases[] = {
      {"ECDHE-ECDSA-AES128-GCM-SHA256", true}, {"ECDHE-ECDSA-CHACHA20-POLY1305", true},
      {"ECDHE-ECDSA-AES128-SHA", false},       {"ECDHE-ECDSA-AES256-SHA384", false},
      {"ECDHE-ECDSA-AES128-SHA256", false},
  };
  for (const auto& c : cases) EXPECT_EQ(handshakes_with(service_->port(), c.ciphers), c.accepted) << c.ciphers;
}

TEST_F(TlsTest, TheServiceChoosesTheKeyExchange) {
  struct Case {
    const char* offered;
    std::optional<std::string> settled;
  };
  const Case cases[] = {
      {"X25519:P-256:P-384", "x25519"}, {"P-256:X25519", "secp256r1"}, {"P-384:X25519", "x25519"},
      {"P-256", "secp256r1"},           {"P-384", std::nullopt},       {"P-521", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto met = handshake_offering(service_->port(), c.offered);
    ASSERT_EQ(met.has_value(), c.settled.has_value()) << c.offered;
    if (!met) continue;
    EXPECT_EQ(*met, *c.settled) << c.offered;
  }
}

// The service offers no session to resume, by ticket or by identifier,
// in either version: its client never resumes one.
TEST_F(TlsTest, NoSessionIsOfferedForResumption) {
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, version);
    SSL_CTX_set_max_proto_version(context, version);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT);
    static int offered = 0;
    offered = 0;
    SSL_CTX_sess_set_new_cb(context, [](SSL*, SSL_SESSION*) {
      ++offered;
      return 0;
    });
    const auto resumable = over_tls(service_->port(), context, [](SSL* ssl) {
      // Tickets come before the first answer.
      const std::string ask = "GET /v1/account-deletion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      EXPECT_EQ(SSL_write(ssl, ask.data(), static_cast<int>(ask.size())), static_cast<int>(ask.size()));
      char answer[256];
      EXPECT_GT(SSL_read(ssl, answer, sizeof answer), 0);
      return SSL_SESSION_is_resumable(SSL_get0_session(ssl)) == 1;
    });
    ASSERT_TRUE(resumable.has_value()) << version;
    EXPECT_FALSE(*resumable) << version;
    EXPECT_EQ(offered, 0) << version;
  }
}

// A client that ends its side of the connection without TLS's close (it
// closed or shut down its socket, as a flood's clients do once secured) is
// written nothing more: the service closes the connection at once, with no
// close of TLS's that nobody would read, in either version.
TEST_F(TlsTest, AClientGoneWithoutTlssCloseIsWrittenNothingMore) {
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, version);
    SSL_CTX_set_max_proto_version(context, version);
    const auto written = over_tls(service_->port(), context, [](SSL* ssl) {
      const int fd = SSL_get_fd(ssl);
      timeval most{120, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &most, sizeof most);
      ::shutdown(fd, SHUT_WR);
      // What the service sends before its end: nothing at all.
      std::string bytes;
      char chunk[256];
      for (ssize_t got = 0; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) bytes.append(chunk, got);
      return bytes.size();
    });
    ASSERT_TRUE(written.has_value()) << version;
    EXPECT_EQ(*written, 0u) << version;
  }
}

// The service gives a connection its TLS state only once the client's
// hello has all come: a hello sent a byte at a time, each in a segment of
// its own, is still answered and the handshake completes.
TEST_F(TlsTest, AHelloThatComesAByteAtATimeIsAnswered) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(context);
  BIO* incoming = BIO_new(BIO_s_mem());
  BIO* outgoing = BIO_new(BIO_s_mem());
  SSL_set_bio(ssl, incoming, outgoing);
  SSL_set_connect_state(ssl);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(service_->port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Each byte its own send, and without Nagle's rule its own segment.
  const auto send_what_ssl_wrote = [&] {
    char byte = 0;
    while (BIO_read(outgoing, &byte, 1) == 1) ASSERT_EQ(::send(fd, &byte, 1, MSG_NOSIGNAL), 1);
  };
  ASSERT_EQ(SSL_do_handshake(ssl), -1);
  ASSERT_GT(BIO_ctrl_pending(outgoing), 100u);
  send_what_ssl_wrote();
  int done = 0;
  while ((done = SSL_do_handshake(ssl)) != 1 && SSL_get_error(ssl, done) == SSL_ERROR_WANT_READ) {
    send_what_ssl_wrote();
    char answer[4096];
    const auto got = ::recv(fd, answer, sizeof answer, 0);
    if (got <= 0) break;
    BIO_write(incoming, answer, static_cast<int>(got));
  }
  EXPECT_EQ(done, 1) << "the handshake did not complete";
  SSL_free(ssl);
  SSL_CTX_free(context);
  ::close(fd);
}

// Every certificate the service makes holds while the computer's clock is
// set back, whether by hours or years; an authority of an earlier service,
// valid only from the moment it was made, is made again.
TEST_F(TlsTest, TheCertificatesHoldWhenTheClockIsSetBack) {
  const auto leaf_of_service = [this] {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    return over_tls(service_->port(), context,
                    [](SSL* ssl) { return OwnedCertificate(SSL_get1_peer_certificate(ssl)); });
  };
  const auto verified_at = [](X509* leaf, X509* authority, std::time_t when) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, authority);
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, store, leaf, nullptr);
    X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(context), when);
    const int verified = X509_verify_cert(context);
    const int error = verified == 1 ? X509_V_OK : X509_STORE_CTX_get_error(context);
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    return error;
  };
  const auto holds_back_to_a_decade = [&](const char* which) {
    SCOPED_TRACE(which);
    const auto leaf = leaf_of_service();
    ASSERT_TRUE(leaf && *leaf);
    const auto authority = certificate_of(service_->authority_pem());
    ASSERT_NE(authority, nullptr);
    const std::time_t now = std::time(nullptr);
    for (const long back : {0L, 70L * 60, 2L * 60 * 60, 25L * 60 * 60, 400L * 24 * 60 * 60, 3650L * 24 * 60 * 60}) {
      EXPECT_EQ(verified_at(leaf->get(), authority.get(), now - back), X509_V_OK) << back << " s back";
    }
  };
  holds_back_to_a_decade("made by this service");

  service_->stop();
  service_.reset();
  const auto data = folder_.path() / "data";
  OwnedKey old_key(EVP_EC_gen("P-256"));
  auto old = made(old_key.get(), nullptr, old_key.get(), nullptr, true);
  extend(old.get(), old.get(), NID_name_constraints,
         "critical,permitted;DNS:localhost,permitted;IP:127.0.0.0/255.0.0.0");
  X509_sign(old.get(), old_key.get(), EVP_sha256());
  ASSERT_TRUE(store::write_file(data / identity::CertificateAuthority::kCertificateFile, pem_of(old.get())));
  ASSERT_TRUE(store::write_file(data / identity::CertificateAuthority::kKeyFile, pem_of(old_key.get())));
  start();
  EXPECT_NE(service_->authority_pem(), pem_of(old.get()));
  holds_back_to_a_decade("an earlier service's authority, valid from a minute ago");
  EXPECT_FALSE(sign_in("person@example.org").access_token.empty());
}

TEST_F(TlsTest, TheAuthoritysKeyCanVouchForLoopbackAloneEvenInAnotherProgramsHands) {
  auto key_text = store::read_file(folder_.path() / "data" / identity::CertificateAuthority::kKeyFile);
  ASSERT_TRUE(key_text);
  BIO* bio = BIO_new_mem_buf(key_text->data(), static_cast<int>(key_text->size()));
  OwnedKey authority_key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  ASSERT_NE(authority_key, nullptr);
  const auto authority = certificate_of(service_->authority_pem());
  ASSERT_NE(authority, nullptr);
  OwnedKey key(EVP_EC_gen("P-256"));
  struct Case {
    const char* names;
    const char* host;
    int error;
  };
  const Case cases[] = {
      {"DNS:localhost,IP:127.0.0.1", "localhost", X509_V_OK},
      {"IP:127.3.2.1", nullptr, X509_V_OK},
      {"IP:::1", nullptr, X509_V_OK},
      {"DNS:bank.example", "bank.example", X509_V_ERR_PERMITTED_VIOLATION},
      {"DNS:localhost.bank.example", "localhost.bank.example", X509_V_ERR_PERMITTED_VIOLATION},
      {"IP:192.0.2.10", nullptr, X509_V_ERR_PERMITTED_VIOLATION},
      {"IP:::2", nullptr, X509_V_ERR_PERMITTED_VIOLATION},
  };
  for (const auto& c : cases) {
    const auto leaf = made(key.get(), authority.get(), authority_key.get(), c.names, false);
    EXPECT_EQ(verification_of(leaf.get(), authority.get(), c.host), c.error) << c.names;
  }
}

TEST_F(TlsTest, AnAuthorityThatCouldVouchForAnythingIsMadeAnew) {
  service_->stop();
  service_.reset();
  const auto data = folder_.path() / "data";
  OwnedKey old_key(EVP_EC_gen("P-256"));
  const auto old = made(old_key.get(), nullptr, old_key.get(), nullptr, true);
  const std::string certificate_text = pem_of(old.get());
  const std::string key_text = pem_of(old_key.get());
  ASSERT_TRUE(store::write_file(data / identity::CertificateAuthority::kCertificateFile, certificate_text));
  ASSERT_TRUE(store::write_file(data / identity::CertificateAuthority::kKeyFile, key_text));
  start();
  EXPECT_NE(service_->authority_pem(), certificate_text);
  EXPECT_EQ(store::read_file(data / identity::CertificateAuthority::kCertificateFile).value_or(""),
            service_->authority_pem());
  const auto now = certificate_of(service_->authority_pem());
  ASSERT_NE(now, nullptr);
  EXPECT_GE(X509_get_ext_by_NID(now.get(), NID_name_constraints, -1), 0);
  // The client trusts the new one and reaches the service through it.
  EXPECT_FALSE(sign_in("person@example.org").access_token.empty());
}

}  // namespace
}  // namespace velunor::service::testing
