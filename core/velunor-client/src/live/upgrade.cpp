#include "velunor/client/live/upgrade.hpp"

#include <array>
#include <cstdint>

#include "live/configuration_failure.hpp"
#include "net/header_syntax.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/ports/os_random.hpp"
#include "velunor/client/url/whatwg_url.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::client::live {
namespace {

// Sixteen random bytes in base64, as the WebSocket opening handshake asks.
std::expected<std::string, error::ClientError> fresh_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (!ports::OsRandom{}.fill(bytes)) return std::unexpected(configuration_failure());
  return protocol::json::canonical::base64_encode(std::span<const std::uint8_t>(bytes));
}

}  // namespace

std::string_view UpgradeRequest::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (net::iequals(field, name)) return value.view();
  }
  return {};
}

protocol::Secret UpgradeRequest::serialize() const {
  constexpr std::string_view version = " HTTP/1.1\r\n";
  // Sized once, so that no regrowth leaves a copy of the headers behind.
  std::size_t size = method.size() + 1 + target.size() + version.size() + 2;
  for (const auto& [name, value] : headers) size += name.size() + 2 + value.size() + 2;
  std::string out;
  out.reserve(size);
  out.append(method).append(" ").append(target).append(version);
  for (const auto& [name, value] : headers) out.append(name).append(": ").append(value.view()).append("\r\n");
  out.append("\r\n");
  return protocol::Secret::taking(out);
}

std::expected<Upgrade, error::ClientError> Upgrade::of(const SignedRequest& request) {
  if (request.method != "GET" || !request.body.empty()) return std::unexpected(configuration_failure());
  if (request.proof_kind != SignedProofKind::deviceProof && request.proof_kind != SignedProofKind::keyboardProof) {
    return std::unexpected(configuration_failure());
  }
  auto text = http::default_http_transport::exact_url(request.live_origin, request.path, request.query);
  if (!text) return std::unexpected(std::move(text.error()));

  const std::string_view origin = request.live_origin;
  const auto separator = origin.find("://");
  if (separator == std::string_view::npos) return std::unexpected(configuration_failure());
  const std::string_view scheme = origin.substr(0, separator);
  if (scheme != "ws" && scheme != "wss") return std::unexpected(configuration_failure());
  const std::string_view host_header = origin.substr(separator + 3);

  const auto url = url::parse(*text);
  if (!url || url->host.empty()) return std::unexpected(configuration_failure());
  // User information would travel in the Host header.
  if (!url->username.empty() || !url->password.empty()) return std::unexpected(configuration_failure());
  const bool secure = scheme == "wss";
  // The bearer token and the device proof never travel unencrypted, except
  // toward the loopback address where tests serve.
  if (!secure && url->host != "127.0.0.1") return std::unexpected(configuration_failure());

  // What is requested is exactly what was signed.
  std::string target = url->path.empty() ? std::string("/") : url->path;
  if (url->query) target.append("?").append(*url->query);
  std::string signed_target = request.path;
  if (!request.query.empty()) signed_target.append("?").append(request.query);
  if (target != signed_target) return std::unexpected(configuration_failure());

  auto key = fresh_key();
  if (!key) return std::unexpected(std::move(key.error()));

  Upgrade upgrade;
  upgrade.url = std::move(*text);
  upgrade.secure = secure;
  upgrade.host = url->host;
  upgrade.port = url->port.value_or(url->default_port());
  upgrade.request.method = "GET";
  upgrade.request.target = std::move(target);
  auto& headers = upgrade.request.headers;
  headers.emplace_back("Host", protocol::Secret(host_header));
  headers.emplace_back("Connection", protocol::Secret("Upgrade"));
  headers.emplace_back("Upgrade", protocol::Secret("websocket"));
  headers.emplace_back("Sec-WebSocket-Version", protocol::Secret("13"));
  headers.emplace_back("Sec-WebSocket-Key", protocol::Secret(*key));
  headers.emplace_back("Accept", protocol::Secret("application/json"));
  for (const auto& [name, value] : request.headers) headers.emplace_back(name, value);
  for (const auto& [name, value] : headers) {
    if (!net::is_token(name) || !net::is_field_value(value.view())) return std::unexpected(configuration_failure());
  }
  return upgrade;
}

namespace {

// A URL or target with its query hidden: a query can carry what the user
// typed.
std::string without_query(std::string_view text) {
  const auto mark = text.find('?');
  if (mark == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, mark)) + "?[REDACTED]";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Upgrade& upgrade) {
  return out << "Upgrade { url: \"" << without_query(upgrade.url)
             << "\", secure: " << (upgrade.secure ? "true" : "false") << ", host: \"" << upgrade.host
             << "\", port: " << upgrade.port << ", request: " << upgrade.request.method << " "
             << without_query(upgrade.request.target) << " headers: [REDACTED] }";
}

}  // namespace velunor::client::live
