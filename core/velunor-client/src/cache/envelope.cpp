#include "velunor/client/cache/envelope.hpp"

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/runtime/reader.hpp"

namespace velunor::client::cache {

namespace json = protocol::json;
namespace generated = protocol::generated;

namespace {

constexpr std::string_view kPolicyKey = "applicationPolicy";
constexpr std::string_view kPreferencesKey = "preferences";
constexpr std::string_view kRequirementsKey = "protocolRequirements";
constexpr std::string_view kUsageKey = "usage";

template <typename T>
std::optional<json::JsonValue> stamped_json(const std::optional<Stamped<T>>& entry) {
  if (!entry) return std::nullopt;
  return json::JsonValue::ordered({
      {"storedAtMs", json::JsonValue::integer(entry->stored_at_ms)},
      {"value", entry->value.canonical_json()},
  });
}

template <typename T>
std::expected<std::optional<Stamped<T>>, LocalDecodeError> stamped(const protocol::runtime::ObjectReader& entries,
                                                                   std::string_view key) {
  auto member = entries.optional_raw(key);
  if (!member) return std::unexpected(std::move(member.error()));
  if (*member == nullptr) return std::nullopt;
  auto reader = protocol::runtime::ObjectReader::make(**member, entries.child_path(key));
  if (!reader) return std::unexpected(std::move(reader.error()));
  auto stored_at = reader->integer("storedAtMs");
  if (!stored_at) return std::unexpected(std::move(stored_at.error()));
  if (*stored_at < 0) return std::unexpected(LocalDecodeError::at(reader->path(), json::Issue::Filter));
  auto value = reader->value<T>("value");
  if (!value) return std::unexpected(violation(value.error(), reader->path()));
  return Stamped<T>{.stored_at_ms = *stored_at, .value = std::move(*value)};
}

template <typename T>
const char* held(const std::optional<T>& entry) {
  return entry ? "Some(..)" : "None";
}

}  // namespace

std::string SnapshotEnvelope::canonical_data() const {
  std::optional<json::JsonValue> policy;
  if (application_policy) policy = application_policy->canonical_json();
  std::optional<json::JsonValue> user;
  if (user_id) user = user_id->canonical_json();
  const std::int64_t version = application_policy ? 2 : 1;
  return json::canonical::serialize(json::JsonValue::ordered({
      {"deviceId", device_id.canonical_json()},
      {"entries", json::JsonValue::ordered({
                      {kPolicyKey, std::move(policy)},
                      {kPreferencesKey, stamped_json(preferences)},
                      {kRequirementsKey, stamped_json(protocol_requirements)},
                      {kUsageKey, stamped_json(usage)},
                  })},
      {"format", json::JsonValue::string(format_label)},
      {"userId", std::move(user)},
      {"version", json::JsonValue::integer(version)},
  }));
}

std::expected<SnapshotEnvelope, LocalDecodeError> SnapshotEnvelope::decode(std::string_view bytes) {
  auto document = json::scanner::parse(bytes);
  if (!document) return std::unexpected(LocalDecodeError::malformed());
  auto root = protocol::runtime::ObjectReader::make(*document, {});
  if (!root) return std::unexpected(std::move(root.error()));
  if (auto format = root->literal_text("format", format_label); !format) {
    return std::unexpected(std::move(format.error()));
  }
  auto version = root->integer("version");
  if (!version) return std::unexpected(std::move(version.error()));
  if (*version != 1 && *version != 2) return std::unexpected(LocalDecodeError::at({}, json::Issue::Filter));
  auto device_id = root->value<generated::DeviceId>("deviceId");
  if (!device_id) return std::unexpected(violation(device_id.error(), {}));
  auto user_id = root->optional_value<generated::UserId>("userId");
  if (!user_id) return std::unexpected(violation(user_id.error(), {}));
  auto entries_member = root->required_raw("entries");
  if (!entries_member) return std::unexpected(std::move(entries_member.error()));
  auto entries = protocol::runtime::ObjectReader::make(**entries_member, root->child_path("entries"));
  if (!entries) return std::unexpected(std::move(entries.error()));

  SnapshotEnvelope envelope{.device_id = std::move(*device_id), .user_id = std::move(*user_id)};
  auto preferences = stamped<generated::Preferences>(*entries, kPreferencesKey);
  if (!preferences) return std::unexpected(std::move(preferences.error()));
  envelope.preferences = std::move(*preferences);
  auto usage = stamped<generated::UsageSummaryResponse>(*entries, kUsageKey);
  if (!usage) return std::unexpected(std::move(usage.error()));
  envelope.usage = std::move(*usage);
  auto requirements = stamped<generated::ProtocolRequirements>(*entries, kRequirementsKey);
  if (!requirements) return std::unexpected(std::move(requirements.error()));
  envelope.protocol_requirements = std::move(*requirements);
  if (*version == 2) {
    auto member = entries->required_raw(kPolicyKey);
    if (!member) return std::unexpected(std::move(member.error()));
    auto record = ApplicationPolicyRecord::from_json(**member, entries->child_path(kPolicyKey));
    if (!record) return std::unexpected(std::move(record.error()));
    envelope.application_policy = std::move(*record);
  }
  // Anything the steps above did not name, and any form other than the
  // canonical one, shows up as a difference here.
  if (envelope.canonical_data() != bytes) return std::unexpected(LocalDecodeError::at({}, json::Issue::UnexpectedKey));
  return envelope;
}

std::ostream& operator<<(std::ostream& out, const SnapshotEnvelope& envelope) {
  return out << "SnapshotEnvelope { device_id: " << envelope.device_id.text() << ", user_id: " << held(envelope.user_id)
             << ", preferences: " << held(envelope.preferences) << ", usage: " << held(envelope.usage)
             << ", protocol_requirements: " << held(envelope.protocol_requirements)
             << ", application_policy: " << held(envelope.application_policy) << " }";
}

}  // namespace velunor::client::cache
