#include "velunor/client/tls/peer_name.hpp"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <string>

namespace velunor::client::tls {
namespace {

bool is_ip_address(const std::string& text) {
  std::array<unsigned char, 16> address{};
  return inet_pton(AF_INET, text.c_str(), address.data()) == 1 ||
         inet_pton(AF_INET6, text.c_str(), address.data()) == 1;
}

}  // namespace

std::expected<void, TlsConfigError> expect_peer(SSL* connection, std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.ends_with('.')) {
    host.remove_suffix(1);
  }
  const std::string name(host);
  if (name.empty() || name.find('\0') != std::string::npos) {
    return std::unexpected(TlsConfigError::PeerName);
  }
  if (is_ip_address(name)) {
    // Server name indication carries host names only, never addresses.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(connection), name.c_str()) != 1) {
      return std::unexpected(TlsConfigError::PeerName);
    }
    return {};
  }
  if (SSL_set_tlsext_host_name(connection, name.c_str()) != 1 || SSL_set1_host(connection, name.c_str()) != 1) {
    return std::unexpected(TlsConfigError::PeerName);
  }
  return {};
}

}  // namespace velunor::client::tls
