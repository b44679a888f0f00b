#include "velunor/client/snapshots/bootstrap_snapshot.hpp"

#include <utility>

#include "velunor/protocol/account/selected.hpp"
#include "velunor/protocol/views/preferences.hpp"

namespace velunor::client::snapshots {

namespace generated = protocol::generated;
using error::ClientError;

BootstrapSnapshot::BootstrapSnapshot(BootstrapAnswer answer, generated::Preferences preferences,
                                     std::vector<generated::PlatformDevice> devices,
                                     std::optional<generated::PlatformAccountOverview> account_overview)
    : answer_(std::make_unique<BootstrapAnswer>(std::move(answer))),
      preferences_(std::move(preferences)),
      devices_(std::move(devices)),
      account_overview_(std::move(account_overview)) {}

BootstrapSnapshot::BootstrapSnapshot(const BootstrapSnapshot& other)
    : answer_(std::make_unique<BootstrapAnswer>(*other.answer_)),
      preferences_(other.preferences_),
      devices_(other.devices_),
      reading_device_(other.reading_device_),
      account_overview_(other.account_overview_),
      management_read_only_(other.management_read_only_) {}

BootstrapSnapshot& BootstrapSnapshot::operator=(const BootstrapSnapshot& other) {
  if (this != &other) *this = BootstrapSnapshot(other);
  return *this;
}

std::expected<BootstrapSnapshot, ClientError> BootstrapSnapshot::from_legacy(generated::BootstrapResponse answer) {
  auto preferences = protocol::views::preferences::stored(answer.preferences());
  if (!preferences) return std::unexpected(ClientError::protocol_violation());
  std::vector<generated::PlatformDevice> devices;
  devices.reserve(answer.devices().size());
  for (const auto& device : answer.devices()) {
    auto converted = protocol::account::selected(device);
    if (!converted) return std::unexpected(ClientError::protocol_violation());
    devices.push_back(std::move(*converted));
  }
  std::optional<generated::PlatformAccountOverview> overview;
  if (answer.account_overview()) {
    auto converted = protocol::account::selected(*answer.account_overview());
    if (!converted) return std::unexpected(ClientError::protocol_violation());
    overview = std::move(*converted);
  }
  return BootstrapSnapshot(std::move(answer), std::move(*preferences), std::move(devices), std::move(overview));
}

std::expected<BootstrapSnapshot, ClientError> BootstrapSnapshot::from_platform(
    generated::PlatformBootstrapResponse answer) {
  auto preferences = protocol::views::preferences::stored(answer.preferences());
  if (!preferences) return std::unexpected(ClientError::protocol_violation());
  auto devices = answer.devices();
  auto overview = answer.account_overview();
  return BootstrapSnapshot(std::move(answer), std::move(*preferences), std::move(devices), std::move(overview));
}

BootstrapSnapshot BootstrapSnapshot::as_management_read_only() const {
  BootstrapSnapshot copy(*this);
  copy.management_read_only_ = true;
  return copy;
}

BootstrapSnapshot BootstrapSnapshot::with_verified_reading_device(generated::DeviceId device_id) const {
  BootstrapSnapshot copy(*this);
  copy.reading_device_ = std::move(device_id);
  return copy;
}

bool operator==(const BootstrapSnapshot& a, const BootstrapSnapshot& b) {
  return *a.answer_ == *b.answer_ && a.preferences_ == b.preferences_ && a.devices_ == b.devices_ &&
         a.reading_device_ == b.reading_device_ && a.account_overview_ == b.account_overview_ &&
         a.management_read_only_ == b.management_read_only_;
}

}  // namespace velunor::client::snapshots
