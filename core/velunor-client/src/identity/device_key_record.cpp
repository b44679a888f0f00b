#include "velunor/client/identity/device_key_record.hpp"

#include "velunor/client/identity/p256.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/runtime/reader.hpp"

namespace velunor::client::identity {

namespace json = protocol::json;
namespace canonical = protocol::json::canonical;
using protocol::generated::DeviceId;
using protocol::generated::DeviceKeyFingerprint;
using protocol::generated::DevicePublicKey;
using protocol::runtime::DecodeError;
using protocol::runtime::NativeText;

namespace {

constexpr std::string_view kFormat = "velunor-device-key";
constexpr std::string_view kProtection = "secureEnclave";

using json::filter_at;

// The sealed key's text in a stored form, and the stored form with that text
// taken out ("sealedKey":""), so that the key never enters a JSON value or
// the scanner's buffers, none of which are cleared. Found only where the
// text is plain unpadded base64url; otherwise nothing is taken out, and the
// form, which cannot be canonical, is refused on the ordinary path.
struct SplitSealedKey {
  std::string_view sealed_text;
  std::string rest;
};

constexpr std::string_view kSealedKeyOpening = "\"sealedKey\":\"";

bool is_base64url_character(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

SplitSealedKey split_sealed_key(std::string_view bytes) {
  // The last member but one of the canonical form.
  const std::size_t opening = bytes.rfind(kSealedKeyOpening);
  if (opening == std::string_view::npos) return {{}, std::string(bytes)};
  const std::size_t first = opening + kSealedKeyOpening.size();
  std::size_t end = first;
  while (end < bytes.size() && is_base64url_character(bytes[end])) ++end;
  if (end == bytes.size() || bytes[end] != '"') return {{}, std::string(bytes)};
  std::string rest;
  rest.reserve(bytes.size() - (end - first));
  rest.append(bytes.substr(0, first)).append(bytes.substr(end));
  return {bytes.substr(first, end - first), std::move(rest)};
}

}  // namespace

DeviceKeyRecord::DeviceKeyRecord(protocol::Secret sealed_key, DevicePublicKey public_key,
                                 DeviceKeyFingerprint fingerprint, std::optional<DeviceId> device_id,
                                 std::optional<ApplicationPolicyWitness> policy_witness)
    : sealed_key_(std::move(sealed_key)),
      public_key_(std::move(public_key)),
      fingerprint_(std::move(fingerprint)),
      device_id_(std::move(device_id)),
      policy_witness_(std::move(policy_witness)) {}

std::expected<DeviceKeyRecord, json::SchemaViolation> DeviceKeyRecord::make(std::vector<std::uint8_t> sealed_key,
                                                                            std::span<const std::uint8_t> public_key,
                                                                            std::optional<DeviceId> device_id) {
  // Taken over at once, so that a refusal clears it too.
  protocol::Secret sealed(std::move(sealed_key));
  if (sealed.empty() || !p256::is_point(public_key)) return std::unexpected(filter_at({}));
  auto key_text = DevicePublicKey::make(NativeText::from_text(canonical::base64url_encode(public_key)));
  if (!key_text) return std::unexpected(filter_at({}));
  auto fingerprint = DeviceKeyFingerprint::make(NativeText::from_text(canonical::sha256_base64url(public_key)));
  if (!fingerprint) return std::unexpected(filter_at({}));
  return DeviceKeyRecord(std::move(sealed), std::move(*key_text), std::move(*fingerprint), std::move(device_id),
                         std::nullopt);
}

std::expected<DeviceKeyRecord, DecodeError> DeviceKeyRecord::decode(std::string_view bytes) {
  const auto refused = [](json::SchemaViolation violation) {
    return std::unexpected(DecodeError(std::move(violation)));
  };
  if (bytes.size() > max_stored_bytes) return refused(filter_at({}));
  const SplitSealedKey split = split_sealed_key(bytes);
  auto document = json::scanner::parse(split.rest);
  if (!document) return std::unexpected(DecodeError(std::move(document.error())));
  auto reader = protocol::runtime::ObjectReader::make(*document, {});
  if (!reader) return refused(std::move(reader.error()));
  if (auto format = reader->literal_text("format", kFormat); !format) return refused(std::move(format.error()));
  auto version = reader->integer("version");
  if (!version) return refused(std::move(version.error()));
  if (*version != 1 && *version != 2) return refused(filter_at(reader->child_path("version")));
  if (auto protection = reader->literal_text("protection", kProtection); !protection) {
    return refused(std::move(protection.error()));
  }
  auto sealed_text = reader->text("sealedKey");
  if (!sealed_text) return refused(std::move(sealed_text.error()));
  const std::string_view sealed_form = split.sealed_text.empty() ? std::string_view(*sealed_text) : split.sealed_text;
  protocol::Secret sealed_key(canonical::base64url_decode(sealed_form).value_or(std::vector<std::uint8_t>{}));
  protocol::wipe(*sealed_text);
  auto public_key = reader->value<DevicePublicKey>("publicKey");
  if (!public_key) return std::unexpected(std::move(public_key.error()));
  auto fingerprint = reader->value<DeviceKeyFingerprint>("fingerprint");
  if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));
  auto device_id = reader->optional_value<DeviceId>("deviceId");
  if (!device_id) return std::unexpected(std::move(device_id.error()));
  std::optional<ApplicationPolicyWitness> witness;
  if (*version == 2) {
    auto member = reader->required_raw("policyWitness");
    if (!member) return refused(std::move(member.error()));
    auto read = ApplicationPolicyWitness::from_json(**member, reader->child_path("policyWitness"));
    if (!read) return refused(std::move(read.error()));
    if (!device_id->has_value()) return refused(filter_at({}));
    witness = std::move(*read);
  }
  auto key_bytes = canonical::base64url_decode(public_key->text());
  if (!key_bytes || sealed_key.empty() || !p256::is_point(*key_bytes) ||
      canonical::sha256_base64url(*key_bytes) != fingerprint->text()) {
    return refused(filter_at({}));
  }
  DeviceKeyRecord record(std::move(sealed_key), std::move(*public_key), std::move(*fingerprint), std::move(*device_id),
                         std::move(witness));
  // Only the exact bytes this record would be written as are accepted: this
  // refuses unknown members, reordering, white space and other number forms.
  if (record.canonical_data().view() != bytes) return refused(filter_at({}));
  return record;
}

