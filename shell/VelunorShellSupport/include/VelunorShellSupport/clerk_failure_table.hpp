#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "VelunorShellSupport/cancellation_error.hpp"
#include "VelunorShellSupport/identity_values.hpp"

namespace VelunorShellSupport {

// What the authentication backend's failure facts mean to the core and the
// screens.
struct ClerkFailureTable {
  // The service's error codes with the failure each one means.
  static const std::array<std::pair<std::string_view, IdentityFailure>, 18> apiCodes;
  // The URL loading errors that mean the machine is offline.
  static constexpr std::array<std::int64_t, 4> offlineURLErrors{-1009, -1005, -1018, -1020};
  static constexpr std::int64_t cancelledURLError = -999;

  // The failure the facts mean; a cancelled task is the caller's to see
  // first.
  static IdentityFailure failure(const ClerkFailureFacts& facts) noexcept;
  // A cancellation when the task was cancelled, else failure(facts).
  static std::variant<IdentityFailure, CancellationError> error(const ClerkFailureFacts& facts) noexcept;
};

}  // namespace VelunorShellSupport
