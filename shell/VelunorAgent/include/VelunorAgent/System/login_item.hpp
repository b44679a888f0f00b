#pragma once

#include <cstdint>
#include <expected>

#include "VelunorPlatform/ServiceManagement/service_management.hpp"

namespace VelunorAgent {

enum class LoginItemStatus : std::uint8_t { off, on, needsApproval, unavailable };

// A registration change the platform refused, with its error's code.
struct LoginItemFailure {
  std::int64_t code = 0;
  friend bool operator==(const LoginItemFailure&, const LoginItemFailure&) = default;
};

// Whether the application opens at login. Main thread.
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual LoginItemStatus status() = 0;
  virtual std::expected<void, LoginItemFailure> enable() = 0;
  virtual std::expected<void, LoginItemFailure> disable() = 0;
  virtual void openLoginItems() = 0;
};

// The application itself as its login item. The registration lives in the
// platform, so the status is read afresh on every call.
class MainAppLoginItem final : public LoginItem {
 public:
  explicit MainAppLoginItem(VelunorPlatform::ServiceManagement& services) noexcept : services_(&services) {}

  LoginItemStatus status() override;
  std::expected<void, LoginItemFailure> enable() override;
  std::expected<void, LoginItemFailure> disable() override;
  void openLoginItems() override;

 private:
  VelunorPlatform::ServiceManagement* services_;
};

}  // namespace VelunorAgent
