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
    // The content screens' own: a read is under way (or none was made yet),
    // and the last read succeeded.
    checking = 0,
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

  friend bool operator==(const ServiceStatus&, const ServiceStatus&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ServiceStatus& status) {
    return out << "ServiceStatus(" << int{status.value_} << ")";
  }

 private:
  std::uint8_t value_;
};

}  // namespace velunor::features::service
