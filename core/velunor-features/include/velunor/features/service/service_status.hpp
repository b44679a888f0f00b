#pragma once

#include <cstdint>
#include <ostream>

#include "velunor/client/error/client_error.hpp"

namespace velunor::features::service {

// The user-level condition of a failed server call, one byte. `of` only
// answers 2 to 9; the content screens use 0 and 1 for states of their own,
// which carry no sentence.
class ServiceStatus {
 public:
  enum Value : std::uint8_t {
    // Nothing was read yet, or a read is under way.
    checking = 0,
    // The last read succeeded.
    ready = 1,
    unreachable = 2,
    signInRequired = 3,
    updateRequired = 4,
    failed = 5,
    unsupportedBuild = 6,
    deviceKeyLocked = 7,
    deviceKeyUnavailable = 8,
    accountDeletionPending = 9,
  };

  constexpr explicit ServiceStatus(std::uint8_t value) noexcept : value_(value) {}
  constexpr ServiceStatus(Value value) noexcept : value_(value) {}

  // Every case of the error is classified explicitly, so a case added to any
  // of the error's families fails to compile here until it is.
  static ServiceStatus of(const client::error::ClientError& error) noexcept;

  constexpr std::uint8_t value() const noexcept { return value_; }

  // Whether a screen that meets this condition drops everything it holds:
  // signed out, update required, unsupported build, device key unavailable
  // and account deletion pending. The others leave what is shown in place.
  constexpr bool drops_held() const noexcept {
    return value_ == signInRequired || value_ == updateRequired || value_ == unsupportedBuild ||
           value_ == deviceKeyUnavailable || value_ == accountDeletionPending;
  }

  friend bool operator==(const ServiceStatus&, const ServiceStatus&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ServiceStatus& status) {
    return out << "ServiceStatus(" << int{status.value_} << ")";
  }

 private:
  std::uint8_t value_;
};

}  // namespace velunor::features::service
