#include "api/device_form.hpp"

#include "velunor/service/api/wire.hpp"

namespace velunor::service::api::device_form {

using protocol::json::JsonValue;

JsonValue json(const store::devices::DeviceRow& device) {
  return JsonValue::ordered({
      {"deviceId", JsonValue::string(device.id)},
      {"name", JsonValue::string(device.name)},
      {"platform", JsonValue::string(device.platform)},
      {"agentVersion", JsonValue::string(device.agent_version)},
      {"status", JsonValue::string(device.revoked_at ? "revoked" : "active")},
      {"lastSeenAt", JsonValue::string(wire::timestamp(device.last_seen_at))},
      {"revokedAt",
       device.revoked_at ? std::optional(JsonValue::string(wire::timestamp(*device.revoked_at))) : std::nullopt},
  });
}

JsonValue list(const std::vector<store::devices::DeviceRow>& devices, bool platform_contract) {
  protocol::json::JsonArray items;
  for (const auto& device : devices) {
    if (platform_contract || device.platform == "macos") items.push_back(json(device));
  }
  return JsonValue::array(std::move(items));
}

}  // namespace velunor::service::api::device_form
