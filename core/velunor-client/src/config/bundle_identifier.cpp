#include "velunor/client/config/bundle_identifier.hpp"

#include <algorithm>
#include <cstddef>

namespace velunor::client::config {

namespace {

constexpr std::size_t kMaxBundleIdentifierBytes = 255;

bool is_bundle_byte(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

bool is_storable_bundle_identifier(std::string_view bundle_identifier) noexcept {
  return !bundle_identifier.empty() && bundle_identifier.size() <= kMaxBundleIdentifierBytes &&
         bundle_identifier.front() != '.' && std::ranges::all_of(bundle_identifier, is_bundle_byte);
}

}  // namespace velunor::client::config
