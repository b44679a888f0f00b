#include "velunor/service/api/route_table.hpp"

#include <array>

namespace velunor::service::api {
namespace {

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.empty() || path.front() != '/') return out;
  std::size_t start = 1;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

struct Route {
  Operation operation;
  std::string method;
  std::string path;
  std::vector<std::string_view> pattern;
  std::string name;
};

const std::vector<Route>& routes() {
  static const std::vector<Route> table = [] {
    std::vector<Route> out;
    out.reserve(protocol::endpoints::kOperationCount);
    for (std::size_t i = 0; i < protocol::endpoints::kOperationCount; ++i) {
      const auto operation = static_cast<Operation>(i);
      const auto& descriptor = protocol::endpoints::descriptor(operation);
      std::string name;
      if (const auto* id = descriptor.document.get("identifier")) name = id->text().value_or(std::string());
      out.push_back({operation, descriptor.method, descriptor.path, {}, std::move(name)});
    }
    // The pattern views the route's own path, which no longer moves.
    for (auto& route : out) route.pattern = segments(route.path);
    return out;
  }();
  return table;
}

}  // namespace

const std::string* RouteMatch::parameter(std::string_view name) const noexcept {
  for (const auto& [key, value] : parameters) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::optional<RouteMatch> match_route(std::string_view method, std::string_view path) {
  const auto given = segments(path);
  if (given.empty()) return std::nullopt;
  // A literal segment wins over a parameter: "/v1/devices/keyboard-key" is
  // its own route, not a device named "keyboard-key".
  std::optional<RouteMatch> best;
  for (const auto& route : routes()) {
    if (route.method != method || route.pattern.size() != given.size()) continue;
    RouteMatch match{route.operation, {}};
    bool fits = true;
    for (std::size_t i = 0; i < given.size() && fits; ++i) {
      const auto expected = route.pattern[i];
      if (expected.starts_with(':')) {
        fits = !given[i].empty();
        match.parameters.emplace_back(std::string(expected.substr(1)), std::string(given[i]));
      } else {
        fits = expected == given[i];
      }
    }
    if (fits && (!best || match.parameters.size() < best->parameters.size())) best = std::move(match);
  }
  return best;
}

std::string_view operation_name(Operation operation) { return routes()[static_cast<std::size_t>(operation)].name; }

}  // namespace velunor::service::api
