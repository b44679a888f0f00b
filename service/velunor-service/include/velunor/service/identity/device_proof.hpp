#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velunor/protocol/secret.hpp"
#include "velunor/service/http/message.hpp"
#include "velunor/service/identity/clock.hpp"
#include "velunor/service/store/database.hpp"
#include "velunor/service/store/nonces.hpp"

namespace velunor::service::identity {

// Why a request's device proof was refused; the names are the protocol's
// reasons.
enum class ProofRefusal : std::uint8_t {
  missingProof,
  malformedProof,
  timestampOutOfWindow,
  nonceReused,
  signatureInvalid,
  unknownDevice,
  principalMismatch,
  deviceRevoked,
};

std::string_view name(ProofRefusal refusal) noexcept;

// A refusal, or the database failing under the check.
using ProofOutcome = std::expected<void, std::variant<ProofRefusal, store::StoreError>>;

// The server side of the device proof: it rebuilds the proof text from the
// request as it arrived (method, path and query as sent, the body's digest,
// the bearer token's digest, the subject, time and nonce), verifies the
// signature with the device's public key, refuses a proof whose time is more
// than five minutes from the service's, and records the nonce so that a
// proof is accepted once. The nonce is recorded only after the signature
// verifies, so nobody can spend another device's nonces. A nonce is kept
// until its proof's own time leaves the window, and a minute more: the
// service's clock and the device's may differ by anything up to the window.
class DeviceProofCheck {
 public:
  static constexpr std::int64_t kWindowSeconds = 300;
  static constexpr std::int64_t kNonceMargin = 60 * 1000;

  DeviceProofCheck(store::Database& db, store::NonceJournal& nonces, Clock clock)
      : db_(db), nonces_(nonces), clock_(std::move(clock)) {}

  // A request of an enrolled device of `user_id` under the sign-in
  // `sign_in`; the device's identifier. The device is taken as that
  // sign-in's from then on. Only a device's first request under a new
  // sign-in, or after a minute, writes to the database: a failed write
  // there does not refuse the request.
  std::expected<std::string, std::variant<ProofRefusal, store::StoreError>> device(
      const http::HttpRequest& request, const protocol::Secret& bearer_token, std::string_view user_id,
      std::string_view sign_in);

  // An enrolment request, signed with the key it enrols (`public_key`, the
  // key's unpadded base64url form); its fingerprint names the key.
  ProofOutcome enrollment(const http::HttpRequest& request, const protocol::Secret& bearer_token,
                          std::string_view public_key);

  // The keyboard key's proof of possession beside a device's proof: the
  // request signed again with the key it registers (`public_key`, unpadded
  // base64url), under its own time and nonce.
  ProofOutcome keyboard_possession(const http::HttpRequest& request, std::string_view public_key);

  // A request signed with a device's registered keyboard key alone (the
  // keyboard has no bearer token): the device and its user.
  struct KeyboardDevice {
    std::string user_id;
    std::string device_id;
  };
  std::expected<KeyboardDevice, std::variant<ProofRefusal, store::StoreError>> keyboard(
      const http::HttpRequest& request);
  // Whether the request carries a keyboard key's proof fields.
  static bool carries_keyboard_proof(const http::HttpRequest& request) noexcept;

  // Whether the request carries any of the proof's header fields.
  static bool carries_proof(const http::HttpRequest& request) noexcept;

  // The fingerprint of a public key text: the SHA-256 digest of its 65
  // bytes; empty when the text is not a P-256 point.
  static std::string fingerprint(std::string_view public_key);

  // The proof's header fields, read.
  struct Fields;

 private:
  ProofOutcome verify(const http::HttpRequest& request, const protocol::Secret& bearer_token, const Fields& fields,
                      std::string_view public_key);
  // The keyboard proof of the request against the key.
  ProofOutcome verify_keyboard(const http::HttpRequest& request, const Fields& fields, std::string_view public_key);
  // The time window, the signature over `text` and the nonce, once.
  ProofOutcome accept(const Fields& fields, std::string_view text, std::string_view public_key);

  store::Database& db_;
  store::NonceJournal& nonces_;
  Clock clock_;
};

}  // namespace velunor::service::identity
