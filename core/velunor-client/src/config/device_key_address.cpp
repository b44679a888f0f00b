#include "velunor/client/config/device_key_address.hpp"

#include <algorithm>

namespace velunor::client::config {

namespace {

constexpr std::size_t kMaxBundleIdentifierBytes = 255;

bool is_bundle_byte(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

std::optional<DeviceKeyAddress> DeviceKeyAddress::make(std::string_view bundle_identifier, std::string_view origin) {
  if (bundle_identifier.empty() || bundle_identifier.size() > kMaxBundleIdentifierBytes ||
      bundle_identifier.front() == '.' || !std::ranges::all_of(bundle_identifier, is_bundle_byte)) {
    return std::nullopt;
  }
  return DeviceKeyAddress{std::string(bundle_identifier) + ".device-key.v1",
                          std::to_string(origin.size()) + ":" + std::string(origin)};
}

}  // namespace velunor::client::config
