#include "velunor/client/error/failures.hpp"

#include <array>
#include <cstddef>

namespace velunor::client::error {

namespace {

constexpr std::array<std::string_view, 2> kTransportNames{"unavailable", "timeout"};

constexpr std::array<std::string_view, 10> kLocalNames{
    "configuration",        "notEnrolled",  "credentials",         "signing",      "deviceKeyLocked",
    "deviceKeyUnavailable", "invalidInput", "endpointUnavailable", "invalidState", "backpressure",
};

constexpr std::array<std::string_view, 14> kIdentityNames{
    "signedOut",     "cancelled",     "offline",         "unavailable",   "rateLimited",
    "codeIncorrect", "codeExpired",   "tooManyAttempts", "emailRejected", "requiresHostedSignIn",
    "inProgress",    "misconfigured", "storage",         "rejected",
};

}  // namespace

std::string_view name(TransportFailure failure) noexcept { return kTransportNames[static_cast<std::size_t>(failure)]; }

std::string_view name(LocalFailure failure) noexcept { return kLocalNames[static_cast<std::size_t>(failure)]; }

std::string_view name(IdentityFailure failure) noexcept { return kIdentityNames[static_cast<std::size_t>(failure)]; }

std::ostream& operator<<(std::ostream& out, TransportFailure failure) { return out << name(failure); }
std::ostream& operator<<(std::ostream& out, LocalFailure failure) { return out << name(failure); }
std::ostream& operator<<(std::ostream& out, IdentityFailure failure) { return out << name(failure); }

}  // namespace velunor::client::error
