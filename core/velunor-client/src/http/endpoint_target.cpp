#include "velunor/client/http/endpoint_target.hpp"

#include <algorithm>
#include <ranges>
#include <vector>

#include "http/failures.hpp"

namespace velunor::client::http::endpoint_target {

std::expected<protocol::proof::RequestTarget, ClientError> request_target(
    const protocol::endpoints::EndpointDescriptor& descriptor,
    std::span<const protocol::proof::RequestTarget::QueryPair> query, std::span<const PathParameter> parameters) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    for (std::size_t j = i + 1; j < parameters.size(); ++j) {
      if (parameters[i].first == parameters[j].first) return std::unexpected(failures::invalid_input());
    }
  }
  std::vector<bool> used(parameters.size(), false);
  std::vector<std::string_view> segments;
  for (auto piece : std::string_view(descriptor.path) | std::views::split('/')) {
    const std::string_view segment(piece.begin(), piece.end());
    if (segment.empty()) continue;
    if (!segment.starts_with(':')) {
      segments.push_back(segment);
      continue;
    }
    const auto name = segment.substr(1);
    const auto found = std::ranges::find(parameters, name, &PathParameter::first);
    if (found == parameters.end()) return std::unexpected(failures::invalid_input());
    const auto index = static_cast<std::size_t>(found - parameters.begin());
    if (used[index]) return std::unexpected(failures::invalid_input());
    used[index] = true;
    segments.push_back(found->second);
  }
  if (!std::ranges::all_of(used, std::identity())) return std::unexpected(failures::invalid_input());
  auto target = protocol::proof::RequestTarget::from_parts(segments, query);
  if (!target) return std::unexpected(failures::invalid_input());
  return std::move(*target);
}

}  // namespace velunor::client::http::endpoint_target