protocol::Secret DeviceKeyRecord::canonical_data() const {
  std::optional<json::JsonValue> device_id;
  if (device_id_) device_id = json::JsonValue::string(device_id_->text());
  std::optional<json::JsonValue> witness;
  if (policy_witness_) witness = policy_witness_->canonical_json();
  // Written with an empty sealed key, whose text is then put in its place:
  // the key never enters a JSON value.
  const std::string framed = canonical::serialize(json::JsonValue::ordered({
      {"deviceId", std::move(device_id)},
      {"fingerprint", json::JsonValue::string(fingerprint_.text())},
      {"format", json::JsonValue::string(kFormat)},
      {"policyWitness", std::move(witness)},
      {"protection", json::JsonValue::string(kProtection)},
      {"publicKey", json::JsonValue::string(public_key_.text())},
      {"sealedKey", json::JsonValue::string("")},
      {"version", json::JsonValue::integer(policy_witness_ ? 2 : 1)},
  }));
  const std::size_t at = framed.rfind(kSealedKeyOpening) + kSealedKeyOpening.size();
  std::string sealed_text = canonical::base64url_encode(sealed_key_.bytes());
  // Sized once: no regrowth leaves a copy behind.
  std::string text;
  text.reserve(framed.size() + sealed_text.size());
  text.append(framed, 0, at).append(sealed_text).append(framed, at);
  protocol::wipe(sealed_text);
  return protocol::Secret::taking(text);
}

std::optional<std::vector<std::uint8_t>> DeviceKeyRecord::public_key_bytes() const {
  return canonical::base64url_decode(public_key_.text());
}

LocalDeviceIdentity DeviceKeyRecord::identity() const { return {public_key_, fingerprint_, device_id_}; }

DeviceKeyRecord DeviceKeyRecord::with_device_id(DeviceId device_id) const {
  DeviceKeyRecord copy = *this;
  copy.device_id_ = std::move(device_id);
  return copy;
}

std::optional<DeviceKeyRecord> DeviceKeyRecord::with_policy_witness(ApplicationPolicyWitness witness) const {
  if (!device_id_) return std::nullopt;
  DeviceKeyRecord copy = *this;
  copy.policy_witness_ = std::move(witness);
  return copy;
}

std::string DeviceKeyRecord::debug() const { return "DeviceKeyRecord [REDACTED]"; }

}  // namespace velunor::client::identity
