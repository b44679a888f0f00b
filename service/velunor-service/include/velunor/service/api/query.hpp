#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velunor::service::api {

// The pairs of a request's query, percent-decoded, in the order sent.
class QueryPairs {
 public:
  // Null for a query that is not "name=value" pairs joined by "&", with a
  // name given twice or a broken percent escape.
  static std::optional<QueryPairs> parse(std::string_view query);

  const std::string* get(std::string_view name) const noexcept;
  bool empty() const noexcept { return pairs_.empty(); }
  // The first name that is not one of `known`; null when every one is.
  const std::string* unknown(std::initializer_list<std::string_view> known) const noexcept;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace velunor::service::api
