#include "velunor/client/testing/test_websocket_server.hpp"

#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>

#include "server_core.hpp"

namespace velunor::client::testing {
namespace {

using namespace detail;
namespace websocket = beast::websocket;

struct WebSocketProtocol {
  std::vector<WebSocketSession> sessions;  // guarded by the core's lock
  Responses responses;

  static const HttpReply& head(const WebSocketScript& script) { return script.upgrade; }

  // Gives the script back when the request was no upgrade and the responder
  // answered it.
  template <class Stream>
  asio::awaitable<std::optional<WebSocketScript>> serve(Stream& stream, WebSocketScript script, ServerCore& core) {
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    if (auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple); ec) co_return std::nullopt;
    if (!websocket::is_upgrade(parser.get()) && responses.responding(core)) {
      if (auto reply = responses.answer(record(parser.get()), core)) co_await answer(stream, *reply, core);
      co_return script;
    }
    std::optional<std::size_t> session;
    co_await converse(stream, parser, std::move(script), core, session);
    if (!session) co_return std::nullopt;
    {
      auto guard = core.lock();
      sessions[*session].ended = true;
    }
    core.changed();
    co_return std::nullopt;
  }

  template <class Stream>
  asio::awaitable<void> converse(Stream& stream, http::request_parser<http::string_body>& parser,
                                 WebSocketScript script, ServerCore& core, std::optional<std::size_t>& recorded) {
    std::size_t session = 0;
    {
      auto guard = core.lock();
      WebSocketSession fresh;
      fresh.upgrade = record(parser.get());
      sessions.push_back(std::move(fresh));
      session = sessions.size() - 1;
    }
    recorded = session;
    core.changed();
    if (script.upgrade.stall_at == Point::BeforeReply) co_await core.stall();
    if (script.upgrade.drop_at == Point::BeforeReply) {
      drop(stream);
      co_return;
    }
    if (script.upgrade.status != 101) {
      co_await write_reply(stream, script.upgrade, core);
      co_return;
    }

    websocket::stream<Stream> ws(std::move(stream));
    ws.set_option(
        websocket::stream_base::decorator([headers = script.upgrade.headers](websocket::response_type& response) {
          for (const auto& header : headers) response.insert(header.name, header.value);
        }));
    if (auto [ec] = co_await ws.async_accept(parser.get(), use_tuple); ec) co_return;

    for (const auto& step : script.steps) {
      switch (step.kind) {
        case WebSocketStep::Kind::SendText:
        case WebSocketStep::Kind::SendBinary: {
          ws.binary(step.kind == WebSocketStep::Kind::SendBinary);
          if (auto [ec, n] = co_await ws.async_write(asio::buffer(step.payload), use_tuple); ec) {
            co_return;
          }
          break;
        }
        case WebSocketStep::Kind::Receive:
          if (!co_await receive(ws, session, core)) co_return;
          break;
        case WebSocketStep::Kind::Close:
          // Sends the close frame and reads until the client's close frame.
          co_await ws.async_close(
              websocket::close_reason(static_cast<websocket::close_code>(step.close_code), step.payload), use_tuple);
          note_close(ws, session, core);
          co_return;
        case WebSocketStep::Kind::CloseFrame: {
          // Written past the WebSocket server, which would wait for the
          // client's: a server's frame is unmasked, FIN and opcode 8, a
          // short length, the code and the reason (no payload for code 0).
          std::string frame{'\x88', '\x00'};
          if (step.close_code != 0) {
            frame[1] = static_cast<char>(2 + step.payload.size());
            frame += static_cast<char>(step.close_code >> 8);
            frame += static_cast<char>(step.close_code & 0xFF);
            frame += step.payload;
          }
          if (auto [ec, n] = co_await asio::async_write(ws.next_layer(), asio::buffer(frame), use_tuple); ec) {
            co_return;
          }
          break;
        }
        case WebSocketStep::Kind::Stall:
          co_await core.stall();
          break;
        case WebSocketStep::Kind::Drop:
          drop(ws.next_layer());
          co_return;
        case WebSocketStep::Kind::Ping:
          if (auto [ec] = co_await ws.async_ping(websocket::ping_data(step.payload), use_tuple); ec) co_return;
          break;
        case WebSocketStep::Kind::Await: {
          Tally tally;
          while (!awaited(step, session, core, tally)) {
            if (!co_await receive(ws, session, core)) co_return;
          }
          break;
        }
        case WebSocketStep::Kind::SendBuilt: {
          std::string text;
          {
            auto guard = core.lock();
            text = step.build(sessions[session]);
          }
          ws.text(true);
          if (auto [ec, n] = co_await ws.async_write(asio::buffer(text), use_tuple); ec) co_return;
          break;
        }
      }
    }
    while (co_await receive(ws, session, core)) {
    }
  }

