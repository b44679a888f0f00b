#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <expected>
#include <memory>
#include <string_view>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/tls/handshake_gate.hpp"

// Connecting a client socket, shared by the HTTP transport and the live
// channel's connector: name resolution, the TLS handshake with its gate, and
// what an I/O failure counts as.
namespace velunor::client::net {

using tcp = boost::asio::ip::tcp;
using TlsStream = boost::asio::ssl::stream<tcp::socket&>;

// Transport(timeout) for an error of the time-out kind, else Transport(unavailable).
error::ClientError io_failure(const boost::system::error_code& error);

// The addresses of a host as a URL serialises it: an address ("[...]" for
// IPv6) is used as it is, a name is resolved.
boost::asio::awaitable<std::expected<tcp::resolver::results_type, boost::system::error_code>> resolve(
    std::string_view host, std::string_view port);

// Connects to the first address that accepts; the last failure otherwise.
boost::asio::awaitable<boost::system::error_code> connect(tcp::socket& socket,
                                                          const tcp::resolver::results_type& endpoints);

// Runs the TLS client handshake toward `host`, whose certificate must name
// it; the gate (when given) judges a late certificate verdict. Local(configuration)
// for a host that cannot be checked in a certificate, else the I/O failure.
boost::asio::awaitable<std::expected<void, error::ClientError>> secure(TlsStream& stream, std::string_view host,
                                                                       std::shared_ptr<tls::HandshakeGate> gate);

}  // namespace velunor::client::net
