#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velunor/client/testing/loopback_server.hpp"
#include "velunor/client/testing/server_traffic.hpp"
#include "velunor/client/testing/test_certificate_authority.hpp"
#include "velunor/client/testing/test_http_server.hpp"

namespace velunor::client::testing {

struct WebSocketSession;

// What a message from the client is, by the live protocol: its hello, one of
// its events by payload type, or (binary) an audio frame. `Close` stands for
// the client's close frame, which is not a message.
enum class ClientMessageKind : std::uint8_t {
  Hello,
  SessionStart,
  AudioFrame,
  AudioEnd,
  ActionResult,
  CancelRequest,
  Heartbeat,
  ContextUpdate,
  Other,
  Close,
};

// Builds a message from what the connection has recorded so far.
using MessageBuilder = std::function<std::string(const WebSocketSession&)>;

// One step of an accepted WebSocket session, run in order.
struct WebSocketStep {
  enum class Kind : std::uint8_t {
    SendText,    // payload as a text message
    SendBinary,  // payload as a binary message
    Receive,     // wait for one message from the client (recorded)
    Close,       // send a close frame with code and payload as reason (none for code 0); wait for the client's
    CloseFrame,  // send a close frame with code and payload as reason, and go on at once with the next step
    Stall,       // wait until the test calls release()
    Drop,        // close the TCP connection without a close frame
    Ping,        // send a ping with payload
    Await,       // read (and record) messages until `count` of kind `awaited` came in all, or the client's close
    SendBuilt,   // a text message that `build` makes from the record so far
  };
  Kind kind = Kind::Receive;
  std::string payload;
  std::uint16_t close_code = 0;
  ClientMessageKind awaited = ClientMessageKind::Other;
  std::size_t count = 0;
  MessageBuilder build;

  static WebSocketStep text(std::string payload);
  static WebSocketStep binary(std::string payload);
  static WebSocketStep receive();
  static WebSocketStep close(std::uint16_t code, std::string reason = {});
  // A close frame alone: no wait for the client's, no end of TLS or TCP
  // (follow it with drop() or stall() for a server that goes, or stays).
  static WebSocketStep close_frame(std::uint16_t code, std::string reason = {});
  static WebSocketStep stall();
  static WebSocketStep drop();
  static WebSocketStep ping(std::string payload = {});
  // Waits for the `count`-th client message of the kind (counted over the
  // whole connection), or for the client's close with kind Close.
  static WebSocketStep await(ClientMessageKind kind, std::size_t count = 1);
  static WebSocketStep built(MessageBuilder build);
};

// The script of one connection. `upgrade` answers the upgrade request: status
// 101 accepts it (its headers are added to the answer), any other status
// refuses it with that status, headers and body; its stall_at and drop_at
// apply up to BeforeReply. After the steps the server keeps reading (and
// recording) messages until the client closes.
struct WebSocketScript {
  HttpReply upgrade = HttpReply::with_status(101);
  std::vector<WebSocketStep> steps;

  static WebSocketScript accepting(std::vector<WebSocketStep> steps = {});
  static WebSocketScript refusing(unsigned status, std::string body = {});
};

struct WebSocketMessage {
  bool binary = false;
  std::string payload;
  friend bool operator==(const WebSocketMessage&, const WebSocketMessage&) = default;
};

// Never Close; Other for what the live protocol does not know.
ClientMessageKind kind_of(const WebSocketMessage& message);

// What one connection brought: its upgrade request, the messages read from
// the client, and the client's close frame, if one came.
struct WebSocketSession {
  RecordedRequest upgrade;
  std::vector<WebSocketMessage> received;
  std::optional<std::uint16_t> client_close_code;
  std::string client_close_reason;
  // The server is done with the connection (closed, dropped, or broken).
  bool ended = false;

  // The received messages of the kind, in order.
  std::vector<WebSocketMessage> of_kind(ClientMessageKind kind) const;
};

// A WebSocket server (see LoopbackServer): ws, or wss with the given
// certificate. Each accepted connection takes the next pushed script
// (accept, no steps, when none is queued). Once it has a responder, the
// server is an HTTP origin as well: a request that is no upgrade is answered
// by the responder (one request a connection, as TestHttpServer), and the
// script its connection took waits for the next connection. A script's
// stalls and drops before the request is read apply to whichever connection
// took it.
class TestWebSocketServer : public LoopbackServer, public HttpResponding {
 public:
  explicit TestWebSocketServer(std::optional<TestCertificate> certificate = std::nullopt);
  ~TestWebSocketServer() override;

  // Queues the script of a later connection; scripts are taken in order.
  void push(WebSocketScript script);
  void respond_with(Responder responder) override;
  // The requests that were no upgrade and went to the responder.
  std::vector<RecordedRequest> requests() const override;

  // Waits until the sessions satisfy the condition; false after the safety timeout.
  bool wait_until(const std::function<bool(const std::vector<WebSocketSession>&)>& condition);
  std::vector<WebSocketSession> sessions() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velunor::client::testing
