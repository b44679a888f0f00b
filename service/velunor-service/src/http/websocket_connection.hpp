#pragma once

#include "velunor/service/http/websocket.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/system/error_code.hpp>

#include <functional>
#include <memory>

namespace velunor::service::http {

// One accepted connection of the server: TCP with its time-outs, under TLS.
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// The server's side of an upgraded connection.
using WebSocket = boost::beast::websocket::stream<TlsStream&>;

// Every wait of the server's coroutines: errors come back as values.
inline constexpr auto use_tuple = boost::asio::as_tuple(boost::asio::use_awaitable);

// Makes the connection the session's: answers the upgrade request (read
// whole), then runs the WebSocket until either side closes it, it breaks or
// the server stops it. `accepted` is called once the opening handshake went
// through; from then on `stop` holds the polite close that a stopping
// server calls, and `stopping` is read once to close at once when the
// server stopped meanwhile. The session is told `ended` last; a failed
// handshake never opens it.
boost::asio::awaitable<void> serve_websocket(
    boost::asio::io_context& io, TlsStream& stream,
    const boost::beast::http::request<boost::beast::http::string_body>& request,
    std::shared_ptr<WebSocketSession> session, std::function<void()>& stop, const bool& stopping,
    std::function<void()> accepted);

// Answers the upgrade request with the opening handshake: a unit apart from
// the rest of the connection, whose reads and writes instantiate as much of
// the WebSocket stream again.
boost::asio::awaitable<boost::system::error_code> accept_websocket(
    WebSocket& socket, const boost::beast::http::request<boost::beast::http::string_body>& request);

}  // namespace velunor::service::http
