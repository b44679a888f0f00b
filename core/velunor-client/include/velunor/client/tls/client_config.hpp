#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

namespace boost::asio::ssl {
class context;
}

namespace velunor::client::tls {

// Why a TLS client configuration (or a connection's peer name) could not be
// set up. The client reports each of these as a configuration failure.
enum class TlsConfigError : std::uint8_t {
  Context,           // the TLS library could not create a client context
  ProtocolVersions,  // TLS 1.2 to 1.3 could not be set
  CipherSuites,      // the cipher suites were refused, in part or whole
  Groups,            // the key-exchange groups were refused
  TrustStore,        // the trust anchors could not be loaded
  PeerName,          // the host name for a connection was refused
};

// A short English sentence for the error.
std::string_view describe(TlsConfigError error) noexcept;

// One client configuration shared by every connection (the TLS library's
// context is safe to share between threads once built).
using ClientConfig = std::shared_ptr<boost::asio::ssl::context>;

// The client configuration of every TLS connection the core makes: TLS 1.3
// and 1.2 only; the cipher suites TLS_AES_256_GCM_SHA384,
// TLS_AES_128_GCM_SHA256, TLS_CHACHA20_POLY1305_SHA256, then
// ECDHE-ECDSA and ECDHE-RSA each with AES-256-GCM, AES-128-GCM and
// ChaCha20-Poly1305, in that order; the groups X25519, P-256, P-384; no ALPN;
// no client certificate; the server's chain verified against the system
// trust store alone, through the handshake gate (handshake_gate.hpp).
std::expected<ClientConfig, TlsConfigError> platform_client_config();

// The same configuration, trusting only the certificates in `ca_pem` (one or
// more PEM blocks) instead of the system store: for tests with their own CA.
std::expected<ClientConfig, TlsConfigError> client_config_trusting_only(std::string_view ca_pem);

}  // namespace velunor::client::tls
