#include "velunor/session/session/ending.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "velunor/protocol/json/scanner.hpp"

namespace velunor::session {
namespace {

namespace generated = protocol::generated;
using audio::uplink::UplinkCancel;
using client::error::ClientError;
using client::error::IdentityFailure;
using client::error::LocalFailure;
using F = DictationFailure;
using L = LiveDisposal;

generated::SessionFailure session_failure(const std::string& json) {
  const auto value = protocol::json::scanner::parse(json);
  return generated::SessionFailure::decode(*value, {}, protocol::runtime::Context{}).value();
}

ClientError session(const std::string& json) { return ClientError::Session{session_failure(json), std::nullopt}; }
ClientError authorization(const std::string& reason) {
  return session(R"({"_tag":"AuthorizationFailed","reason":")" + reason + "\"}");
}
ClientError proof(generated::DeviceProofRejectedReason::Case reason) {
  return ClientError::api(generated::ApiError(generated::DeviceProofRejected(reason, std::nullopt)));
}
ClientError forbidden(generated::ForbiddenReason::Case reason) {
  return ClientError::api(generated::ApiError(generated::Forbidden(reason, std::nullopt)));
}
ClientError upgrade(std::uint16_t status) { return ClientError::UpgradeRefused{status, false}; }
const ClientError unknown_outcome =
    session(R"({"_tag":"OutcomeUnknown","actionId":"22222222-2222-4222-8222-222222222222","reason":"disconnected"})");

Ending failed(F failure, L live = L::Abort, UplinkCancel uplink = UplinkCancel::Disconnected) {
  return {DictationTerminal{std::move(failure)}, live, uplink};
}
F service_session(generated::SessionFailureCode code) {
  return {DictationServiceRefusal{DictationServiceRefusal::Session{code}}};
}
F service_upgrade(std::uint16_t status) { return {DictationServiceRefusal{DictationServiceRefusal::Upgrade{status}}}; }

TEST(AttemptEnding, FailedOpeningsAndTheAccountCheckAfterThem) {
  struct Case {
    ClientError error;
    std::variant<Ending, steps::AccountCheck> expected;
  };
  const std::vector<Case> opening = {
      {upgrade(401), steps::AccountCheck{401}},
      {upgrade(403), steps::AccountCheck{403}},
      {upgrade(422), failed({F::Internal{}})},
      {upgrade(426), failed({F::Internal{}})},
      {upgrade(503), failed({F::Offline{}})},
      {ClientError::Identity{IdentityFailure::signedOut}, failed({F::SignedOut{}})},
      {ClientError::Identity{IdentityFailure::offline}, failed({F::Internal{}})},
      {ClientError::Disconnected{std::nullopt, std::nullopt}, failed({F::Offline{}})},
      {ClientError::transport(client::error::TransportFailure::timeout), failed({F::Offline{}})},
      {ClientError::cancelled(), failed({F::Offline{}})},
      {proof(generated::DeviceProofRejectedReason::unknownDevice), failed({F::Internal{}})},
      {ClientError::protocol_violation(), failed({F::Internal{}})},
      {ClientError::local(LocalFailure::notEnrolled), failed({F::Internal{}})},
      {unknown_outcome, failed({F::Internal{}})},
  };
  for (const auto& c : opening) {
    SCOPED_TRACE(c.error.display());
    EXPECT_EQ(steps::opening_failed(c.error), c.expected);
  }

  struct Read {
    std::uint16_t status;
    std::optional<ClientError> error;
    Ending expected;
  };
  const std::vector<Read> reads = {
      {401, std::nullopt, failed(service_upgrade(401))},
      {403, std::nullopt, failed(service_upgrade(403))},
      {403, ClientError::Identity{IdentityFailure::signedOut}, failed(service_upgrade(403))},
      {401, ClientError::Identity{IdentityFailure::signedOut}, failed({F::SignedOut{}})},
      {401, proof(generated::DeviceProofRejectedReason::deviceRevoked), failed({F::SignedOut{}})},
      {401, forbidden(generated::ForbiddenReason::accountDeletionPending), failed({F::SignedOut{}})},
      {401, proof(generated::DeviceProofRejectedReason::principalMismatch),
       failed({DictationServiceRefusal{DictationServiceRefusal::Api{protocol::errors::code(generated::ApiError(
           generated::DeviceProofRejected(generated::DeviceProofRejectedReason::principalMismatch, std::nullopt)))}}})},
      {401, proof(generated::DeviceProofRejectedReason::nonceReused), failed({F::Offline{}})},
      {401, ClientError::transport(client::error::TransportFailure::unavailable), failed({F::Offline{}})},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.error ? c.error->display() : "checked");
    EXPECT_EQ(steps::account_read(c.status, c.error), c.expected) << c.status;
  }
}

