#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "velunor/async/duration.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/operations/control_operation.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/identity/device_key_store.hpp"
#include "velunor/client/ports/proof_freshness.hpp"
#include "velunor/client/signed_request.hpp"
#include "velunor/client/signer/identity_provider.hpp"
#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/proof/target.hpp"
#include "velunor/protocol/secret.hpp"

namespace velunor::client::signer {

// An access token as the identity provider gave it. Secret: its debug form
// is "BearerToken [REDACTED]", and its bytes are cleared when it goes.
struct BearerToken {
  protocol::Secret text;

  // Local(credentials) unless "Bearer " and the token give back exactly the
  // token, so that the authorization header carries it unchanged.
  static std::expected<void, error::ClientError> checked(std::string_view token);

  std::string debug() const { return "BearerToken [REDACTED]"; }
  friend std::ostream& operator<<(std::ostream& out, const BearerToken& token) { return out << token.debug(); }
};

// Keeps Cancelled, every Identity failure and the local failures notEnrolled,
// deviceKeyLocked and deviceKeyUnavailable; anything else becomes
// Local(fallback).
error::ClientError mapped(const error::ClientError& failure, error::LocalFailure fallback);

// Whether the signature verifies as ECDSA P-256 with SHA-256 over the
// message by the public key (unpadded base64url of the uncompressed point).
// Any decoding failure gives false.
bool verifies(const protocol::generated::DeviceProofSignature& signature, std::span<const std::uint8_t> message,
              const protocol::generated::DevicePublicKey& public_key);

// Turns a request into a signed request: a bearer token and a device proof
// made by the device key, verified here before it may be sent. Holds no
// mutable state; many tasks may sign at once.
class RequestSigner {
 public:
  RequestSigner(config::ClientConfiguration configuration, std::shared_ptr<IdentityProvider> identity_provider,
                std::shared_ptr<identity::DeviceKeyStore> key_store, std::shared_ptr<ports::ProofFreshness> freshness);

  // The request with its origins, its deadline (the override, else the
  // configured request deadline) and the proof headers. `refresh` asks for a
  // refreshed access token. bearerOnly requests are refused with
  // Local(configuration): they are not signed.
  boost::asio::awaitable<std::expected<SignedRequest, error::ClientError>> sign(
      std::optional<async::Duration> deadline, std::string method, protocol::proof::RequestTarget target,
      protocol::Secret body, bool refresh, operations::RequestAuthorization authorization) const;

  // The checked bearer token alone, for bearer-only requests.
  boost::asio::awaitable<std::expected<BearerToken, error::ClientError>> token(bool refresh) const;

  // The device's public identity, creating the key when none exists.
  boost::asio::awaitable<std::expected<identity::LocalDeviceIdentity, error::ClientError>> device_identity() const;

 private:
  config::ClientConfiguration configuration_;
  std::shared_ptr<IdentityProvider> identity_provider_;
  std::shared_ptr<identity::DeviceKeyStore> key_store_;
  std::shared_ptr<ports::ProofFreshness> freshness_;
};

}  // namespace velunor::client::signer
