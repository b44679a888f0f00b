#include "live/upgrade_answer.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "net/header_syntax.hpp"
#include "velunor/protocol/errors/api_error_code.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::live {
namespace {

using error::ClientError;

std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Whether a comma-separated header value names `token` (case-insensitive).
bool names_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (net::iequals(trim(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// The API error a refusal's body holds, when it counts for the answer.
std::optional<protocol::generated::ApiError> api_error(const UpgradeAnswer& answer) {
  std::string_view body = answer.body;
  if (const auto header = answer.header("Content-Length")) {
    const auto length = declared_length(*header);
    if (!length || *length > body.size()) return std::nullopt;
    body = body.substr(0, *length);
  }
  if (body.empty()) return std::nullopt;
  auto decoded = protocol::runtime::schema::decode_canonical<protocol::generated::ApiError>(body);
  if (!decoded) return std::nullopt;
  if (protocol::errors::status(protocol::errors::code(*decoded)) != answer.status) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace

std::optional<std::string_view> UpgradeAnswer::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (net::iequals(field, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::optional<std::size_t> head_end(std::string_view received) {
  const auto found = received.find("\r\n\r\n");
  if (found == std::string_view::npos) return std::nullopt;
  return found + 4;
}

std::optional<UpgradeAnswer> parse_answer_head(std::string_view head) {
  UpgradeAnswer answer;
  auto line_end = head.find("\r\n");
  const std::string_view status_line = head.substr(0, line_end);
  // "HTTP/1.1 101 Switching Protocols"
  if (status_line.size() < 12 || !status_line.starts_with("HTTP/1.") || status_line[8] != ' ') return std::nullopt;
  if (status_line[7] == '1') {
    answer.version = 11;
  } else if (status_line[7] == '0') {
    answer.version = 10;
  } else {
    return std::nullopt;
  }
  const std::string_view code = status_line.substr(9, 3);
  if (!std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  if (status_line.size() > 12 && status_line[12] != ' ') return std::nullopt;
  answer.status = static_cast<std::uint16_t>((code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'));
  if (answer.status < 100) return std::nullopt;

  std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
  while (!rest.empty()) {
    line_end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, line_end);
    rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 2);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || !net::is_token(line.substr(0, colon))) return std::nullopt;
    answer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  return answer;
}

std::optional<std::size_t> declared_length(std::string_view value) {
  if (!net::is_visible(value)) return std::nullopt;
  value = trim(value);
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::size_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return length;
}

std::string accept_key(std::string_view key) {
  std::string input(key);
  input.append("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
  std::array<std::uint8_t, SHA_DIGEST_LENGTH> digest{};
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
  return protocol::json::canonical::base64_encode(std::span<const std::uint8_t>(digest));
}

bool accepts(const UpgradeAnswer& answer, std::string_view key) {
  if (answer.status != 101 || answer.version != 11) return false;
  const auto connection = answer.header("Connection");
  const auto upgrade = answer.header("Upgrade");
  const auto accept = answer.header("Sec-WebSocket-Accept");
  return connection && names_token(*connection, "upgrade") && upgrade && names_token(*upgrade, "websocket") && accept &&
         *accept == accept_key(key);
}

ClientError refusal(const HandshakeFailure& failure, bool read_api_errors) {
  if (const auto* io = std::get_if<HandshakeIo>(&failure)) {
    return ClientError::transport(io->timed_out ? error::TransportFailure::timeout
                                                : error::TransportFailure::unavailable);
  }
  const auto* answer = std::get_if<UpgradeAnswer>(&failure);
  if (answer == nullptr || answer->status == 101) {
    return ClientError::transport(error::TransportFailure::unavailable);
  }
  if (answer->status >= 300 && answer->status <= 399) return ClientError::protocol_violation();
  if (read_api_errors) {
    if (auto body = api_error(*answer)) return ClientError::api(std::move(*body));
  }
  return ClientError::UpgradeRefused{answer->status, answer->status == 409 || answer->status == 503};
}

}  // namespace velunor::client::live
