#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/proof/headers.hpp"
#include "velunor/protocol/secret.hpp"

namespace velunor::service::http {

using protocol::proof::headers::Header;

// One request as the server read it: the request line's path and query
// exactly as sent (they are what a device proof signs), the header fields
// with lower-case names and their values held as secrets (they carry the
// bearer token and the proof), and the whole body.
struct HttpRequest {
  std::string method;
  std::string path;
  std::string query;
  std::vector<Header> headers;
  std::string body;
  // The local account at its connection's other end, as the kernel named
  // it when the connection was accepted; none when no account of this
  // computer is known to hold it.
  std::optional<std::uint32_t> peer_user;

  // The value of the one field of that name; null when it is missing.
  const protocol::Secret* header(std::string_view name) const noexcept;
  // How many fields carry that name.
  std::size_t count(std::string_view name) const noexcept;
};

// One answer: a JSON body when it is not empty.
struct HttpAnswer {
  unsigned status = 200;
  std::string body;
  // The request carried credentials that held: its connection is a known
  // client's, kept when strangers' connections crowd the server.
  bool authenticated = false;
};

// What a request's head alone decides, before its body is read.
struct Admission {
  // The answer the body cannot change, sent without reading it.
  std::optional<HttpAnswer> refusal;
  // The head's credentials hold, or the peer is one of the service's own
  // account's programs, so its body is no stranger's.
  bool authenticated = false;
};

// What the server needs to know of a request from its head alone, before
// it reads the body.
struct RouteFacts {
  // The largest body accepted.
  std::size_t body_limit = 0;
  // The name the request log gives the request: an operation's name, never
  // anything the request carries.
  std::string name;
  // The answer the route alone decides (there is no such route), given
  // without calling the handler.
  std::optional<HttpAnswer> settled;
};

struct UpgradeAnswer;

// The server's one caller: the service's API.
class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  virtual RouteFacts facts(std::string_view method, std::string_view path) const = 0;
  // The answer to a request whose body is over the limit, sent without
  // reading the body.
  virtual HttpAnswer too_large(std::size_t limit) const = 0;
  // The answer to a request that could not be read as HTTP.
  virtual HttpAnswer unreadable() const = 0;
  // The answer when strangers' unread bodies take all the room the server
  // gives them.
  virtual HttpAnswer overloaded() const = 0;
  // A request with a body, from its head (the body is still empty).
  virtual Admission admit(const HttpRequest& head) = 0;
  virtual HttpAnswer answer(const HttpRequest& request) = 0;
  // A WebSocket upgrade request (it has no body).
  virtual UpgradeAnswer upgrade(const HttpRequest& request) = 0;
};

}  // namespace velunor::service::http
