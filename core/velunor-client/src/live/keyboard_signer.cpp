#include "velunor/client/live/keyboard_signer.hpp"

#include <utility>

#include "velunor/client/identity/p256.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/proof/message.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::live {

namespace asio = boost::asio;
using error::ClientError;
using error::IdentityFailure;
using error::LocalFailure;

namespace {

ClientError signing_failed() { return ClientError::local(LocalFailure::signing); }
ClientError not_enrolled() { return ClientError::local(LocalFailure::notEnrolled); }

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The signing itself, holding its own references so that it does not depend
// on the signer staying alive while it waits.
asio::awaitable<std::expected<SignedRequest, ClientError>> keyboard_signed(
    std::shared_ptr<KeyboardKeySigning> signing, std::shared_ptr<ports::ProofFreshness> freshness,
    config::ApiOrigin origin, async::Duration deadline, std::string method, protocol::proof::RequestTarget target,
    protocol::Secret body) {
  auto public_key = signing->public_key();
  if (!public_key) co_return std::unexpected(signing_failed());

  // A fresh time and nonce for every signature: nothing is reused between
  // requests or retries.
  auto stamp = co_await freshness->next();
  if (!stamp) co_return std::unexpected(stamp.error());

  const protocol::proof::KeyboardProofRequest proof{
      method,          target.path(), target.query(), body, keyboard_fingerprint(*public_key), stamp->nonce.text(),
      stamp->timestamp};
  auto message = proof.canonical_message();
  if (!message) co_return std::unexpected(signing_failed());

  auto signature = signing->sign(bytes_of(*message));
  if (!signature) co_return std::unexpected(signing_failed());
  // The signature's bytes go into a header, and are cleared here once they
  // are written there.
  const protocol::Secret signature_bytes(std::move(*signature));
  // A signature the key's own public half does not verify is never sent.
  if (!identity::p256::verifies(*public_key, bytes_of(*message), signature_bytes.bytes())) {
    co_return std::unexpected(signing_failed());
  }
  std::string signature_text = protocol::json::canonical::base64url_encode(signature_bytes.bytes());

  SignedRequest request;
  request.method = std::move(method);
  request.path = target.path();
  request.query = target.query();
  request.body = std::move(body);
  request.origin = origin.http_origin();
  request.live_origin = origin.websocket_origin();
  request.deadline = deadline;
  request.headers.emplace("x-velunor-keyboard-key-fingerprint", protocol::Secret(proof.key_fingerprint));
  request.headers.emplace("x-velunor-keyboard-timestamp", protocol::Secret::decimal(proof.timestamp));
  request.headers.emplace("x-velunor-keyboard-nonce", protocol::Secret(proof.nonce));
  request.headers.emplace("x-velunor-keyboard-signature", protocol::Secret::taking(signature_text));
  request.proof_kind = SignedProofKind::keyboardProof;
  co_return request;
}

}  // namespace

std::string keyboard_fingerprint(std::span<const std::uint8_t> public_key) {
  return protocol::json::canonical::sha256_base64url(public_key);
}

KeyboardRequestSigner::KeyboardRequestSigner(config::ClientConfiguration configuration,
                                             std::shared_ptr<KeyboardKeySigning> signing,
                                             std::shared_ptr<ports::ProofFreshness> freshness)
    : configuration_(std::move(configuration)), signing_(std::move(signing)), freshness_(std::move(freshness)) {}

asio::awaitable<std::expected<SignedRequest, ClientError>> KeyboardRequestSigner::sign_with(
    std::string method, protocol::proof::RequestTarget target, protocol::Secret body,
    std::optional<async::Duration> deadline) const {
  return keyboard_signed(signing_, freshness_, configuration_.origin,
                         deadline.value_or(configuration_.request_deadline), std::move(method), std::move(target),
                         std::move(body));
}

asio::awaitable<std::expected<SignedRequest, ClientError>> KeyboardRequestSigner::sign_within(
    std::string method, protocol::proof::RequestTarget target, protocol::Secret body, async::Duration deadline) const {
  return sign_with(std::move(method), std::move(target), std::move(body), deadline);
}

std::string KeyboardRequestSigner::debug() const {
  return "KeyboardRequestSigner { origin: \"" + configuration_.origin.http_origin() + "\", .. }";
}

asio::awaitable<std::expected<protocol::Secret, IdentityFailure>> KeyboardOnly::access_token() {
  co_return std::unexpected(IdentityFailure::signedOut);
}

asio::awaitable<std::expected<protocol::Secret, IdentityFailure>> KeyboardOnly::refreshed_access_token() {
  co_return std::unexpected(IdentityFailure::signedOut);
}

asio::awaitable<signer::IdentityState> KeyboardOnly::state() { co_return signer::IdentityState::signedOut; }

asio::awaitable<std::expected<void, IdentityFailure>> KeyboardOnly::sign_out() {
  co_return std::expected<void, IdentityFailure>{};
}

asio::awaitable<std::expected<identity::LocalDeviceIdentity, ClientError>> KeyboardOnly::identity() {
  co_return std::unexpected(not_enrolled());
}

asio::awaitable<std::expected<protocol::generated::DeviceProofSignature, ClientError>> KeyboardOnly::sign(
    protocol::proof::DeviceProofRequest) {
  co_return std::unexpected(not_enrolled());
}

asio::awaitable<std::expected<void, ClientError>> KeyboardOnly::record_enrollment(protocol::generated::DeviceId) {
  co_return std::unexpected(not_enrolled());
}

asio::awaitable<std::expected<void, ClientError>> KeyboardOnly::destroy() {
  co_return std::expected<void, ClientError>{};
}

}  // namespace velunor::client::live
