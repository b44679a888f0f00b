#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "velunor/protocol/generated/api_error.hpp"

namespace velunor::protocol::errors {

// The fifteen error codes, in the order of the ApiError members.
enum class ApiErrorCode : std::uint8_t {
  Unauthenticated,
  DeviceProofRejected,
  Forbidden,
  NotFound,
  Conflict,
  LimitExceeded,
  RequestTooLarge,
  ValidationFailed,
  UpgradeRequired,
  RateLimited,
  WebhookRejected,
  ServiceUnavailable,
  InternalError,
  SessionLimitExceeded,
  ServerOverloaded,
};

inline constexpr std::size_t kApiErrorCodeCount = 15;

// The code of the body an error holds.
ApiErrorCode code(const generated::ApiError& error) noexcept;

// The one HTTP status that a body of the code comes with. Several codes share
// a status, so a status does not name a code.
std::uint16_t status(ApiErrorCode code) noexcept;

// The member's name, as its tag spells it ("ValidationFailed").
std::string_view name(ApiErrorCode code) noexcept;

std::ostream& operator<<(std::ostream& out, ApiErrorCode code);

}  // namespace velunor::protocol::errors
