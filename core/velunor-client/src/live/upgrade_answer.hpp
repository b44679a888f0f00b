#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/client/error/client_error.hpp"

// The server's answer to an upgrade request, read by the connector itself so
// that a refusal's status and body survive whatever its headers declare.
namespace velunor::client::live {

// An answer's status line and headers as they arrived, and the bytes that
// came after them.
struct UpgradeAnswer {
  unsigned version = 11;  // 10 or 11
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of this name (case-insensitive).
  std::optional<std::string_view> header(std::string_view name) const;
};

// The status line and headers ("HTTP/1.x SSS reason\r\n" then header lines,
// without the blank line); none for anything malformed.
std::optional<UpgradeAnswer> parse_answer_head(std::string_view head);

// Where an answer's head ends: the offset just past its blank line, if it has one.
std::optional<std::size_t> head_end(std::string_view received);

// The value of a Content-Length header under the refusal reader's rules:
// visible ASCII or tabs only, then, trimmed, an optional "+" and decimal
// digits that fit; none otherwise.
std::optional<std::size_t> declared_length(std::string_view value);

// The accept key a server answers to `key`: base64 of SHA-1 of the key and
// the WebSocket GUID.
std::string accept_key(std::string_view key);

// Whether a 101 answer accepts the upgrade asked with `key`: HTTP/1.1,
// "Upgrade" naming websocket, "Connection" naming upgrade, and the accept key.
bool accepts(const UpgradeAnswer& answer, std::string_view key);

// How an opening handshake failed.
struct HandshakeIo {
  bool timed_out = false;
};
struct HandshakeMalformed {};
using HandshakeFailure = std::variant<HandshakeIo, UpgradeAnswer, HandshakeMalformed>;

// The error of a failed opening handshake: an I/O failure as Transport, an
// answer of 300 to 399 as ProtocolViolation, another answer (not 101) as
// the ApiError its body holds when refusal bodies are read as API errors
// and the error's status is the answer's, else as UpgradeRefused (retryable
// for 409 and 503); anything else (a malformed answer, a 101 that does not
// accept) as Transport(unavailable).
error::ClientError refusal(const HandshakeFailure& failure, bool read_api_errors);

}  // namespace velunor::client::live
