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
// RateLimited once five wrong codes have ended the attempt (with the time
// left until its code would have expired); Forbidden
// (notPermitted) for a code asked for or tried from another local account
// than the service's own, or from another computer.
namespace velunor::service::api::sign_in_endpoints {

inline constexpr std::size_t kBodyLimit = 4096;

// From a request's head, before its body is read: a code asked for or
// tried by anybody but the owner is refused at once, and the owner's own
// programs' bodies (a refresh token among them) are read as a known
// client's, never waiting for room behind strangers' bodies.
http::Admission admit(const http::HttpRequest& head);

http::HttpAnswer answer(Services& services, const http::HttpRequest& request);

}  // namespace velunor::service::api::sign_in_endpoints
