#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velunor/protocol/secret.hpp"
#include "velunor/service/http/message.hpp"
#include "velunor/service/identity/clock.hpp"
#include "velunor/service/log/log.hpp"
#include "velunor/service/log/refusal_tally.hpp"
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

// Too many proofs of late: the device's or the account's share of the
// nonce journal is full, or the whole journal is (`recorded` says which);
// a share has room again once its oldest nonce is let go.
struct ProofsHeld {
  store::NonceJournal::Recorded recorded = store::NonceJournal::Recorded::full;
  std::int64_t retry_after_ms = 0;
};

// Why a proof was not accepted: a refusal, too many proofs held, or the
// database failing under the check.
using ProofFailure = std::variant<ProofRefusal, store::StoreError, ProofsHeld>;
using ProofOutcome = std::expected<void, ProofFailure>;

// The server side of the device proof: it rebuilds the proof text from the
// request as it arrived (method, path and query as sent, the body's digest,
// the bearer token's digest, the subject, time and nonce), verifies the
// signature with the device's public key, refuses a proof whose time is more
// than five minutes from the service's, and records the nonce so that a
// proof is accepted once. The nonce is recorded only after the signature
// verifies, so nobody can spend another device's nonces. A nonce is kept
// until its proof's own time leaves the window, and a minute more: the
// service's clock and the device's may differ by anything up to the window.
// Each device, and each account, holds a bounded share of the nonces kept
// (see NonceJournal).
class DeviceProofCheck {
 public:
  static constexpr std::int64_t kWindowSeconds = 300;

  // Proofs refused for a full share are counted on `log`.
  DeviceProofCheck(store::Database& db, store::NonceJournal& nonces, Clock clock, log::Log log)
      : db_(db), nonces_(nonces), clock_(std::move(clock)), log_(std::move(log)) {}

  // A request of an enrolled device of `user_id` under the sign-in
  // `sign_in`; the device's identifier. The device is taken as that
  // sign-in's from then on. Only a device's first request under a new
  // sign-in, or after a minute, writes to the database: a failed write
  // there does not refuse the request.
  std::expected<std::string, ProofFailure> device(const http::HttpRequest& request,
                                                  const protocol::Secret& bearer_token, std::string_view user_id,
                                                  std::string_view sign_in);

  // An enrolment request of `user_id`, signed with the key it enrols
  // (`public_key`, the key's unpadded base64url form); its fingerprint
  // names the key.
  ProofOutcome enrollment(const http::HttpRequest& request, const protocol::Secret& bearer_token,
                          std::string_view public_key, std::string_view user_id);

  // The keyboard key's proof of possession beside a device's proof: the
  // request signed again with the key it registers (`public_key`, unpadded
  // base64url), under its own time and nonce.
  ProofOutcome keyboard_possession(const http::HttpRequest& request, std::string_view public_key,
                                   const store::NonceJournal::Holder& holder);

  // A request signed with a device's registered keyboard key alone (the
  // keyboard has no bearer token): the device and its user.
  struct KeyboardDevice {
    std::string user_id;
    std::string device_id;
  };
  std::expected<KeyboardDevice, ProofFailure> keyboard(const http::HttpRequest& request);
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
                      std::string_view public_key, const store::NonceJournal::Holder& holder);
  // The keyboard proof of the request against the key.
  ProofOutcome verify_keyboard(const http::HttpRequest& request, const Fields& fields, std::string_view public_key,
                               const store::NonceJournal::Holder& holder);
  // The time window, the signature over `text` and the nonce, once.
  ProofOutcome accept(const Fields& fields, std::string_view text, std::string_view public_key,
                      const store::NonceJournal::Holder& holder);

  store::Database& db_;
  store::NonceJournal& nonces_;
  Clock clock_;
  log::Log log_;
  log::RefusalTally held_;
};

}  // namespace velunor::service::identity
