#include "velunor/client/identity/device_key_record.hpp"

#include "velunor/client/identity/p256.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/reader.hpp"
#include "velunor/protocol/json/scanner.hpp"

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

json::SchemaViolation filter_at(const json::DataPath& path) {
  return json::SchemaViolation::at(path, json::Issue::Filter);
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

std::expected<DeviceKeyRecord, json::SchemaViolation> DeviceKeyRecord::make(
    std::vector<std::uint8_t> sealed_key, std::span<const std::uint8_t> public_key,
    std::optional<DeviceId> device_id) {
  if (sealed_key.empty() || !p256::is_point(public_key)) return std::unexpected(filter_at({}));
  auto key_text = DevicePublicKey::make(NativeText::from_text(canonical::base64url_encode(public_key)));
  if (!key_text) return std::unexpected(filter_at({}));
  auto fingerprint = DeviceKeyFingerprint::make(NativeText::from_text(canonical::sha256_base64url(public_key)));
  if (!fingerprint) return std::unexpected(filter_at({}));
  return DeviceKeyRecord(protocol::Secret(std::move(sealed_key)), std::move(*key_text), std::move(*fingerprint),
                         std::move(device_id), std::nullopt);
}

std::expected<DeviceKeyRecord, DecodeError> DeviceKeyRecord::decode(std::string_view bytes) {
  const auto refused = [](json::SchemaViolation violation) {
    return std::unexpected(DecodeError(std::move(violation)));
  };
  if (bytes.size() > max_stored_bytes) return refused(filter_at({}));
  auto document = json::scanner::parse(bytes);
  if (!document) return std::unexpected(DecodeError(std::move(document.error())));
  auto reader = json::ObjectReader::make(*document, {});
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
  protocol::Secret sealed_key(canonical::base64url_decode(*sealed_text).value_or(std::vector<std::uint8_t>{}));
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
  DeviceKeyRecord record(std::move(sealed_key), std::move(*public_key), std::move(*fingerprint),
                         std::move(*device_id), std::move(witness));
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
  std::string sealed_text = canonical::base64url_encode(sealed_key_.bytes());
  std::string text = canonical::serialize(json::JsonValue::ordered({
      {"deviceId", std::move(device_id)},
      {"fingerprint", json::JsonValue::string(fingerprint_.text())},
      {"format", json::JsonValue::string(kFormat)},
      {"policyWitness", std::move(witness)},
      {"protection", json::JsonValue::string(kProtection)},
      {"publicKey", json::JsonValue::string(public_key_.text())},
      {"sealedKey", json::JsonValue::string(sealed_text)},
      {"version", json::JsonValue::integer(policy_witness_ ? 2 : 1)},
  }));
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