TEST(AttemptEnding, StartFailuresEventStreamsAndServerEvents) {
  EXPECT_EQ(steps::start_failed(ClientError::local(LocalFailure::invalidInput)), failed({F::Internal{}}));
  EXPECT_EQ(steps::start_failed(ClientError::protocol_violation()), failed({F::Offline{}}));

  using Code = generated::SessionFailureCode;
  struct Case {
    ClientError error;
    bool claimed;
    Ending expected;
  };
  const std::vector<Case> cases = {
      {authorization("notPermitted"), false, failed({F::NotPermitted{}}, L::Leave, UplinkCancel::SessionEnded)},
      {authorization("fairUseLimit"), false,
       failed({DictationAccessLimit::fairUse}, L::Leave, UplinkCancel::SessionEnded)},
      {authorization("deviceRevoked"), false,
       failed(service_session(Code::AuthorizationFailed), L::Leave, UplinkCancel::SessionEnded)},
      {session(R"({"_tag":"IncompatibleClient","reason":"agentVersionTooOld"})"), false,
       failed({F::UpdateRequired{}}, L::Leave, UplinkCancel::SessionEnded)},
      {session(R"({"_tag":"DictationTooLong","maxDurationMs":300000})"), false,
       failed({F::TooLong{}}, L::Leave, UplinkCancel::SessionEnded)},
      {session(R"({"_tag":"SessionCancelled","reason":"serverShutdown"})"), false,
       failed({F::Offline{}}, L::Leave, UplinkCancel::SessionEnded)},
      {session(R"({"_tag":"InvalidAudio","reason":"sequenceGap"})"), false,
       failed(service_session(Code::InvalidAudio), L::Leave, UplinkCancel::SessionEnded)},
      {unknown_outcome, true, failed({F::OutcomeUnknown{}}, L::Leave)},
      {unknown_outcome, false, failed({F::Offline{}}, L::Leave)},
      {ClientError::OutcomeUnknown{
           generated::ActionId::make(protocol::runtime::NativeText::from_text("22222222-2222-4222-8222-222222222222"))
               .value()},
       true, failed({F::OutcomeUnknown{}}, L::Leave)},
      {ClientError::protocol_violation(), true, failed({F::Internal{}})},
      {ClientError::Disconnected{1006, std::nullopt}, true, failed({F::Offline{}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.display());
    EXPECT_EQ(steps::events_failed(c.error, c.claimed), c.expected);
  }

  EXPECT_EQ(steps::events_ended(), failed({F::Internal{}}));
  EXPECT_EQ(steps::server_error(), failed({F::Internal{}}, L::Abort, UplinkCancel::SessionEnded));
  EXPECT_EQ(steps::session_completed(generated::SessionOutcome::Stale),
            (Ending{{generated::SessionOutcome::Stale}, L::Leave, UplinkCancel::SessionEnded}));
}

TEST(AttemptEnding, TheEndOfTheAudio) {
  using audio::capture::AudioCaptureFailure;
  using audio::capture::CaptureEndedBy;
  using audio::microphone::MicrophoneInputFailure;
  using audio::uplink::AudioUplinkEnd;
  using audio::uplink::UplinkFailure;
  const MicrophoneInputFailure gone{MicrophoneInputFailure::InputDisconnected{}};
  auto capture = [](AudioCaptureFailure failure) {
    return AudioUplinkEnd{AudioUplinkEnd::Failed{UplinkFailure{UplinkFailure::Capture{std::move(failure)}}}};
  };
  struct Case {
    const char* name;
    AudioUplinkEnd end;
    bool key_held;
    steps::UplinkOutcome expected;
  };
  const std::vector<Case> cases = {
      {"released", {AudioUplinkEnd::Finished{CaptureEndedBy::Release}}, false, {}},
      {"duration limit while held", {AudioUplinkEnd::Finished{CaptureEndedBy::DurationLimit}}, true, {{}, true, false}},
      {"duration limit after release", {AudioUplinkEnd::Finished{CaptureEndedBy::DurationLimit}}, false, {}},
      {"cancelled",
       {AudioUplinkEnd::Cancelled{UplinkCancel::User}},
       true,
       {failed({F::Internal{}}, L::Abort, UplinkCancel::CaptureCancelled)}},
      {"unsent audio",
       {AudioUplinkEnd::Failed{UplinkFailure{UplinkFailure::UnsentAudio{
           session_failure(R"({"_tag":"PayloadTooLarge","limit":"message","maxBytes":65536})"), true}}}},
       true,
       {failed({F::Offline{}})}},
      {"input lost",
       capture({AudioCaptureFailure::Input{gone}}),
       true,
       {failed({DictationMicrophoneFailure{DictationMicrophoneFailure::Input{gone}}}, L::Cancel, UplinkCancel::User)}},
      {"unsupported format",
       capture({AudioCaptureFailure::UnsupportedFormat{}}),
       true,
       {failed({DictationMicrophoneFailure{DictationMicrophoneFailure::UnsupportedFormat{}}}, L::Cancel,
               UplinkCancel::User)}},
      {"overflow", capture({AudioCaptureFailure::Overflow{}}), true, {failed({F::Offline{}}), false, true}},
      {"transport",
       {AudioUplinkEnd::Failed{UplinkFailure{UplinkFailure::Transport{}}}},
       true,
       {failed({F::Offline{}})}},
      {"gap", {AudioUplinkEnd::Failed{UplinkFailure{UplinkFailure::InternalGap{}}}}, true, {failed({F::Internal{}})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(steps::uplink_ended(c.end, c.key_held), c.expected);
  }
}

TEST(AttemptEnding, AccountProblemByReasonWhateverCarriesIt) {
  struct Case {
    ClientError error;
    AccountProblem expected;
  };
  const std::vector<Case> cases = {
      {ClientError::local(LocalFailure::notEnrolled), 4},
      {ClientError::local(LocalFailure::signing), 0},
      {ClientError::Identity{IdentityFailure::signedOut}, 1},
      {ClientError::Identity{IdentityFailure::offline}, 0},
      {proof(generated::DeviceProofRejectedReason::deviceRevoked), 1},
      {proof(generated::DeviceProofRejectedReason::unknownDevice), 2},
      {proof(generated::DeviceProofRejectedReason::principalMismatch), 2},
      {proof(generated::DeviceProofRejectedReason::signatureInvalid), 0},
      {forbidden(generated::ForbiddenReason::accountDeletionPending), 3},
      {forbidden(generated::ForbiddenReason::notPermitted), 0},
      {authorization("deviceRevoked"), 1},
      {authorization("accountDeletionPending"), 3},
      {authorization("notPermitted"), 0},
      {upgrade(401), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.display());
    EXPECT_EQ(account_problem(c.error), c.expected);
  }
}

}  // namespace
}  // namespace velunor::session
