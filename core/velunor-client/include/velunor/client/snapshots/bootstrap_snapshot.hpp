#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/generated/account_overview.hpp"
#include "velunor/protocol/generated/bootstrap.hpp"
#include "velunor/protocol/generated/devices.hpp"
#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/generated/preferences.hpp"

namespace velunor::client::snapshots {

// A bootstrap answer in the form the server gave it: the legacy form first,
// the platform-contract form second.
using BootstrapAnswer =
    std::variant<protocol::generated::BootstrapResponse, protocol::generated::PlatformBootstrapResponse>;

// A bootstrap answer of either contract in one form: the preferences as
// stored, the devices and the account overview in their platform form, and
// two marks its readers add. A plain value: a copy copies the whole answer,
// a move moves a handful of words.
class BootstrapSnapshot {
 public:
  // The legacy answer with its preferences, devices and overview converted;
  // a part that does not convert is ProtocolViolation.
  static std::expected<BootstrapSnapshot, error::ClientError> from_legacy(
      protocol::generated::BootstrapResponse answer);
  // The platform answer with its preferences converted (ProtocolViolation
  // when they do not); devices and overview are copied.
  static std::expected<BootstrapSnapshot, error::ClientError> from_platform(
      protocol::generated::PlatformBootstrapResponse answer);

  BootstrapSnapshot(const BootstrapSnapshot& other);
  BootstrapSnapshot& operator=(const BootstrapSnapshot& other);
  BootstrapSnapshot(BootstrapSnapshot&&) noexcept = default;
  BootstrapSnapshot& operator=(BootstrapSnapshot&&) noexcept = default;
  ~BootstrapSnapshot() = default;

  // A copy whose preferences and devices are not managed through the
  // platform contract (the server did not serve it for this answer).
  BootstrapSnapshot as_management_read_only() const;
  // A copy naming the device through which the answer was read and verified.
  BootstrapSnapshot with_verified_reading_device(protocol::generated::DeviceId device_id) const;

  const BootstrapAnswer& answer() const noexcept { return *answer_; }
  // The legacy or the platform answer; null when the answer has the other form.
  const protocol::generated::BootstrapResponse* legacy_answer() const noexcept {
    return std::get_if<protocol::generated::BootstrapResponse>(answer_.get());
  }
  const protocol::generated::PlatformBootstrapResponse* platform_answer() const noexcept {
    return std::get_if<protocol::generated::PlatformBootstrapResponse>(answer_.get());
  }
  const protocol::generated::Preferences& preferences() const noexcept { return preferences_; }
  const std::vector<protocol::generated::PlatformDevice>& devices() const noexcept { return devices_; }
  const std::optional<protocol::generated::DeviceId>& reading_device() const noexcept { return reading_device_; }
  const std::optional<protocol::generated::PlatformAccountOverview>& account_overview() const noexcept {
    return account_overview_;
  }
  bool management_read_only() const noexcept { return management_read_only_; }

  friend bool operator==(const BootstrapSnapshot& a, const BootstrapSnapshot& b);

 private:
  BootstrapSnapshot(BootstrapAnswer answer, protocol::generated::Preferences preferences,
                    std::vector<protocol::generated::PlatformDevice> devices,
                    std::optional<protocol::generated::PlatformAccountOverview> account_overview);

  std::unique_ptr<BootstrapAnswer> answer_;
  protocol::generated::Preferences preferences_;
  std::vector<protocol::generated::PlatformDevice> devices_;
  std::optional<protocol::generated::DeviceId> reading_device_;
  std::optional<protocol::generated::PlatformAccountOverview> account_overview_;
  bool management_read_only_ = false;
};

}  // namespace velunor::client::snapshots
