#include "http/failures.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/url/whatwg_url.hpp"

namespace velunor::client::http::default_http_transport {

std::expected<std::string, ClientError> exact_url(std::string_view origin, std::string_view path,
                                                  std::string_view query) {
  std::string text;
  text.reserve(origin.size() + path.size() + 1 + query.size());
  text.append(origin).append(path);
  if (!query.empty()) text.append("?").append(query);
  const auto parsed = url::parse(text);
  if (!parsed || parsed->serialize() != text || parsed->path != path ||
      parsed->query.value_or(std::string()) != query) {
    return std::unexpected(failures::configuration());
  }
  return text;
}

std::expected<std::string, ClientError> exact_url(std::string_view origin,
                                                  const protocol::proof::RequestTarget& target) {
  return exact_url(origin, target.path(), target.query());
}

}  // namespace velunor::client::http::default_http_transport