  // The step's wait is over: enough messages of its kind came, or (for a
  // close) the client's close frame.
  // Messages are only ever appended, so each is classified once: a long
  // wait (the end of many audio frames) stays linear in what came.
  struct Tally {
    std::size_t classified = 0;
    std::size_t matching = 0;
  };
  bool awaited(const WebSocketStep& step, std::size_t session, ServerCore& core, Tally& tally) {
    auto guard = core.lock();
    const auto& record = sessions[session];
    if (step.awaited == ClientMessageKind::Close) return record.client_close_code.has_value();
    for (; tally.classified < record.received.size(); ++tally.classified) {
      if (kind_of(record.received[tally.classified]) == step.awaited) ++tally.matching;
    }
    return tally.matching >= step.count;
  }

  // Reads one message into the session; false once the connection ended.
  template <class WebSocket>
  asio::awaitable<bool> receive(WebSocket& ws, std::size_t session, ServerCore& core) {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await ws.async_read(buffer, use_tuple);
    if (ec) {
      if (ec == websocket::error::closed) note_close(ws, session, core);
      co_return false;
    }
    {
      auto guard = core.lock();
      sessions[session].received.push_back({ws.got_binary(), beast::buffers_to_string(buffer.data())});
    }
    core.changed();
    co_return true;
  }

  template <class WebSocket>
  void note_close(WebSocket& ws, std::size_t session, ServerCore& core) {
    const websocket::close_reason& reason = ws.reason();
    if (reason.code == websocket::close_code::none) return;
    {
      auto guard = core.lock();
      sessions[session].client_close_code = static_cast<std::uint16_t>(reason.code);
      sessions[session].client_close_reason.assign(reason.reason.data(), reason.reason.size());
    }
    core.changed();
  }
};

WebSocketStep step_of(WebSocketStep::Kind kind, std::string payload, std::uint16_t close_code) {
  WebSocketStep step;
  step.kind = kind;
  step.payload = std::move(payload);
  step.close_code = close_code;
  return step;
}

}  // namespace

WebSocketStep WebSocketStep::text(std::string payload) { return step_of(Kind::SendText, std::move(payload), 0); }

WebSocketStep WebSocketStep::binary(std::string payload) { return step_of(Kind::SendBinary, std::move(payload), 0); }

WebSocketStep WebSocketStep::receive() { return step_of(Kind::Receive, {}, 0); }

WebSocketStep WebSocketStep::close(std::uint16_t code, std::string reason) {
  return step_of(Kind::Close, std::move(reason), code);
}

WebSocketStep WebSocketStep::close_frame(std::uint16_t code, std::string reason) {
  // Longer reasons would need a longer length field.
  if (reason.size() > 123) reason.resize(123);
  return step_of(Kind::CloseFrame, std::move(reason), code);
}

WebSocketStep WebSocketStep::stall() { return step_of(Kind::Stall, {}, 0); }

WebSocketStep WebSocketStep::drop() { return step_of(Kind::Drop, {}, 0); }

WebSocketStep WebSocketStep::ping(std::string payload) { return step_of(Kind::Ping, std::move(payload), 0); }

WebSocketStep WebSocketStep::await(ClientMessageKind kind, std::size_t count) {
  WebSocketStep step = step_of(Kind::Await, {}, 0);
  step.awaited = kind;
  step.count = count;
  return step;
}

WebSocketStep WebSocketStep::built(MessageBuilder build) {
  WebSocketStep step = step_of(Kind::SendBuilt, {}, 0);
  step.build = std::move(build);
  return step;
}

std::vector<WebSocketMessage> WebSocketSession::of_kind(ClientMessageKind kind) const {
  std::vector<WebSocketMessage> found;
  for (const auto& message : received) {
    if (kind_of(message) == kind) found.push_back(message);
  }
  return found;
}

WebSocketScript WebSocketScript::accepting(std::vector<WebSocketStep> steps) {
  WebSocketScript script;
  script.steps = std::move(steps);
  return script;
}

WebSocketScript WebSocketScript::refusing(unsigned status, std::string body) {
  WebSocketScript script;
  script.upgrade = HttpReply::with_status(status, std::move(body));
  return script;
}

struct TestWebSocketServer::Impl : ScriptedServer<WebSocketScript, WebSocketProtocol> {
  using ScriptedServer::ScriptedServer;
};

TestWebSocketServer::TestWebSocketServer(std::optional<TestCertificate> certificate)
    : LoopbackServer("ws", "wss"), impl_(std::make_unique<Impl>(certificate, WebSocketScript::accepting())) {
  bind(impl_->core());
}

TestWebSocketServer::~TestWebSocketServer() = default;

void TestWebSocketServer::push(WebSocketScript script) { impl_->push(std::move(script)); }

void TestWebSocketServer::respond_with(Responder responder) {
  impl_->protocol().responses.replace(std::move(responder), core());
}

std::vector<RecordedRequest> TestWebSocketServer::requests() const {
  auto guard = core().lock();
  return impl_->protocol().responses.requests();
}

bool TestWebSocketServer::wait_until(const std::function<bool(const std::vector<WebSocketSession>&)>& condition) {
  return core().wait_until([&] { return condition(impl_->protocol().sessions); });
}

std::vector<WebSocketSession> TestWebSocketServer::sessions() const {
  auto guard = core().lock();
  return impl_->protocol().sessions;
}

}  // namespace velunor::client::testing
