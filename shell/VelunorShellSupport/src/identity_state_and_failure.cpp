#include "VelunorShellSupport/identity_state_and_failure.hpp"

namespace VelunorShellSupport {

const std::array<std::string_view, 2> CaseNames<IdentityState>::names{"signedIn", "signedOut"};

const std::array<std::string_view, 14> CaseNames<IdentityFailure>::names{
    "signedOut",     "cancelled",     "offline",         "unavailable",   "rateLimited",
    "codeIncorrect", "codeExpired",   "tooManyAttempts", "emailRejected", "requiresHostedSignIn",
    "inProgress",    "misconfigured", "storage",         "rejected",
};

std::string describe(IdentityFailure value) {
  return "VelunorShellSupport.IdentityFailure." + std::string(ClientNames::name(value));
}

}  // namespace VelunorShellSupport
