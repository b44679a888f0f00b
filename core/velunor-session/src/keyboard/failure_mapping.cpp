#include "velunor/session/keyboard/failure_mapping.hpp"

#include <variant>

#include "velunor/protocol/errors/api_error_code.hpp"
#include "velunor/protocol/live/failure_code.hpp"

namespace velunor::session::keyboard {

namespace pg = protocol::generated;
using client::error::ClientError;
using client::error::LocalFailure;
using Event = KeyboardDictationEvent;
using Failure = KeyboardFailure;
using Refusal = KeyboardRefusal;

namespace {

// Keyboard dictation switched off for the account: ask again in an hour.
constexpr std::uint32_t kRemoteOffRetryS = 3600;

Event mapped_failure(Failure failure) { return Event{Event::failed{failure}}; }
Event refused_key() { return Event{Event::refused{Refusal{Refusal::noKey{}}}}; }
Event switched_off() { return Event{Event::refused{Refusal{Refusal::remoteOff{kRemoteOffRetryS}}}}; }

Event of_api(const pg::ApiError& body) {
  using Code = protocol::errors::ApiErrorCode;
  switch (protocol::errors::code(body)) {
    case Code::Unauthenticated:
      return refused_key();
    case Code::DeviceProofRejected:
      if (const auto* proof = std::get_if<pg::DeviceProofRejected>(&body.value())) {
        switch (proof->reason().value()) {
          case pg::DeviceProofRejectedReason::unknownDevice:
          case pg::DeviceProofRejectedReason::principalMismatch:
          case pg::DeviceProofRejectedReason::deviceRevoked:
          case pg::DeviceProofRejectedReason::unknownKeyboardKey:
          case pg::DeviceProofRejectedReason::keyboardKeyRevoked:
            return refused_key();
          default:
            break;
        }
      }
      return mapped_failure(Failure::server);
    case Code::Forbidden:
      if (const auto* forbidden = std::get_if<pg::Forbidden>(&body.value())) {
        if (forbidden->reason().value() == pg::ForbiddenReason::accountDeletionPending) return refused_key();
        if (forbidden->reason().value() == pg::ForbiddenReason::keyboardDictationOff) return switched_off();
      }
      return mapped_failure(Failure::server);
    case Code::SessionLimitExceeded:
      return mapped_failure(Failure::busy);
    default:
      return mapped_failure(Failure::server);
  }
}

Event of_upgrade(std::uint16_t status) {
  switch (status) {
    case 401:
      return refused_key();
    case 403:
      return switched_off();
    case 409:
      return mapped_failure(Failure::busy);
    default:
      return mapped_failure(Failure::server);
  }
}

Event of_session(const pg::SessionFailure& failure) {
  using Code = pg::SessionFailureCode;
  switch (protocol::live::failure_code(failure).value()) {
    case Code::AuthenticationFailed:
      return refused_key();
    case Code::AuthorizationFailed:
      if (const auto* refused = std::get_if<pg::AuthorizationFailed>(&failure.value())) {
        const auto reason = refused->reason().value();
        if (reason == pg::AuthorizationFailedReason::deviceRevoked ||
            reason == pg::AuthorizationFailedReason::accountDeletionPending) {
          return refused_key();
        }
      }
      return mapped_failure(Failure::server);
    case Code::SessionLimitExceeded:
      return mapped_failure(Failure::busy);
    case Code::SessionCancelled:
      return mapped_failure(Failure::offline);
    default:
      return mapped_failure(Failure::server);
  }
}

}  // namespace

std::optional<Event> of_failure(const ClientError& error) {
  if (const auto* api = error.as<ClientError::Api>()) return of_api(api->body);
  if (const auto* refused = error.as<ClientError::UpgradeRefused>()) return of_upgrade(refused->status);
  if (const auto* session = error.as<ClientError::Session>()) return of_session(session->failure);
  if (error.is<ClientError::Disconnected>() || error.is<ClientError::OutcomeUnknown>() ||
      error.is<ClientError::Transport>()) {
    return mapped_failure(Failure::offline);
  }
  if (const auto* local = error.as<ClientError::Local>()) {
    return local->failure == LocalFailure::signing ? refused_key() : mapped_failure(Failure::server);
  }
  if (error.is<ClientError::Cancelled>()) return std::nullopt;
  return mapped_failure(Failure::server);
}

}  // namespace velunor::session::keyboard
