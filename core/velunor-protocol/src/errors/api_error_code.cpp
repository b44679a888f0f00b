#include "velunor/protocol/errors/api_error_code.hpp"

#include <array>
#include <variant>

namespace velunor::protocol::errors {
namespace {

struct CodeEntry {
  std::string_view name;
  std::uint16_t status;
};

constexpr std::array<CodeEntry, kApiErrorCodeCount> kCodes{{
    {"Unauthenticated", 401},
    {"DeviceProofRejected", 401},
    {"Forbidden", 403},
    {"NotFound", 404},
    {"Conflict", 409},
    {"LimitExceeded", 409},
    {"RequestTooLarge", 413},
    {"ValidationFailed", 422},
    {"UpgradeRequired", 426},
    {"RateLimited", 429},
    {"WebhookRejected", 400},
    {"ServiceUnavailable", 503},
    {"InternalError", 500},
    {"SessionLimitExceeded", 409},
    {"ServerOverloaded", 503},
}};

static_assert(std::variant_size_v<generated::ApiError::Value> == kApiErrorCodeCount);

}  // namespace

ApiErrorCode code(const generated::ApiError& error) noexcept {
  return static_cast<ApiErrorCode>(error.value().index());
}

std::uint16_t status(ApiErrorCode code) noexcept { return kCodes[static_cast<std::size_t>(code)].status; }

std::string_view name(ApiErrorCode code) noexcept { return kCodes[static_cast<std::size_t>(code)].name; }

std::ostream& operator<<(std::ostream& out, ApiErrorCode code) { return out << name(code); }

}  // namespace velunor::protocol::errors
