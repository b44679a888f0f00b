#include "velunor/service/identity/device_proof.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/proof/message.hpp"
#include "velunor/protocol/proof/p256.hpp"
#include "velunor/protocol/proof/signature.hpp"
#include "velunor/service/store/devices.hpp"

namespace velunor::service::identity {
namespace {

using protocol::runtime::NativeText;
using Failure = ProofFailure;

constexpr std::string_view kTimestamp = "x-velunor-device-timestamp";
constexpr std::string_view kNonce = "x-velunor-device-nonce";
constexpr std::string_view kSignature = "x-velunor-device-signature";
constexpr std::string_view kDeviceId = "x-velunor-device-id";
constexpr std::string_view kFingerprint = "x-velunor-device-key-fingerprint";

// The header fields of one proof: its time, nonce and signature, the one
// subject it names, and the subject it must not name beside it.
struct ProofHeaders {
  std::string_view timestamp;
  std::string_view nonce;
  std::string_view signature;
  std::string_view subject;
  std::string_view other_subject;
  bool names_device;
};

constexpr ProofHeaders kDeviceFields{kTimestamp, kNonce, kSignature, kDeviceId, kFingerprint, true};
constexpr ProofHeaders kEnrolmentFields{kTimestamp, kNonce, kSignature, kFingerprint, kDeviceId, false};
// A keyboard key proves possession under its own names, beside the device's.
constexpr ProofHeaders kKeyboardFields{"x-velunor-keyboard-timestamp",
                                       "x-velunor-keyboard-nonce",
                                       "x-velunor-keyboard-signature",
                                       "x-velunor-keyboard-key-fingerprint",
                                       {},
                                       false};
// A device's last-seen time is moved on at most this often.
constexpr std::int64_t kSeenResolution = 60 * 1000;

std::unexpected<Failure> refuse(ProofRefusal refusal) { return std::unexpected(Failure(refusal)); }

std::optional<std::uint64_t> seconds_of(std::string_view text) {
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (value > (protocol::proof::kLatestProofTimestamp - static_cast<std::uint64_t>(c - '0')) / 10) {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

struct DeviceProofCheck::Fields {
  std::uint64_t timestamp = 0;
  std::optional<protocol::generated::DeviceProofNonce> nonce;
  protocol::proof::signature::P1363 signature{};
  std::optional<protocol::proof::DeviceProofRequest::Subject> subject;
};

namespace {

// The proof's header fields, each present once and of its form.
std::expected<DeviceProofCheck::Fields, ProofRefusal> fields_of(const http::HttpRequest& request,
                                                                const ProofHeaders& names) {
  const std::string_view subject_name = names.subject;
  for (auto name : {names.timestamp, names.nonce, names.signature, subject_name}) {
    if (request.count(name) == 0) return std::unexpected(ProofRefusal::missingProof);
    if (request.count(name) > 1) return std::unexpected(ProofRefusal::malformedProof);
  }
  if (!names.other_subject.empty() && request.count(names.other_subject) != 0) {
    return std::unexpected(ProofRefusal::malformedProof);
  }
  DeviceProofCheck::Fields fields;
  const auto timestamp = seconds_of(request.header(names.timestamp)->view());
  auto nonce = protocol::generated::DeviceProofNonce::make(NativeText::from_text(request.header(names.nonce)->view()));
  auto signature = protocol::proof::signature::decode_signature_text(request.header(names.signature)->view());
  if (!timestamp || !nonce || !signature) return std::unexpected(ProofRefusal::malformedProof);
  fields.timestamp = *timestamp;
  fields.nonce = std::move(*nonce);
  fields.signature = *signature;
  const auto subject = NativeText::from_text(request.header(subject_name)->view());
  if (names.names_device) {
    auto id = protocol::generated::DeviceId::make(subject);
    if (!id) return std::unexpected(ProofRefusal::malformedProof);
    fields.subject = std::move(*id);
  } else {
    auto fingerprint = protocol::generated::DeviceKeyFingerprint::make(subject);
    if (!fingerprint) return std::unexpected(ProofRefusal::malformedProof);
    fields.subject = std::move(*fingerprint);
  }
  return fields;
}

}  // namespace

std::string_view name(ProofRefusal refusal) noexcept {
  switch (refusal) {
    case ProofRefusal::missingProof:
      return "missingProof";
    case ProofRefusal::malformedProof:
      return "malformedProof";
    case ProofRefusal::timestampOutOfWindow:
      return "timestampOutOfWindow";
    case ProofRefusal::nonceReused:
      return "nonceReused";
    case ProofRefusal::signatureInvalid:
      return "signatureInvalid";
    case ProofRefusal::unknownDevice:
      return "unknownDevice";
    case ProofRefusal::principalMismatch:
      return "principalMismatch";
    case ProofRefusal::deviceRevoked:
      return "deviceRevoked";
  }
  return "malformedProof";
}

bool DeviceProofCheck::carries_proof(const http::HttpRequest& request) noexcept {
  return std::ranges::any_of(std::array{kTimestamp, kNonce, kSignature, kDeviceId, kFingerprint},
                             [&](std::string_view name) { return request.count(name) != 0; });
}

std::string DeviceProofCheck::fingerprint(std::string_view public_key) {
  const auto bytes = protocol::json::canonical::base64url_decode(public_key);
  if (!bytes || !protocol::proof::p256::is_point(*bytes) ||
      protocol::json::canonical::base64url_encode(std::span<const std::uint8_t>(*bytes)) != public_key) {
    return {};
  }
  return protocol::json::canonical::sha256_base64url(std::span<const std::uint8_t>(*bytes));
}

ProofOutcome DeviceProofCheck::verify(const http::HttpRequest& request, const protocol::Secret& bearer_token,
                                      const Fields& fields, std::string_view public_key,
                                      const store::NonceJournal::Holder& holder) {
  protocol::proof::DeviceProofRequest proof{
      *fields.subject, request.method, request.path,    request.query, protocol::Secret(request.body),
      bearer_token,    *fields.nonce,  fields.timestamp};
  const auto text = proof.canonical_message();
  if (!text) return refuse(ProofRefusal::malformedProof);
  return accept(fields, *text, public_key, holder);
}

ProofOutcome DeviceProofCheck::accept(const Fields& fields, std::string_view text, std::string_view public_key,
                                      const store::NonceJournal::Holder& holder) {
  const std::int64_t now = clock_();
  const std::int64_t now_seconds = now / 1000;
  const auto proof_seconds = static_cast<std::int64_t>(fields.timestamp);
  if (proof_seconds < now_seconds - kWindowSeconds || proof_seconds > now_seconds + kWindowSeconds) {
    return refuse(ProofRefusal::timestampOutOfWindow);
  }
  const auto key = protocol::json::canonical::base64url_decode(public_key);
  const auto* message = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!key ||
      !protocol::proof::p256::verifies(*key, std::span<const std::uint8_t>(message, text.size()), fields.signature)) {
    return refuse(ProofRefusal::signatureInvalid);
  }
  // Accepted while the service's clock is within the window of the
  // proof's second, whatever that clock said when it first arrived, and
  // kept no longer: past it the proof's time refuses it.
  const std::int64_t keep_until = (proof_seconds + kWindowSeconds + 1) * 1000;
  const auto outcome = nonces_.record(holder, fields.nonce->text(), now, keep_until);
  switch (outcome.recorded) {
    case store::NonceJournal::Recorded::fresh:
      return {};
    case store::NonceJournal::Recorded::seen:
      return refuse(ProofRefusal::nonceReused);
    case store::NonceJournal::Recorded::deviceFull:
    case store::NonceJournal::Recorded::accountFull:
    case store::NonceJournal::Recorded::full: {
      const std::string whose = outcome.recorded == store::NonceJournal::Recorded::deviceFull
                                    ? "device " + std::string(holder.device) + "'s share of the proof journal"
                                : outcome.recorded == store::NonceJournal::Recorded::accountFull
                                    ? "account " + std::string(holder.account) + "'s share of the proof journal"
                                    : std::string("the proof journal");
      for (const auto& [full, count] : held_.count(whose, now)) {
        log_.warning(fmt::format("signed requests refused, {} is full: {} since the last count", full, count));
      }
      return std::unexpected(Failure(ProofsHeld{outcome.recorded, outcome.retry_after_ms}));
    }
    case store::NonceJournal::Recorded::failed:
      break;
  }
  return std::unexpected(
      Failure(store::StoreError{store::StoreError::Kind::failed, "the proof journal cannot be written"}));
}

ProofOutcome DeviceProofCheck::keyboard_possession(const http::HttpRequest& request, std::string_view public_key,
                                                   const store::NonceJournal::Holder& holder) {
  auto fields = fields_of(request, kKeyboardFields);
  if (!fields) return refuse(fields.error());
  const auto named = std::get<protocol::generated::DeviceKeyFingerprint>(*fields->subject).text();
  if (named != fingerprint(public_key)) return refuse(ProofRefusal::signatureInvalid);
  return verify_keyboard(request, *fields, public_key, holder);
}

ProofOutcome DeviceProofCheck::verify_keyboard(const http::HttpRequest& request, const Fields& fields,
                                               std::string_view public_key, const store::NonceJournal::Holder& holder) {
  const auto named = std::get<protocol::generated::DeviceKeyFingerprint>(*fields.subject).text();
  const protocol::proof::KeyboardProofRequest proof{request.method,     request.path,
                                                    request.query,      protocol::Secret(request.body),
                                                    std::string(named), std::string(fields.nonce->text()),
                                                    fields.timestamp};
  const auto text = proof.canonical_message();
  if (!text) return refuse(ProofRefusal::malformedProof);
  return accept(fields, *text, public_key, holder);
}

std::expected<DeviceProofCheck::KeyboardDevice, ProofFailure> DeviceProofCheck::keyboard(
    const http::HttpRequest& request) {
  auto fields = fields_of(request, kKeyboardFields);
  if (!fields) return refuse(fields.error());
  const auto named = std::get<protocol::generated::DeviceKeyFingerprint>(*fields->subject).text();
  auto key = store::devices::by_keyboard_fingerprint(db_, named);
  if (!key) return std::unexpected(Failure(key.error()));
  if (!*key) return refuse(ProofRefusal::unknownDevice);
  if (auto accepted = verify_keyboard(request, *fields, (*key)->public_key, {(*key)->user_id, (*key)->device_id});
      !accepted) {
    return std::unexpected(accepted.error());
  }
  if ((*key)->device_revoked) return refuse(ProofRefusal::deviceRevoked);
  return KeyboardDevice{(*key)->user_id, (*key)->device_id};
}

bool DeviceProofCheck::carries_keyboard_proof(const http::HttpRequest& request) noexcept {
  return request.count(kKeyboardFields.subject) != 0 || request.count(kKeyboardFields.signature) != 0;
}

std::expected<std::string, ProofFailure> DeviceProofCheck::device(const http::HttpRequest& request,
                                                                  const protocol::Secret& bearer_token,
                                                                  std::string_view user_id, std::string_view sign_in) {
  auto fields = fields_of(request, kDeviceFields);
  if (!fields) return refuse(fields.error());
  const auto id = std::get<protocol::generated::DeviceId>(*fields->subject).text();
  auto device = store::devices::by_id(db_, id);
  if (!device) return std::unexpected(Failure(device.error()));
  if (!*device) return refuse(ProofRefusal::unknownDevice);
  if ((*device)->user_id != user_id) return refuse(ProofRefusal::principalMismatch);
  if (auto verified = verify(request, bearer_token, *fields, (*device)->public_key, {user_id, id}); !verified) {
    return std::unexpected(verified.error());
  }
  if ((*device)->revoked_at) return refuse(ProofRefusal::deviceRevoked);
  const std::int64_t now = clock_();
  const bool moved = (*device)->sign_in != sign_in;
  if (moved || now - (*device)->last_seen_at >= kSeenResolution) {
    // The last-seen time is for the device list only; a disk too full to
    // move it on must not stop the device's reads.
    (void)db_.transaction<void>([&]() -> store::Stored<void> {
      if (moved) {
        if (auto used = store::devices::used_by(db_, id, sign_in); !used) return used;
      }
      return store::devices::seen(db_, id, now);
    });
  }
  return id;
}

ProofOutcome DeviceProofCheck::enrollment(const http::HttpRequest& request, const protocol::Secret& bearer_token,
                                          std::string_view public_key, std::string_view user_id) {
  auto fields = fields_of(request, kEnrolmentFields);
  if (!fields) return refuse(fields.error());
  const auto named = std::get<protocol::generated::DeviceKeyFingerprint>(*fields->subject).text();
  if (named != fingerprint(public_key)) return refuse(ProofRefusal::signatureInvalid);
  return verify(request, bearer_token, *fields, public_key, {user_id, {}});
}

}  // namespace velunor::service::identity
