#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace velunor::client::config {

// The two attributes naming the one secure-store item that holds the device
// key record.
struct DeviceKeyAddress {
  std::string service;
  std::string account;

  // Service: the bundle identifier + ".device-key.v1"; account: the origin's
  // byte length, ":", the origin as given. None when the bundle identifier
  // is not storable (is_storable_bundle_identifier); the origin is not checked.
  static std::optional<DeviceKeyAddress> make(std::string_view bundle_identifier, std::string_view origin);

  friend bool operator==(const DeviceKeyAddress&, const DeviceKeyAddress&) = default;
  friend std::ostream& operator<<(std::ostream& out, const DeviceKeyAddress& address) {
    return out << "DeviceKeyAddress { service: \"" << address.service << "\", account: \"" << address.account << "\" }";
  }
};

}  // namespace velunor::client::config
