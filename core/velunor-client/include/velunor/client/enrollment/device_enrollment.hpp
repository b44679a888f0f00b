#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <utility>

#include "velunor/client/caching_control/platform_control.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/protocol/generated/devices.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::enrollment {

// The enrolment flow: enrols this device's key, decides when to start over
// with a fresh key, and checks that the server still lists the device. It
// holds no lock; concurrent enrolments of one device are not coordinated.
// A call keeps using the flow it was started on, which must outlive it.
class DeviceEnrollment {
 public:
  using DeviceResult = std::expected<protocol::generated::PlatformDevice, error::ClientError>;
  // An enrolled device and the bootstrap read right after its enrolment;
  // no bootstrap when that read failed without undoing the enrolment.
  struct Approval {
    protocol::generated::PlatformDevice device;
    std::optional<snapshots::BootstrapSnapshot> bootstrap;
  };
  using ApprovalResult = std::expected<Approval, error::ClientError>;

  DeviceEnrollment(control::ControlClient control, std::optional<caching_control::PlatformControlClient> platform,
                   credentials::DeviceCredentials credentials)
      : control_(std::move(control)), platform_(std::move(platform)), credentials_(std::move(credentials)) {}

  // Enrols; when the server does not know the key, or holds it enrolled
  // already, destroys the credentials and enrols once more with a new key.
  boost::asio::awaitable<DeviceResult> ensure_enrolled(protocol::runtime::NativeText name,
                                                       std::optional<protocol::runtime::NativeText> os_version) const;
  // Enrols (starting over with a new key when `retry_with_new_key`); a
  // failure is shown to the credentials before it is returned.
  boost::asio::awaitable<DeviceResult> approve(protocol::runtime::NativeText name,
                                               std::optional<protocol::runtime::NativeText> os_version,
                                               bool retry_with_new_key) const;
  // Approves, then refreshes the account's bootstrap; only a refresh failure
  // showing that the sign-in or the device is gone replaces the device.
  boost::asio::awaitable<ApprovalResult> approve_and_refresh(protocol::runtime::NativeText name,
                                                             std::optional<protocol::runtime::NativeText> os_version,
                                                             bool retry_with_new_key) const;
  // This device as the server lists it; none when it is not enrolled (or no
  // longer known to the server, whose credentials are then destroyed).
  boost::asio::awaitable<std::expected<std::optional<protocol::generated::PlatformDevice>, error::ClientError>>
  checking(bool refresh) const;

 private:
  control::ControlClient control_;
  std::optional<caching_control::PlatformControlClient> platform_;
  credentials::DeviceCredentials credentials_;
};

}  // namespace velunor::client::enrollment
