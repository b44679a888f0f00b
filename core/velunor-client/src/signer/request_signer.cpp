#include "velunor/client/signer/request_signer.hpp"

#include <utility>
#include <variant>

#include "velunor/client/identity/p256.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/proof/headers.hpp"
#include "velunor/protocol/proof/message.hpp"
#include "velunor/protocol/proof/signature.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::signer {

namespace asio = boost::asio;
using error::ClientError;
using error::LocalFailure;
using protocol::proof::DeviceProofRequest;

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

ClientError local(LocalFailure failure) { return ClientError::local(failure); }

}  // namespace

std::expected<void, ClientError> BearerToken::checked(std::string_view token) {
  const auto authorization = protocol::proof::headers::bearer_only(token);
  auto carried = protocol::proof::message::bearer_token_of_authorization(authorization.value.view());
  if (!carried || carried->view() != token) return std::unexpected(local(LocalFailure::credentials));
  return {};
}

ClientError mapped(const ClientError& failure, LocalFailure fallback) {
  if (failure.is<ClientError::Cancelled>() || failure.is<ClientError::Identity>()) return failure;
  if (const auto* kept = failure.as<ClientError::Local>()) {
    switch (kept->failure) {
      case LocalFailure::notEnrolled:
      case LocalFailure::deviceKeyLocked:
      case LocalFailure::deviceKeyUnavailable:
        return failure;
      default:
        break;
    }
  }
  return local(fallback);
}

bool verifies(const protocol::generated::DeviceProofSignature& signature, std::span<const std::uint8_t> message,
              const protocol::generated::DevicePublicKey& public_key) {
  auto point = protocol::json::canonical::base64url_decode(public_key.text());
  auto bytes = protocol::proof::signature::p1363_bytes(signature);
  if (!point || !bytes) return false;
  return identity::p256::verifies(*point, message, *bytes);
}

RequestSigner::RequestSigner(config::ClientConfiguration configuration,
                             std::shared_ptr<IdentityProvider> identity_provider,
                             std::shared_ptr<identity::DeviceKeyStore> key_store,
                             std::shared_ptr<ports::ProofFreshness> freshness)
    : configuration_(std::move(configuration)),
      identity_provider_(std::move(identity_provider)),
      key_store_(std::move(key_store)),
      freshness_(std::move(freshness)) {}

asio::awaitable<std::expected<identity::LocalDeviceIdentity, ClientError>> RequestSigner::device_identity() const {
  auto identity = co_await key_store_->identity();
  if (!identity) co_return std::unexpected(mapped(identity.error(), LocalFailure::signing));
  co_return std::move(*identity);
}

asio::awaitable<std::expected<BearerToken, ClientError>> RequestSigner::token(bool refresh) const {
  // Two statements, not one conditional: GCC 12 destroys the temporaries of a
  // co_await inside ?: too early.
  std::expected<protocol::Secret, error::IdentityFailure> token;
  if (refresh) {
    token = co_await identity_provider_->refreshed_access_token();
  } else {
    token = co_await identity_provider_->access_token();
  }
  if (!token) co_return std::unexpected(ClientError::identity(token.error()));
  if (auto checked = BearerToken::checked(token->view()); !checked) co_return std::unexpected(checked.error());
  co_return BearerToken{std::move(*token)};
}

asio::awaitable<std::expected<SignedRequest, ClientError>> RequestSigner::sign(
    std::optional<async::Duration> deadline, std::string method, protocol::proof::RequestTarget target,
    protocol::Secret body, bool refresh, operations::RequestAuthorization authorization) const {
  auto identity = co_await device_identity();
  if (!identity) co_return std::unexpected(identity.error());

  std::optional<DeviceProofRequest::Subject> subject;
  SignedProofKind kind = SignedProofKind::deviceProof;
  switch (authorization) {
    case operations::RequestAuthorization::deviceProof:
      if (!identity->device_id) co_return std::unexpected(local(LocalFailure::notEnrolled));
      subject.emplace(*identity->device_id);
      break;
    case operations::RequestAuthorization::enrollmentProof:
      subject.emplace(identity->fingerprint);
      kind = SignedProofKind::enrollmentProof;
      break;
    case operations::RequestAuthorization::bearerOnly:
      co_return std::unexpected(local(LocalFailure::configuration));
  }

  auto bearer = co_await token(refresh);
  if (!bearer) co_return std::unexpected(bearer.error());

  auto stamp = co_await freshness_->next();
  if (!stamp) co_return std::unexpected(mapped(stamp.error(), LocalFailure::signing));

  DeviceProofRequest request{std::move(*subject),     method,       target.path(),   target.query(), body,
                             std::move(bearer->text), stamp->nonce, stamp->timestamp};
  auto message = request.canonical_message();
  if (!message) co_return std::unexpected(local(LocalFailure::signing));

  auto signature = co_await key_store_->sign(request);
  if (!signature) co_return std::unexpected(mapped(signature.error(), LocalFailure::signing));
  // Nothing leaves with a signature this device's own key does not verify.
  if (!verifies(*signature, bytes_of(*message), identity->public_key)) {
    co_return std::unexpected(local(LocalFailure::signing));
  }

  SignedRequest signed_request;
  signed_request.method = std::move(method);
  signed_request.path = target.path();
  signed_request.query = target.query();
  signed_request.body = std::move(body);
  signed_request.origin = configuration_.origin.http_origin();
  signed_request.live_origin = configuration_.origin.websocket_origin();
  signed_request.deadline = deadline.value_or(configuration_.request_deadline);
  for (auto& header : protocol::proof::headers::signed_request(request, *signature)) {
    signed_request.headers.insert_or_assign(std::move(header.name), std::move(header.value));
  }
  signed_request.proof_kind = kind;
  co_return signed_request;
}

}  // namespace velunor::client::signer
