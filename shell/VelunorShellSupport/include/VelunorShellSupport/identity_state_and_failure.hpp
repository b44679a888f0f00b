#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "VelunorShellSupport/client_names.hpp"

// Whether the user is signed in, and why a sign-in step or a token request
// failed: the two identity vocabularies the shell shares with the core. The
// core's enums have the same cases in the same order, and the boundary
// carries these very types, so their order is fixed.
namespace VelunorShellSupport {

// Whether the user is signed in, as the shell sees it.
enum class IdentityState : std::uint8_t {
  signedIn,
  signedOut,
};

// Why a sign-in step or a token request failed.
enum class IdentityFailure : std::uint8_t {
  signedOut,
  cancelled,
  offline,
  unavailable,
  rateLimited,
  codeIncorrect,
  codeExpired,
  tooManyAttempts,
  emailRejected,
  requiresHostedSignIn,
  inProgress,
  misconfigured,
  storage,
  rejected,
};

template <>
struct CaseNames<IdentityState> {
  static constexpr std::string_view type = "IdentityState";
  static const std::array<std::string_view, 2> names;
};
template <>
struct CaseNames<IdentityFailure> {
  static constexpr std::string_view type = "IdentityFailure";
  static const std::array<std::string_view, 14> names;
};

// "VelunorShellSupport.IdentityFailure.offline": module, type and case, for
// logs and developers.
std::string describe(IdentityFailure value);

}  // namespace VelunorShellSupport
