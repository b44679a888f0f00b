#pragma once

#include <cstdint>
#include <expected>

namespace VelunorPlatform {

// The statuses of an application service's registration.
namespace AppServiceStatus {
inline constexpr std::int64_t notRegistered = 0;
inline constexpr std::int64_t enabled = 1;
inline constexpr std::int64_t requiresApproval = 2;
inline constexpr std::int64_t notFound = 3;
}  // namespace AppServiceStatus

// The service-management calls on the main application's own login item.
// Main thread.
class ServiceManagement {
 public:
  virtual ~ServiceManagement() = default;

  virtual std::int64_t mainAppStatus() = 0;
  // Registration and its removal; a failure answers the error's code.
  virtual std::expected<void, std::int64_t> registerMainApp() = 0;
  virtual std::expected<void, std::int64_t> unregisterMainApp() = 0;
  // Opens the Login Items pane of System Settings.
  virtual void openSystemSettingsLoginItems() = 0;
};

}  // namespace VelunorPlatform
