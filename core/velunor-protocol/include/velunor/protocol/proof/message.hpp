#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/proof/error.hpp"
#include "velunor/protocol/proof/signature.hpp"
#include "velunor/protocol/secret.hpp"

namespace velunor::protocol::proof {

// The labels that open the proof texts; the server knows the same ones.
inline constexpr std::string_view kDeviceProofLabel = "velunor-device-proof-v1";
inline constexpr std::string_view kKeyboardProofLabel = "velunor-keyboard-proof-v1";

// The last second a proof may name: 9999-12-31T23:59:59Z.
inline constexpr std::uint64_t kLatestProofTimestamp = 253402300799;

// Signs proof texts with the device key: the 64-byte P1363 signature (r then
// s) of exactly the bytes given, or the signer's own failure.
template <class Failure>
class DeviceProofSigner {
 public:
  virtual ~DeviceProofSigner() = default;
  virtual std::expected<std::vector<std::uint8_t>, Failure> sign_proof_message(
      std::span<const std::uint8_t> message) = 0;
};

// A signing failure: the proof could not be made, or the signer failed.
template <class Failure>
using SigningError = std::variant<ProofError, Failure>;

// The inputs of one device proof. The path and query come from a
// RequestTarget and are used exactly as given.
struct DeviceProofRequest {
  // The enrolled device, or the key being enrolled.
  using Subject = std::variant<generated::DeviceId, generated::DeviceKeyFingerprint>;

  Subject subject;
  std::string method;
  std::string path;
  std::string query;
  // The request body goes into the proof only as its digest; it is held as
  // a secret, as it may carry what the user wrote.
  Secret body;
  // The access token without the "Bearer " prefix.
  Secret bearer_token;
  generated::DeviceProofNonce nonce;
  // Seconds since 1970-01-01T00:00:00Z.
  std::uint64_t timestamp = 0;

  // The ten-line proof text, or InvalidMethod, InvalidBearerToken or
  // InvalidField, checked in that order.
  std::expected<std::string, ProofError> canonical_message() const;

  // The proof text signed by the signer, as a signature value.
  template <class Failure>
  std::expected<generated::DeviceProofSignature, SigningError<Failure>> signature(
      DeviceProofSigner<Failure>& signer) const;

  // The query (it can carry user text), token, body and nonce print as "[REDACTED]".
  std::string debug() const;
  friend std::ostream& operator<<(std::ostream& out, const DeviceProofRequest& request) {
    return out << request.debug();
  }
};

// The inputs of one keyboard-key proof; the fingerprint and nonce are
// checked when the text is made.
struct KeyboardProofRequest {
  std::string method;
  std::string path;
  std::string query;
  Secret body;
  std::string key_fingerprint;
  std::string nonce;
  std::uint64_t timestamp = 0;

  // The nine-line proof text, or InvalidMethod, or InvalidField for a
  // fingerprint, nonce or timestamp out of form.
  std::expected<std::string, ProofError> canonical_message() const;

  // The query (which can carry user text), body and nonce print as "[REDACTED]".
  std::string debug() const;
  friend std::ostream& operator<<(std::ostream& out, const KeyboardProofRequest& request) {
    return out << request.debug();
  }
};

namespace message {

// The token of an authorization value "Bearer <token>" (exactly that prefix)
// whose token is in bearer form; InvalidBearerToken otherwise.
std::expected<Secret, ProofError> bearer_token_of_authorization(std::string_view authorization);

// Whether the token is 1 to 8185 bytes of A-Z a-z 0-9 - . _ ~ + / followed
// only by "=" padding (so that "Bearer " and the token fit in 8192 bytes).
bool is_bearer_token(std::string_view token) noexcept;

}  // namespace message

template <class Failure>
std::expected<generated::DeviceProofSignature, SigningError<Failure>> DeviceProofRequest::signature(
    DeviceProofSigner<Failure>& signer) const {
  using Error = SigningError<Failure>;
  auto text = canonical_message();
  if (!text) return std::unexpected(Error(std::in_place_index<0>, text.error()));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
  auto signed_bytes = signer.sign_proof_message(std::span<const std::uint8_t>(bytes, text->size()));
  if (!signed_bytes) return std::unexpected(Error(std::in_place_index<1>, std::move(signed_bytes.error())));
  auto value = proof::signature::from_p1363(*signed_bytes);
  if (!value) return std::unexpected(Error(std::in_place_index<0>, value.error()));
  return std::move(*value);
}

}  // namespace velunor::protocol::proof
