#include "VelunorShellSupport/clerk_failure_table.hpp"

#include <algorithm>

namespace VelunorShellSupport {

const std::array<std::pair<std::string_view, IdentityFailure>, 18> ClerkFailureTable::apiCodes{{
    {"form_code_incorrect", IdentityFailure::codeIncorrect},
    {"verification_expired", IdentityFailure::codeExpired},
    {"verification_failed", IdentityFailure::tooManyAttempts},
    {"user_locked", IdentityFailure::tooManyAttempts},
    {"too_many_requests", IdentityFailure::rateLimited},
    {"form_identifier_not_found", IdentityFailure::emailRejected},
    {"form_identifier_exists", IdentityFailure::emailRejected},
    {"form_param_format_invalid", IdentityFailure::emailRejected},
    {"form_param_value_invalid", IdentityFailure::emailRejected},
    {"form_param_nil", IdentityFailure::emailRejected},
    {"not_allowed_access", IdentityFailure::emailRejected},
    {"sign_up_restricted_waitlist", IdentityFailure::emailRejected},
    {"sign_up_mode_restricted", IdentityFailure::emailRejected},
    {"strategy_for_user_invalid", IdentityFailure::requiresHostedSignIn},
    {"captcha_invalid", IdentityFailure::requiresHostedSignIn},
    {"captcha_missing_token", IdentityFailure::requiresHostedSignIn},
    {"authentication_invalid", IdentityFailure::signedOut},
    {"signed_out", IdentityFailure::signedOut},
}};

IdentityFailure ClerkFailureTable::failure(const ClerkFailureFacts& facts) noexcept {
  if (facts.webAuthenticationCancelled) return IdentityFailure::cancelled;
  if (facts.sessionPending) return IdentityFailure::requiresHostedSignIn;
  if (facts.attemptMissing) return IdentityFailure::codeExpired;
  if (facts.apiCode) {
    // The service's own code says more than the transport's.
    const auto row =
        std::ranges::find(apiCodes, std::string_view{*facts.apiCode}, &decltype(apiCodes)::value_type::first);
    return row == apiCodes.end() ? IdentityFailure::rejected : row->second;
  }
  if (facts.urlErrorCode) {
    if (*facts.urlErrorCode == cancelledURLError) return IdentityFailure::cancelled;
    if (std::ranges::find(offlineURLErrors, *facts.urlErrorCode) != offlineURLErrors.end()) {
      return IdentityFailure::offline;
    }
    return IdentityFailure::unavailable;
  }
  return IdentityFailure::rejected;
}

std::variant<IdentityFailure, CancellationError> ClerkFailureTable::error(const ClerkFailureFacts& facts) noexcept {
  if (facts.taskCancelled) return CancellationError{};
  return failure(facts);
}

}  // namespace VelunorShellSupport
