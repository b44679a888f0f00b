#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/protocol/proof/error.hpp"

namespace velunor::protocol::proof {

// Query pairs, percent-encoded as added; names are unique after encoding.
class CanonicalQuery {
 public:
  // EmptyQueryName for an empty name, RepeatedQueryName when the encoded name
  // was added before. An empty value is allowed.
  std::expected<void, ProofError> add(std::string_view name, std::string_view value);
  // "name=value" pairs sorted by encoded name (bytewise, a prefix first),
  // joined by "&"; empty without pairs.
  std::string text() const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// The canonical path and query of one request: what the device signs and
// what the request line carries.
class RequestTarget {
 public:
  using QueryPair = std::pair<std::string_view, std::string_view>;

  // "/" and the percent-encoded segments joined by "/" ("/" without
  // segments), and the canonical query of the pairs. EmptySegment and
  // DotSegment ("." or "..") refuse a segment; the query refusals are those
  // of CanonicalQuery::add.
  static std::expected<RequestTarget, ProofError> from_parts(std::span<const std::string_view> segments,
                                                             std::span<const QueryPair> query = {});

  const std::string& path() const noexcept { return path_; }
  const std::string& query() const noexcept { return query_; }
  // The path, then "?" and the query when there is one.
  std::string text() const;

 private:
  RequestTarget(std::string path, std::string query) : path_(std::move(path)), query_(std::move(query)) {}
  std::string path_;
  std::string query_;
};

}  // namespace velunor::protocol::proof
