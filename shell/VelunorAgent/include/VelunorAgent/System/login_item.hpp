#pragma once

#include <cstdint>
#include <expected>

#include "VelunorPlatform/Autostart/autostart.hpp"

namespace VelunorAgent {

enum class LoginItemStatus : std::uint8_t { off, on, needsApproval, unavailable };

// A change of the login item the platform refused, with its error's code
// (the errno of the file call that failed).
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

// The application itself as its login item: its entry among the programs
// the session starts at login. The entry lives with the session, so the
// status is read afresh on every call. Nobody approves an entry and the
// folder is always there to write to, so the status is on or off.
class AutostartLoginItem final : public LoginItem {
 public:
  explicit AutostartLoginItem(VelunorPlatform::Autostart& autostart) noexcept : autostart_(&autostart) {}

  LoginItemStatus status() override;
  std::expected<void, LoginItemFailure> enable() override;
  std::expected<void, LoginItemFailure> disable() override;
  void openLoginItems() override;

 private:
  VelunorPlatform::Autostart* autostart_;
};

}  // namespace VelunorAgent
