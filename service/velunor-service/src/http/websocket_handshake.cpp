#include "websocket_connection.hpp"

#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace velunor::service::http {

boost::asio::awaitable<boost::system::error_code> accept_websocket(
    WebSocket& socket, const boost::beast::http::request<boost::beast::http::string_body>& request) {
  auto [error] = co_await socket.async_accept(request, use_tuple);
  co_return error;
}

}  // namespace velunor::service::http
