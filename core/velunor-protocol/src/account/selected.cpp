#include "velunor/protocol/account/selected.hpp"

#include <utility>
#include <vector>

namespace velunor::protocol::account {

using generated::Platform;
using generated::PlatformAccountOverview;
using generated::PlatformAccountOverviewRow;
using generated::PlatformDevice;

std::expected<PlatformDevice, runtime::DecodeError> selected(const generated::Device& device) {
  return PlatformDevice::make(device.device_id(), device.name(), Platform::macos, device.agent_version(),
                              device.status(), device.last_seen_at(), device.revoked_at());
}

std::expected<PlatformAccountOverview, runtime::DecodeError> selected(const generated::AccountOverview& overview) {
  std::vector<PlatformAccountOverviewRow> rows;
  rows.reserve(overview.devices().size());
  for (const auto& row : overview.devices()) {
    auto device = selected(row.device());
    if (!device) return std::unexpected(std::move(device.error()));
    auto converted = PlatformAccountOverviewRow::make(std::move(*device), row.is_current(), row.actions());
    if (!converted) return std::unexpected(std::move(converted.error()));
    rows.push_back(std::move(*converted));
  }
  return PlatformAccountOverview::make(overview.current_device_id(), std::move(rows), overview.actions());
}

}  // namespace velunor::protocol::account
