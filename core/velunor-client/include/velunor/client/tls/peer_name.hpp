#pragma once

#include <expected>
#include <string_view>

#include <openssl/types.h>

#include "velunor/client/tls/client_config.hpp"

namespace velunor::client::tls {

// Sets on one connection, before its handshake, the name its certificate
// must match: for a domain, the server name indication and the DNS name
// check; for an IPv4 or IPv6 address ("[...]" or bare), the IP address check
// and no server name indication. One trailing "." of a domain is dropped.
// `connection` is the stream's native handle.
std::expected<void, TlsConfigError> expect_peer(SSL* connection, std::string_view host);

}  // namespace velunor::client::tls
