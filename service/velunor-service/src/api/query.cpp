#include "velunor/service/api/query.hpp"

#include <algorithm>

namespace velunor::service::api {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<QueryPairs> QueryPairs::parse(std::string_view query) {
  QueryPairs out;
  if (query.empty()) return out;
  std::size_t start = 0;
  while (start <= query.size()) {
    const auto end = std::min(query.find('&', start), query.size());
    const auto pair = query.substr(start, end - start);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    auto name = decoded(pair.substr(0, equals));
    auto value = decoded(pair.substr(equals + 1));
    if (!name || !value || out.get(*name) != nullptr) return std::nullopt;
    out.pairs_.emplace_back(std::move(*name), std::move(*value));
    start = end + 1;
  }
  return out;
}

const std::string* QueryPairs::get(std::string_view name) const noexcept {
  for (const auto& [key, value] : pairs_) {
    if (key == name) return &value;
  }
  return nullptr;
}

const std::string* QueryPairs::unknown(std::initializer_list<std::string_view> known) const noexcept {
  for (const auto& [key, value] : pairs_) {
    if (std::ranges::find(known, std::string_view(key)) == known.end()) return &key;
  }
  return nullptr;
}

}  // namespace velunor::service::api
