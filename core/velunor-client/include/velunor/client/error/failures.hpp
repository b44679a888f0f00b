#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace velunor::client::error {

// The exchange with the server failed below HTTP.
enum class TransportFailure : std::uint8_t {
  // The server could not be reached or the exchange broke off.
  unavailable,
  // A deadline of the client passed first.
  timeout,
};

// The client itself refused or could not do the work.
enum class LocalFailure : std::uint8_t {
  configuration,
  notEnrolled,
  credentials,
  signing,
  deviceKeyLocked,
  deviceKeyUnavailable,
  invalidInput,
  endpointUnavailable,
  invalidState,
  backpressure,
};

// The identity provider failed.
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

// The case name, which is also the text form ("deviceKeyUnavailable").
std::string_view name(TransportFailure failure) noexcept;
std::string_view name(LocalFailure failure) noexcept;
std::string_view name(IdentityFailure failure) noexcept;

std::ostream& operator<<(std::ostream& out, TransportFailure failure);
std::ostream& operator<<(std::ostream& out, LocalFailure failure);
std::ostream& operator<<(std::ostream& out, IdentityFailure failure);

}  // namespace velunor::client::error
