#include "velunor/features/service/service_status.hpp"
#include "velunor/protocol/cases.hpp"

#include <variant>

namespace velunor::features::service {

namespace {

namespace generated = protocol::generated;
using client::error::ClientError;
using client::error::IdentityFailure;
using client::error::LocalFailure;

using velunor::protocol::Cases;

ServiceStatus of_proof(generated::DeviceProofRejectedReason reason) noexcept {
  switch (reason.value()) {
    case generated::DeviceProofRejectedReason::deviceRevoked:
      return ServiceStatus::signInRequired;
    case generated::DeviceProofRejectedReason::missingProof:
    case generated::DeviceProofRejectedReason::malformedProof:
    case generated::DeviceProofRejectedReason::timestampOutOfWindow:
    case generated::DeviceProofRejectedReason::nonceReused:
    case generated::DeviceProofRejectedReason::signatureInvalid:
    case generated::DeviceProofRejectedReason::unknownDevice:
    case generated::DeviceProofRejectedReason::principalMismatch:
    case generated::DeviceProofRejectedReason::unknownKeyboardKey:
    case generated::DeviceProofRejectedReason::keyboardKeyRevoked:
      return ServiceStatus::failed;
  }
  return ServiceStatus::failed;
}

ServiceStatus of_forbidden(generated::ForbiddenReason reason) noexcept {
  switch (reason.value()) {
    case generated::ForbiddenReason::accountDeletionPending:
      return ServiceStatus::accountDeletionPending;
    case generated::ForbiddenReason::notPermitted:
    case generated::ForbiddenReason::reverificationRequired:
    case generated::ForbiddenReason::keyboardDictationOff:
      return ServiceStatus::failed;
  }
  return ServiceStatus::failed;
}

ServiceStatus of_upgrade(generated::UpgradeRequiredReason reason) noexcept {
  switch (reason.value()) {
    case generated::UpgradeRequiredReason::unsupportedProtocolVersion:
    case generated::UpgradeRequiredReason::agentVersionTooOld:
      return ServiceStatus::updateRequired;
    // The live channel was asked over plain HTTP: a fault of the client,
    // which no update mends.
    case generated::UpgradeRequiredReason::notWebSocket:
      return ServiceStatus::failed;
  }
  return ServiceStatus::failed;
}

ServiceStatus of_api(const generated::ApiError& body) noexcept {
  constexpr auto unreachable = [](const auto&) { return ServiceStatus(ServiceStatus::unreachable); };
  constexpr auto failed = [](const auto&) { return ServiceStatus(ServiceStatus::failed); };
  return std::visit(Cases{
                        [](const generated::Unauthenticated&) { return ServiceStatus(ServiceStatus::signInRequired); },
                        [](const generated::DeviceProofRejected& c) { return of_proof(c.reason()); },
                        [](const generated::Forbidden& c) { return of_forbidden(c.reason()); },
                        [](const generated::UpgradeRequired& c) { return of_upgrade(c.reason()); },
                        [=](const generated::RateLimited& c) { return unreachable(c); },
                        [=](const generated::ServiceUnavailable& c) { return unreachable(c); },
                        [=](const generated::SessionLimitExceeded& c) { return unreachable(c); },
                        [=](const generated::ServerOverloaded& c) { return unreachable(c); },
                        [=](const generated::NotFound& c) { return failed(c); },
                        [=](const generated::Conflict& c) { return failed(c); },
                        [=](const generated::LimitExceeded& c) { return failed(c); },
                        [=](const generated::RequestTooLarge& c) { return failed(c); },
                        [=](const generated::ValidationFailed& c) { return failed(c); },
                        [=](const generated::WebhookRejected& c) { return failed(c); },
                        [=](const generated::InternalError& c) { return failed(c); },
                    },
                    body.value());
}

ServiceStatus of_local(LocalFailure failure) noexcept {
  switch (failure) {
    case LocalFailure::configuration:
      return ServiceStatus::unsupportedBuild;
    case LocalFailure::endpointUnavailable:
      return ServiceStatus::unsupportedBuild;
    case LocalFailure::deviceKeyLocked:
      return ServiceStatus::deviceKeyLocked;
    case LocalFailure::deviceKeyUnavailable:
      return ServiceStatus::deviceKeyUnavailable;
    case LocalFailure::notEnrolled:
    case LocalFailure::credentials:
    case LocalFailure::signing:
    case LocalFailure::invalidInput:
    case LocalFailure::invalidState:
    case LocalFailure::backpressure:
      return ServiceStatus::failed;
  }
  return ServiceStatus::failed;
}

ServiceStatus of_identity(IdentityFailure failure) noexcept {
  switch (failure) {
    case IdentityFailure::signedOut:
      return ServiceStatus::signInRequired;
    case IdentityFailure::offline:
    case IdentityFailure::unavailable:
      return ServiceStatus::unreachable;
    case IdentityFailure::misconfigured:
      return ServiceStatus::unsupportedBuild;
    case IdentityFailure::cancelled:
    case IdentityFailure::rateLimited:
    case IdentityFailure::codeIncorrect:
    case IdentityFailure::codeExpired:
    case IdentityFailure::tooManyAttempts:
    case IdentityFailure::emailRejected:
    case IdentityFailure::requiresHostedSignIn:
    case IdentityFailure::inProgress:
    case IdentityFailure::storage:
    case IdentityFailure::rejected:
      return ServiceStatus::failed;
  }
  return ServiceStatus::failed;
}

}  // namespace

ServiceStatus ServiceStatus::of(const ClientError& error) noexcept {
  constexpr auto failed = [](const auto&) { return ServiceStatus(ServiceStatus::failed); };
  return std::visit(Cases{
                        [](const ClientError::Api& c) { return of_api(c.body); },
                        [](const ClientError::Transport&) { return ServiceStatus(ServiceStatus::unreachable); },
                        [](const ClientError::Local& c) { return of_local(c.failure); },
                        [](const ClientError::Identity& c) { return of_identity(c.failure); },
                        [=](const ClientError::UpgradeRefused& c) { return failed(c); },
                        [=](const ClientError::Incompatible& c) { return failed(c); },
                        [=](const ClientError::Session& c) { return failed(c); },
                        [=](const ClientError::Disconnected& c) { return failed(c); },
                        [=](const ClientError::OutcomeUnknown& c) { return failed(c); },
                        [=](const ClientError::Indeterminate& c) { return failed(c); },
                        [=](const ClientError::Cancelled& c) { return failed(c); },
                        [=](const ClientError::ProtocolViolation& c) { return failed(c); },
                    },
                    error.value());
}

}  // namespace velunor::features::service
