#include "velunor/protocol/proof/target.hpp"

#include <algorithm>

#include "velunor/protocol/proof/percent.hpp"

namespace velunor::protocol::proof {

std::expected<void, ProofError> CanonicalQuery::add(std::string_view name, std::string_view value) {
  if (name.empty()) return std::unexpected(ProofError::EmptyQueryName);
  std::string encoded = percent::encode(name);
  const bool repeated = std::ranges::any_of(pairs_, [&](const auto& pair) { return pair.first == encoded; });
  if (repeated) return std::unexpected(ProofError::RepeatedQueryName);
  pairs_.emplace_back(std::move(encoded), percent::encode(value));
  return {};
}

std::string CanonicalQuery::text() const {
  std::vector<const std::pair<std::string, std::string>*> sorted;
  sorted.reserve(pairs_.size());
  for (const auto& pair : pairs_) sorted.push_back(&pair);
  // Encoded names are ASCII, so comparing chars compares bytes.
  std::ranges::sort(sorted, [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string out;
  for (const auto* pair : sorted) {
    if (!out.empty()) out.push_back('&');
    out += pair->first;
    out.push_back('=');
    out += pair->second;
  }
  return out;
}

std::expected<RequestTarget, ProofError> RequestTarget::from_parts(std::span<const std::string_view> segments,
                                                                   std::span<const QueryPair> query) {
  std::string path;
  for (const std::string_view segment : segments) {
    if (segment.empty()) return std::unexpected(ProofError::EmptySegment);
    if (segment == "." || segment == "..") return std::unexpected(ProofError::DotSegment);
    path.push_back('/');
    path += percent::encode(segment);
  }
  if (path.empty()) path = "/";
  CanonicalQuery canonical;
  for (const auto& [name, value] : query) {
    if (auto added = canonical.add(name, value); !added) return std::unexpected(added.error());
  }
  return RequestTarget(std::move(path), canonical.text());
}

std::string RequestTarget::text() const { return query_.empty() ? path_ : path_ + "?" + query_; }

}  // namespace velunor::protocol::proof
