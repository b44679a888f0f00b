#include "velunor/client/config/device_key_address.hpp"

#include "velunor/client/config/bundle_identifier.hpp"

namespace velunor::client::config {

std::optional<DeviceKeyAddress> DeviceKeyAddress::make(std::string_view bundle_identifier, std::string_view origin) {
  if (!is_storable_bundle_identifier(bundle_identifier)) return std::nullopt;
  return DeviceKeyAddress{std::string(bundle_identifier) + ".device-key.v1",
                          std::to_string(origin.size()) + ":" + std::string(origin)};
}

}  // namespace velunor::client::config
