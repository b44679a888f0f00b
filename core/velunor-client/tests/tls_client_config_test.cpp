#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/connecting.hpp"
#include "velunor/async/safety_limit.hpp"
#include "velunor/client/testing/test_certificate_authority.hpp"
#include "velunor/client/testing/test_http_server.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/client/tls/handshake_gate.hpp"
#include "velunor/client/tls/peer_name.hpp"

namespace velunor::client::tls {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using testing::TestCertificate;
using testing::TestCertificateAuthority;
using testing::TestHttpServer;

// A safety net only: every handshake here ends long before it.
constexpr auto safety_timeout = ::velunor::async::test_safety_limit;

struct Outcome {
  bool finished = false;
  boost::system::error_code error;
  long verify_result = X509_V_OK;
  int version = 0;
  bool alpn_selected = false;
};

// One client connection made ready for its handshake on `io`.
struct Connection {
  Connection(asio::io_context& io, asio::ssl::context& config, std::uint16_t port, std::string_view host,
             std::shared_ptr<HandshakeGate> gate)
      : stream(io, config) {
    EXPECT_TRUE(expect_peer(stream.native_handle(), host).has_value());
    if (gate) attached = attach_gate(stream.native_handle(), std::move(gate));
    stream.next_layer().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  }

  void start() {
    stream.async_handshake(asio::ssl::stream_base::client, [this](boost::system::error_code ec) {
      outcome.finished = true;
      outcome.error = ec;
      outcome.verify_result = SSL_get_verify_result(stream.native_handle());
      outcome.version = SSL_version(stream.native_handle());
      const unsigned char* alpn = nullptr;
      unsigned int alpn_size = 0;
      SSL_get0_alpn_selected(stream.native_handle(), &alpn, &alpn_size);
      outcome.alpn_selected = alpn_size != 0;
    });
  }

  asio::ssl::stream<tcp::socket> stream;
  GateAttachment attached;
  Outcome outcome;
};

Outcome handshake(const ClientConfig& config, std::uint16_t port, std::string_view host,
                  std::shared_ptr<HandshakeGate> gate = nullptr) {
  asio::io_context io;
  Connection connection(io, *config, port, host, std::move(gate));
  connection.start();
  io.run_for(safety_timeout);
  EXPECT_TRUE(connection.outcome.finished) << "the handshake did not end";
  return connection.outcome;
}

class TlsClientConfig : public ::testing::Test {
 protected:
  ClientConfig trusting_test_ca() {
    auto config = client_config_trusting_only(ca.certificate_pem());
    EXPECT_TRUE(config.has_value());
    return *config;
  }

