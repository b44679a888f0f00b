#pragma once

#include <cstdint>
#include <string>

#include "velunor/async/duration.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/signed_request.hpp"

namespace velunor::client::testing {

// A device-signed upgrade of the live endpoint toward `live_origin`, with
// the device-proof headers a signer adds.
inline SignedRequest signed_upgrade(std::string live_origin, SignedProofKind kind = SignedProofKind::deviceProof) {
  SignedRequest request;
  request.method = "GET";
  request.path = "/v1/dictations/connect";
  request.origin = "https://api.velunor.invalid";
  request.live_origin = std::move(live_origin);
  request.deadline = async::Duration::from_seconds(10);
  request.headers = {{"x-velunor-device-timestamp", protocol::Secret("1700000000")},
                     {"authorization", protocol::Secret("Bearer token")},
                     {"x-velunor-device-id", protocol::Secret("device")},
                     {"x-velunor-device-nonce", protocol::Secret("nonce")},
                     {"x-velunor-device-signature", protocol::Secret("signature")}};
  request.proof_kind = kind;
  return request;
}

inline error::ClientError upgrade_refused(std::uint16_t status, bool retryable) {
  return error::ClientError::UpgradeRefused{status, retryable};
}

}  // namespace velunor::client::testing
