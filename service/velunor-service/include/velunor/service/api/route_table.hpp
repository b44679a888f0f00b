#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/protocol/endpoints/catalogue.hpp"

namespace velunor::service::api {

using protocol::endpoints::Operation;

// A request matched to an operation of the endpoint catalogue, with the
// values of the path's ":name" segments.
struct RouteMatch {
  Operation operation;
  std::vector<std::pair<std::string, std::string>> parameters;

  const std::string* parameter(std::string_view name) const noexcept;
};

// The operation whose method and path template the request has; the
// catalogue's own descriptors are the only source of routes.
std::optional<RouteMatch> match_route(std::string_view method, std::string_view path);

// The operation's identifier in the catalogue ("enrollDevice").
std::string_view operation_name(Operation operation);

}  // namespace velunor::service::api
