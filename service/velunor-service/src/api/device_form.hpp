#pragma once

#include <vector>

#include "velunor/protocol/json/value.hpp"
#include "velunor/service/store/devices.hpp"

namespace velunor::service::api::device_form {

// A device as the wire's Device and PlatformDevice records write it.
protocol::json::JsonValue json(const store::devices::DeviceRow& device);

// The devices a legacy answer can name (that contract knows "macos" only),
// or every device for the platform contract.
protocol::json::JsonValue list(const std::vector<store::devices::DeviceRow>& devices, bool platform_contract);

}  // namespace velunor::service::api::device_form
