#include "velunor/client/config/api_origin.hpp"

#include "velunor/client/url/whatwg_url.hpp"

namespace velunor::client::config {

namespace {

constexpr std::size_t kMaxOriginBytes = 2048;
constexpr std::string_view kHttps = "https://";

std::unexpected<error::ClientError> refused() {
  return std::unexpected(error::ClientError::local(error::LocalFailure::configuration));
}

}  // namespace

std::expected<ApiOrigin, error::ClientError> ApiOrigin::https(std::string_view text) {
  if (text.size() > kMaxOriginBytes) return refused();
  const auto parsed = url::parse(text);
  if (!parsed || parsed->host.empty()) return refused();
  std::string expected(kHttps);
  expected += parsed->host;
  // The parser drops a default port, so ":443" never comes back and fails the
  // byte comparison below.
  if (parsed->port) expected += ":" + std::to_string(*parsed->port);
  const bool canonical = parsed->scheme == "https" && !parsed->host.starts_with('[') && parsed->username.empty() &&
                         parsed->password.empty() && !parsed->query && !parsed->fragment && text == expected;
  if (!canonical) return refused();
  return ApiOrigin(std::string(text), "wss://" + std::string(text.substr(kHttps.size())));
}

bool ApiOrigin::names_this_computer() const noexcept {
  constexpr std::string_view hosts[] = {"127.0.0.1", "localhost"};
  const std::string_view origin(http_origin_);
  if (!origin.starts_with(kHttps)) return false;
  const auto authority = origin.substr(kHttps.size());
  const auto host = authority.substr(0, authority.find(':'));
  for (const auto known : hosts) {
    if (host == known) return true;
  }
  return false;
}

}  // namespace velunor::client::config
