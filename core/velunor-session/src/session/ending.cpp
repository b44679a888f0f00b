#include "velunor/session/session/ending.hpp"

#include <array>
#include <string_view>

#include "velunor/protocol/live/failure_code.hpp"

namespace velunor::session {

namespace wire = protocol::generated;
using client::error::ClientError;

namespace {

Ending failed(DictationFailure failure, LiveDisposal live = LiveDisposal::Abort,
              audio::uplink::UplinkCancel uplink = audio::uplink::UplinkCancel::Disconnected) {
  return Ending{DictationTerminal{std::move(failure)}, live, uplink};
}

DictationFailure service_upgrade(std::uint16_t status) {
  return {DictationServiceRefusal{DictationServiceRefusal::Upgrade{status}}};
}

template <class Reason, class Body>
std::optional<Reason> api_reason(const ClientError& error) {
  const auto* api = error.as<ClientError::Api>();
  if (api == nullptr) return std::nullopt;
  const auto* body = std::get_if<Body>(&api->body.value());
  if (body == nullptr) return std::nullopt;
  return body->reason();
}

std::optional<wire::DeviceProofRejectedReason> proof_reason(const ClientError& error) {
  return api_reason<wire::DeviceProofRejectedReason, wire::DeviceProofRejected>(error);
}

std::optional<wire::ForbiddenReason> forbidden_reason(const ClientError& error) {
  return api_reason<wire::ForbiddenReason, wire::Forbidden>(error);
}

std::optional<wire::AuthorizationFailedReason> authorization_reason(const wire::SessionFailure& failure) {
  if (const auto* refused = std::get_if<wire::AuthorizationFailed>(&failure.value())) return refused->reason();
  return std::nullopt;
}

bool is_identity(const ClientError& error, client::error::IdentityFailure failure) {
  const auto* identity = error.as<ClientError::Identity>();
  return identity != nullptr && identity->failure == failure;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, LiveDisposal live) {
  static constexpr std::array<std::string_view, 3> names = {"Cancel", "Abort", "Leave"};
  return out << names.at(static_cast<std::size_t>(live));
}

std::ostream& operator<<(std::ostream& out, const Ending& ending) {
  return out << "Ending { terminal: " << ending.terminal << ", live: " << ending.live
             << ", uplink: " << static_cast<int>(ending.uplink) << " }";
}

AccountProblem account_problem(const ClientError& error) noexcept {
  if (const auto* local = error.as<ClientError::Local>()) {
    return local->failure == client::error::LocalFailure::notEnrolled ? 4 : 0;
  }
  if (is_identity(error, client::error::IdentityFailure::signedOut)) return 1;
  if (const auto proof = proof_reason(error)) {
    switch (proof->value()) {
      case wire::DeviceProofRejectedReason::deviceRevoked:
        return 1;
      case wire::DeviceProofRejectedReason::unknownDevice:
      case wire::DeviceProofRejectedReason::principalMismatch:
        return 2;
      default:
        return 0;
    }
  }
  if (const auto forbidden = forbidden_reason(error)) {
    return forbidden->value() == wire::ForbiddenReason::accountDeletionPending ? 3 : 0;
  }
  if (const auto* session = error.as<ClientError::Session>()) {
    if (const auto reason = authorization_reason(session->failure)) {
      switch (reason->value()) {
        case wire::AuthorizationFailedReason::deviceRevoked:
          return 1;
        case wire::AuthorizationFailedReason::accountDeletionPending:
          return 3;
        default:
          return 0;
      }
    }
  }
  return 0;
}

namespace events {

DictationFailure mapped(wire::SessionFailureCode code, std::optional<wire::AuthorizationFailedReason> reason) {
  using Code = wire::SessionFailureCode;
  switch (code.value()) {
    case Code::IncompatibleClient:
      return {DictationFailure::UpdateRequired{}};
    case Code::DictationTooLong:
      return {DictationFailure::TooLong{}};
    case Code::SessionCancelled:
      return {DictationFailure::Offline{}};
    case Code::AuthorizationFailed:
      if (reason && reason->value() == wire::AuthorizationFailedReason::notPermitted) {
        return {DictationFailure::NotPermitted{}};
      }
      if (reason && reason->value() == wire::AuthorizationFailedReason::fairUseLimit) {
        return {DictationAccessLimit::fairUse};
      }
      break;
    default:
      break;
  }
  return {DictationServiceRefusal{DictationServiceRefusal::Session{code}}};
}

DictationFailure mapped(const wire::SessionFailure& failure) {
  return mapped(protocol::live::failure_code(failure), authorization_reason(failure));
}

}  // namespace events

namespace steps {

std::variant<Ending, AccountCheck> opening_failed(const ClientError& error) {
  if (const auto* refused = error.as<ClientError::UpgradeRefused>()) {
    if (refused->status == 401 || refused->status == 403) return AccountCheck{refused->status};
    if (refused->status == 422 || refused->status == 426) return failed({DictationFailure::Internal{}});
    return failed({DictationFailure::Offline{}});
  }
  if (error.is<ClientError::Incompatible>()) return failed({DictationFailure::UpdateRequired{}});
  if (error.is<ClientError::Identity>()) {
    return is_identity(error, client::error::IdentityFailure::signedOut) ? failed({DictationFailure::SignedOut{}})
                                                                         : failed({DictationFailure::Internal{}});
  }
  if (error.is<ClientError::Disconnected>() || error.is<ClientError::Transport>() ||
      error.is<ClientError::Cancelled>()) {
    return failed({DictationFailure::Offline{}});
  }
  return failed({DictationFailure::Internal{}});
}

Ending account_read(std::uint16_t status, const std::optional<ClientError>& error) {
  if (status != 401) return failed(service_upgrade(status));
  if (!error) return failed(service_upgrade(status));
  if (is_identity(*error, client::error::IdentityFailure::signedOut)) return failed({DictationFailure::SignedOut{}});
  if (const auto proof = proof_reason(*error)) {
    switch (proof->value()) {
      case wire::DeviceProofRejectedReason::deviceRevoked:
        return failed({DictationFailure::SignedOut{}});
      case wire::DeviceProofRejectedReason::unknownDevice:
      case wire::DeviceProofRejectedReason::principalMismatch:
        return failed({DictationServiceRefusal{
            DictationServiceRefusal::Api{protocol::errors::code(error->as<ClientError::Api>()->body)}}});
      default:
        break;
    }
  }
  if (const auto forbidden = forbidden_reason(*error)) {
    if (forbidden->value() == wire::ForbiddenReason::accountDeletionPending) {
      return failed({DictationFailure::SignedOut{}});
    }
  }
  return failed({DictationFailure::Offline{}});
}

Ending start_failed(const ClientError& error) {
  const auto* local = error.as<ClientError::Local>();
  if (local != nullptr && local->failure == client::error::LocalFailure::invalidInput) {
    return failed({DictationFailure::Internal{}});
  }
  return failed({DictationFailure::Offline{}});
}

Ending events_failed(const ClientError& error, bool lease_claimed) {
  const auto* session = error.as<ClientError::Session>();
  const bool unknown_outcome = error.is<ClientError::OutcomeUnknown>() ||
                               (session != nullptr && protocol::live::failure_code(session->failure) ==
                                                          wire::SessionFailureCode::OutcomeUnknown);
  if (unknown_outcome) {
    return failed(lease_claimed ? DictationFailure{DictationFailure::OutcomeUnknown{}}
                                : DictationFailure{DictationFailure::Offline{}},
                  LiveDisposal::Leave, audio::uplink::UplinkCancel::Disconnected);
  }
  if (session != nullptr) {
    return failed(events::mapped(session->failure), LiveDisposal::Leave, audio::uplink::UplinkCancel::SessionEnded);
  }
  if (error.is<ClientError::ProtocolViolation>()) return failed({DictationFailure::Internal{}});
  return failed({DictationFailure::Offline{}});
}

Ending events_ended() { return failed({DictationFailure::Internal{}}); }

Ending session_completed(wire::SessionOutcome outcome) {
  return Ending{DictationTerminal{outcome}, LiveDisposal::Leave, audio::uplink::UplinkCancel::SessionEnded};
}

Ending server_error() {
  return failed({DictationFailure::Internal{}}, LiveDisposal::Abort, audio::uplink::UplinkCancel::SessionEnded);
}

UplinkOutcome uplink_ended(const audio::uplink::AudioUplinkEnd& end, bool key_held) {
  if (const auto* finished = std::get_if<audio::uplink::AudioUplinkEnd::Finished>(&end.value)) {
    return UplinkOutcome{std::nullopt, finished->ended_by == audio::capture::CaptureEndedBy::DurationLimit && key_held,
                         false};
  }
  if (std::holds_alternative<audio::uplink::AudioUplinkEnd::Cancelled>(end.value)) {
    return UplinkOutcome{
        failed({DictationFailure::Internal{}}, LiveDisposal::Abort, audio::uplink::UplinkCancel::CaptureCancelled),
        false, false};
  }
  const auto& failure = std::get<audio::uplink::AudioUplinkEnd::Failed>(end.value).failure;
  if (const auto* capture = std::get_if<audio::uplink::UplinkFailure::Capture>(&failure.value)) {
    const auto& cause = capture->failure.value;
    if (const auto* input = std::get_if<audio::capture::AudioCaptureFailure::Input>(&cause)) {
      return UplinkOutcome{failed({DictationMicrophoneFailure{DictationMicrophoneFailure::Input{input->failure}}},
                                  LiveDisposal::Cancel, audio::uplink::UplinkCancel::User),
                           false, false};
    }
    if (std::holds_alternative<audio::capture::AudioCaptureFailure::UnsupportedFormat>(cause)) {
      return UplinkOutcome{failed({DictationMicrophoneFailure{DictationMicrophoneFailure::UnsupportedFormat{}}},
                                  LiveDisposal::Cancel, audio::uplink::UplinkCancel::User),
                           false, false};
    }
    return UplinkOutcome{failed({DictationFailure::Offline{}}), false, true};
  }
  if (std::holds_alternative<audio::uplink::UplinkFailure::InternalGap>(failure.value)) {
    return UplinkOutcome{failed({DictationFailure::Internal{}}), false, false};
  }
  return UplinkOutcome{failed({DictationFailure::Offline{}}), false, false};
}

}  // namespace steps

}  // namespace velunor::session
