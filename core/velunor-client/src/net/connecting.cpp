#include "net/connecting.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>

#include <string>

#include "velunor/client/tls/peer_name.hpp"

namespace velunor::client::net {

namespace asio = boost::asio;

error::ClientError io_failure(const boost::system::error_code& error) {
  if (error == asio::error::timed_out || error == boost::beast::error::timeout) {
    return error::ClientError::transport(error::TransportFailure::timeout);
  }
  return error::ClientError::transport(error::TransportFailure::unavailable);
}

asio::awaitable<std::expected<tcp::resolver::results_type, boost::system::error_code>> resolve(std::string_view host,
                                                                                               std::string_view port) {
  std::string name(host);
  if (name.starts_with('[') && name.ends_with(']')) name = name.substr(1, name.size() - 2);
  tcp::resolver resolver(co_await asio::this_coro::executor);
  boost::system::error_code error;
  const std::string service(port);
  auto endpoints = co_await resolver.async_resolve(name, service, asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return std::unexpected(error);
  if (endpoints.empty()) co_return std::unexpected(asio::error::host_not_found);
  co_return endpoints;
}

asio::awaitable<boost::system::error_code> connect(tcp::socket& socket, const tcp::resolver::results_type& endpoints) {
  boost::system::error_code error;
  co_await asio::async_connect(socket, endpoints, asio::redirect_error(asio::use_awaitable, error));
  co_return error;
}

asio::awaitable<std::expected<void, error::ClientError>> secure(TlsStream& stream, std::string_view host,
                                                                std::shared_ptr<tls::HandshakeGate> gate) {
  if (!tls::expect_peer(stream.native_handle(), host)) {
    co_return std::unexpected(error::ClientError::local(error::LocalFailure::configuration));
  }
  // The connection lets go of the gate when the handshake ends, however it ends.
  const auto attached = gate ? tls::attach_gate(stream.native_handle(), std::move(gate)) : tls::GateAttachment();
  boost::system::error_code error;
  co_await stream.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return std::unexpected(io_failure(error));
  co_return std::expected<void, error::ClientError>();
}

}  // namespace velunor::client::net