  TestCertificateAuthority ca;
};

TEST_F(TlsClientConfig, HandshakeOffersOnlyTheConfiguredSuitesGroupsAndVersions) {
  TestHttpServer server(ca.issue_loopback());
  const Outcome outcome = handshake(trusting_test_ca(), server.port(), "127.0.0.1");
  ASSERT_FALSE(outcome.error) << outcome.error.message();
  EXPECT_EQ(outcome.version, TLS1_3_VERSION);
  EXPECT_FALSE(outcome.alpn_selected);

  const auto hellos = server.client_hellos();
  ASSERT_EQ(hellos.size(), 1u);
  const std::vector<std::string> suites = {
      "TLS_AES_256_GCM_SHA384",
      "TLS_AES_128_GCM_SHA256",
      "TLS_CHACHA20_POLY1305_SHA256",
      "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384",
      "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
      "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256",
      "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384",
      "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256",
      "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256",
  };
  EXPECT_EQ(hellos[0].cipher_suites, suites);
  const std::vector<std::uint16_t> x25519_p256_p384 = {0x001D, 0x0017, 0x0018};
  EXPECT_EQ(hellos[0].groups, x25519_p256_p384);
  const std::vector<std::uint16_t> tls13_tls12 = {0x0304, 0x0303};
  EXPECT_EQ(hellos[0].versions, tls13_tls12);
  EXPECT_FALSE(hellos[0].offers_alpn);
  // An address is checked against the certificate but never sent as a name.
  EXPECT_EQ(hellos[0].server_name, "");
}

TEST_F(TlsClientConfig, DomainIsIndicatedAndMatched) {
  TestHttpServer server(ca.issue_loopback());
  const Outcome outcome = handshake(trusting_test_ca(), server.port(), "localhost.");
  ASSERT_FALSE(outcome.error) << outcome.error.message();
  const auto hellos = server.client_hellos();
  ASSERT_EQ(hellos.size(), 1u);
  EXPECT_EQ(hellos[0].server_name, "localhost");
}

TEST_F(TlsClientConfig, CertificatesTheTrustAnchorsDoNotVouchForAreRefused) {
  struct Case {
    const char* name;
    TestCertificate certificate;
    bool platform_trust;
    const char* host;
    long verify_result;
  };
  const Case cases[] = {
      {"wrong host, address", ca.issue_wrong_host(), false, "127.0.0.1", X509_V_ERR_IP_ADDRESS_MISMATCH},
      {"wrong host, domain", ca.issue_wrong_host(), false, "localhost", X509_V_ERR_HOSTNAME_MISMATCH},
      {"self-signed", TestCertificateAuthority::self_signed_loopback(), false, "127.0.0.1",
       X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
      {"test CA under the system store", ca.issue_loopback(), true, "127.0.0.1",
       X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
  };
  for (const auto& c : cases) {
    TestHttpServer server(c.certificate);
    const ClientConfig config = c.platform_trust ? *platform_client_config() : trusting_test_ca();
    const Outcome outcome = handshake(config, server.port(), c.host);
    EXPECT_TRUE(outcome.error) << c.name;
    EXPECT_FALSE(is_handshake_abandoned(outcome.error)) << c.name;
    EXPECT_EQ(outcome.verify_result, c.verify_result)
        << c.name << ": " << X509_verify_cert_error_string(outcome.verify_result);
  }
}

TEST_F(TlsClientConfig, PlatformConfigurationLoadsTheSystemStore) {
  const auto config = platform_client_config();
  ASSERT_TRUE(config.has_value()) << describe(config.error());
  X509_STORE* store = SSL_CTX_get_cert_store((*config)->native_handle());
  EXPECT_GT(sk_X509_OBJECT_num(X509_STORE_get0_objects(store)), 0) << "no system trust anchors were loaded";
  EXPECT_EQ(SSL_CTX_get_verify_mode((*config)->native_handle()), SSL_VERIFY_PEER);
}

TEST_F(TlsClientConfig, OwnTrustAnchorsMustBeCertificates) {
  EXPECT_EQ(client_config_trusting_only("").error(), TlsConfigError::TrustStore);
  EXPECT_EQ(client_config_trusting_only("not a certificate").error(), TlsConfigError::TrustStore);
  const std::string truncated = ca.certificate_pem().substr(0, ca.certificate_pem().size() / 2);
  EXPECT_EQ(client_config_trusting_only(truncated).error(), TlsConfigError::TrustStore);
}

TEST_F(TlsClientConfig, PeerNamesAreAddressesOrDomains) {
  const ClientConfig config = trusting_test_ca();
  SSL* connection = SSL_new(config->native_handle());
  EXPECT_TRUE(expect_peer(connection, "[::1]").has_value());
  EXPECT_TRUE(expect_peer(connection, "example.com").has_value());
  EXPECT_EQ(expect_peer(connection, "").error(), TlsConfigError::PeerName);
  EXPECT_EQ(expect_peer(connection, std::string_view("a\0b", 3)).error(), TlsConfigError::PeerName);
  SSL_free(connection);
}

TEST_F(TlsClientConfig, LateVerdictIsRefusedWhateverItWas) {
  struct Case {
    const char* name;
    TestCertificate certificate;
    bool abandoned;
    bool expired;
  };
  const Case cases[] = {
      {"valid, caller gave up", ca.issue_loopback(), true, false},
      {"valid, deadline passed during the check", ca.issue_loopback(), false, true},
      {"untrusted, caller gave up", TestCertificateAuthority::self_signed_loopback(), true, false},
  };
  for (const auto& c : cases) {
    TestHttpServer server(c.certificate);
    const bool expired = c.expired;
    const auto gate = HandshakeGate::create([expired] { return expired; });
    if (c.abandoned) gate->abandon();
    const Outcome outcome = handshake(trusting_test_ca(), server.port(), "127.0.0.1", gate);
    EXPECT_TRUE(is_handshake_abandoned(outcome.error)) << c.name << ": " << outcome.error.message();
    EXPECT_EQ(outcome.error.message(), "handshake abandoned") << c.name;
    EXPECT_EQ(outcome.verify_result, X509_V_ERR_APPLICATION_VERIFICATION) << c.name;
    EXPECT_TRUE(gate->refused()) << c.name;
  }
}

TEST_F(TlsClientConfig, GateOfAWaitingCallerLetsTheVerdictThrough) {
  TestHttpServer server(ca.issue_loopback());
  bool consulted = false;
  const auto gate = HandshakeGate::create([&consulted] {
    consulted = true;
    return false;
  });
  const Outcome outcome = handshake(trusting_test_ca(), server.port(), "127.0.0.1", gate);
  EXPECT_FALSE(outcome.error) << outcome.error.message();
  EXPECT_TRUE(consulted);
  EXPECT_FALSE(gate->refused());
}

TEST_F(TlsClientConfig, ConcurrentHandshakesEachSeeTheirOwnGate) {
  TestHttpServer server(ca.issue_loopback());
  const ClientConfig config = trusting_test_ca();
  const auto abandoned = HandshakeGate::create({});
  abandoned->abandon();
  const auto waiting = HandshakeGate::create({});
  asio::io_context io;
  Connection given_up(io, *config, server.port(), "127.0.0.1", abandoned);
  Connection awaited(io, *config, server.port(), "127.0.0.1", waiting);
  Connection ungated(io, *config, server.port(), "127.0.0.1", nullptr);
  given_up.start();
  awaited.start();
  ungated.start();
  io.run_for(safety_timeout);
  ASSERT_TRUE(given_up.outcome.finished && awaited.outcome.finished && ungated.outcome.finished);
  EXPECT_TRUE(is_handshake_abandoned(given_up.outcome.error));
  EXPECT_FALSE(awaited.outcome.error) << awaited.outcome.error.message();
  EXPECT_FALSE(ungated.outcome.error) << ungated.outcome.error.message();
  EXPECT_TRUE(abandoned->refused());
  EXPECT_FALSE(waiting->refused());
  EXPECT_EQ(gate_of(given_up.stream.native_handle()), abandoned);
}

// A connection kept after its handshake (a live channel) may be freed after
// the TLS library's exit clean-up, which frees its extra data without the
// release that would free a gate held there: so the gate must be gone from
// the connection once the handshake ends, whether it passed or not.
TEST_F(TlsClientConfig, AConnectionLetsGoOfItsGateWhenItsHandshakeEnds) {
  TestHttpServer server(ca.issue_loopback());
  const ClientConfig config = trusting_test_ca();
  for (const bool abandoned : {false, true}) {
    SCOPED_TRACE(abandoned ? "refused" : "passed");
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server.port()));
    net::TlsStream stream(socket, *config);
    auto gate = HandshakeGate::create({});
    if (abandoned) gate->abandon();
    const std::weak_ptr<HandshakeGate> watched = gate;
    std::optional<std::expected<void, error::ClientError>> secured;
    asio::co_spawn(io, net::secure(stream, "127.0.0.1", std::move(gate)),
                   [&](std::exception_ptr, std::expected<void, error::ClientError> result) { secured = result; });
    io.run_for(safety_timeout);
    ASSERT_TRUE(secured.has_value()) << "the handshake did not end";
    EXPECT_EQ(secured->has_value(), !abandoned);
    EXPECT_EQ(gate_of(stream.native_handle()), nullptr);
    EXPECT_TRUE(watched.expired());
  }
}

}  // namespace
}  // namespace velunor::client::tls
