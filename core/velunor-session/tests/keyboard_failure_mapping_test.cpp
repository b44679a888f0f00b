#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velunor/protocol/json/scanner.hpp"
#include "velunor/session/keyboard/failure_mapping.hpp"

namespace velunor::session::keyboard {
namespace {

namespace pg = protocol::generated;
using client::error::ClientError;
using client::error::LocalFailure;
using Event = KeyboardDictationEvent;
using Failure = KeyboardFailure;
using Refusal = KeyboardRefusal;

ClientError api(pg::ApiError body) { return ClientError::api(std::move(body)); }
ClientError api_json(const std::string& json) {
  const auto value = protocol::json::scanner::parse(json);
  return api(pg::ApiError::decode(*value, {}, protocol::runtime::Context{}).value());
}
ClientError proof(pg::DeviceProofRejectedReason::Case reason) {
  return api(pg::ApiError(pg::DeviceProofRejected(reason, std::nullopt)));
}
ClientError forbidden(pg::ForbiddenReason::Case reason) {
  return api(pg::ApiError(pg::Forbidden(reason, std::nullopt)));
}
ClientError session(const std::string& json) {
  const auto value = protocol::json::scanner::parse(json);
  return ClientError::Session{pg::SessionFailure::decode(*value, {}, protocol::runtime::Context{}).value(),
                              std::nullopt};
}
ClientError authorization(const std::string& reason) {
  return session(R"({"_tag":"AuthorizationFailed","reason":")" + reason + "\"}");
}
ClientError upgrade(std::uint16_t status) { return ClientError::UpgradeRefused{status, false}; }

const Event no_key{Event::refused{Refusal{Refusal::noKey{}}}};
const Event remote_off{Event::refused{Refusal{Refusal::remoteOff{3600}}}};
Event failed(Failure failure) { return Event{Event::failed{failure}}; }

TEST(KeyboardFailureMapping, TheFirstMatchingRowDecides) {
  struct Case {
    const char* name;
    ClientError error;
    std::optional<Event> event;
  };
  using Proof = pg::DeviceProofRejectedReason;
  using Forbidden = pg::ForbiddenReason;
  const std::vector<Case> cases = {
      {"unauthenticated",
       api(pg::ApiError(pg::Unauthenticated(pg::UnauthenticatedReason::expiredCredentials, std::nullopt))), no_key},
      {"proof: unknown device", proof(Proof::unknownDevice), no_key},
      {"proof: principal mismatch", proof(Proof::principalMismatch), no_key},
      {"proof: device revoked", proof(Proof::deviceRevoked), no_key},
      {"proof: unknown keyboard key", proof(Proof::unknownKeyboardKey), no_key},
      {"proof: keyboard key revoked", proof(Proof::keyboardKeyRevoked), no_key},
      {"proof: bad signature is no key problem", proof(Proof::signatureInvalid), failed(Failure::server)},
      {"proof: reused nonce is no key problem", proof(Proof::nonceReused), failed(Failure::server)},
      {"forbidden: deletion pending", forbidden(Forbidden::accountDeletionPending), no_key},
      {"forbidden: keyboard dictation off", forbidden(Forbidden::keyboardDictationOff), remote_off},
      {"forbidden: not permitted", forbidden(Forbidden::notPermitted), failed(Failure::server)},
      {"forbidden: reverification", forbidden(Forbidden::reverificationRequired), failed(Failure::server)},
      {"api: session limit", api_json(R"({"_tag":"SessionLimitExceeded","scope":"device","max":1})"),
       failed(Failure::busy)},
      {"api: any other", api_json(R"({"_tag":"InternalError"})"), failed(Failure::server)},
      {"upgrade 401", upgrade(401), no_key},
      {"upgrade 403", upgrade(403), remote_off},
      {"upgrade 409", upgrade(409), failed(Failure::busy)},
      {"upgrade 429", upgrade(429), failed(Failure::server)},
      {"session: authentication", session(R"({"_tag":"AuthenticationFailed","reason":"invalidCredentials"})"), no_key},
      {"session: authorization, device revoked", authorization("deviceRevoked"), no_key},
      {"session: authorization, deletion pending", authorization("accountDeletionPending"), no_key},
      {"session: authorization, not permitted", authorization("notPermitted"), failed(Failure::server)},
      {"session: session limit", session(R"({"_tag":"SessionLimitExceeded","scope":"user","max":1})"),
       failed(Failure::busy)},
      {"session: cancelled", session(R"({"_tag":"SessionCancelled","reason":"serverShutdown"})"),
       failed(Failure::offline)},
      {"session: any other", session(R"({"_tag":"DictationTooLong","maxDurationMs":300000})"), failed(Failure::server)},
      {"disconnected", ClientError::Disconnected{}, failed(Failure::offline)},
      {"outcome unknown",
       ClientError::OutcomeUnknown{
           pg::ActionId::make(protocol::runtime::NativeText::from_text("22222222-2222-4222-8222-222222222222"))
               .value()},
       failed(Failure::offline)},
      {"transport", ClientError::transport(client::error::TransportFailure::unavailable), failed(Failure::offline)},
      {"local signing", ClientError::local(LocalFailure::signing), no_key},
      {"local backpressure", ClientError::local(LocalFailure::backpressure), failed(Failure::server)},
      {"local configuration", ClientError::local(LocalFailure::configuration), failed(Failure::server)},
      {"protocol violation", ClientError::protocol_violation(), failed(Failure::server)},
      {"identity", ClientError::identity(client::error::IdentityFailure::signedOut), failed(Failure::server)},
      {"cancelled", ClientError::cancelled(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(of_failure(c.error), c.event);
  }
}

}  // namespace
}  // namespace velunor::session::keyboard
