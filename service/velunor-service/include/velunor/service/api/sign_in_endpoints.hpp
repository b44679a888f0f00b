#pragma once

#include <cstddef>

#include "velunor/service/api/services.hpp"
#include "velunor/service/http/message.hpp"

// The service's own sign-in endpoints, which the desktop's authentication
// backend calls; they are not part of the control API. Bodies are JSON
// objects with exactly the members named:
//   POST /auth/email-code {"email"} -> 200 {"attemptId", "expiresAt"}
//   POST /auth/verify {"attemptId", "code"} -> 200 {"userId", "accessToken", "refreshToken", "expiresAt"}
//   POST /auth/token {"refreshToken"} -> 200 (the same as verify)
//   POST /auth/sign-out, with the bearer token -> 204
// Refusals use the control API's error bodies: ValidationFailed for a body
// out of form, Unauthenticated for a wrong or expired code or token,
// RateLimited once five wrong codes have ended the attempt; Forbidden
// (notPermitted) for a code asked for or tried from another local account
// than the service's own, or from another computer.
namespace velunor::service::api::sign_in_endpoints {

inline constexpr std::size_t kBodyLimit = 4096;

http::HttpAnswer answer(Services& services, const http::HttpRequest& request);

}  // namespace velunor::service::api::sign_in_endpoints
