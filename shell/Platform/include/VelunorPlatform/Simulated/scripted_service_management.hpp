#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "VelunorPlatform/ServiceManagement/service_management.hpp"

namespace VelunorPlatform::Simulated {

// The main application's login item as the platform keeps it: a status
// that registration and its removal change, and failures a test sets.
class ScriptedServiceManagement final : public ServiceManagement {
 public:
  std::int64_t mainAppStatus() override { return status_; }
  std::expected<void, std::int64_t> registerMainApp() override;
  std::expected<void, std::int64_t> unregisterMainApp() override;
  void openSystemSettingsLoginItems() override { ++settingsOpened_; }

  // Any value, also one outside the known statuses.
  void setStatus(std::int64_t status) { status_ = status; }
  // The status a successful registration leaves.
  void registrationLeaves(std::int64_t status) { registered_ = status; }
  // The calls fail with that code from now on; nothing lets them succeed.
  void failRegistration(std::optional<std::int64_t> code) { registerFailure_ = code; }
  void failUnregistration(std::optional<std::int64_t> code) { unregisterFailure_ = code; }
  std::size_t settingsOpened() const noexcept { return settingsOpened_; }

 private:
  std::int64_t status_ = AppServiceStatus::notRegistered;
  std::int64_t registered_ = AppServiceStatus::enabled;
  std::optional<std::int64_t> registerFailure_;
  std::optional<std::int64_t> unregisterFailure_;
  std::size_t settingsOpened_ = 0;
};

}  // namespace VelunorPlatform::Simulated
