// The plain-http origin of a local test server. It lives in the testing
// library so that no product library can reach a plain-http server.
#include <string>

#include "velunor/client/config/api_origin.hpp"

namespace velunor::client::config {

std::expected<ApiOrigin, error::ClientError> ApiOrigin::loopback(std::uint16_t port) {
  if (port == 0) return std::unexpected(error::ClientError::local(error::LocalFailure::configuration));
  const std::string authority = "127.0.0.1:" + std::to_string(port);
  return ApiOrigin("http://" + authority, "ws://" + authority);
}

}  // namespace velunor::client::config
