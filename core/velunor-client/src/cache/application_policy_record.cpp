#include "velunor/client/cache/application_policy_record.hpp"

#include "velunor/client/identity/application_policy_witness.hpp"
#include "velunor/protocol/generated/text_context.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/runtime/reader.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/views/application_policy.hpp"

namespace velunor::client::cache {

namespace json = protocol::json;
namespace generated = protocol::generated;
namespace closed_set = protocol::runtime::closed_set;
namespace normal = protocol::views::application_policy;

namespace {

bool names_mac_application(const generated::ApplicationDenial& denial) noexcept {
  return std::holds_alternative<generated::MacApplication>(denial.application().value());
}

template <typename T>
std::unexpected<LocalDecodeError> refused(T&& error) {
  return std::unexpected(LocalDecodeError(std::forward<T>(error)));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, RecordState state) { return out << closed_set::name(state); }

json::JsonValue ApplicationPolicyRecord::canonical_json() const {
  json::JsonArray denials;
  denials.reserve(cumulative.size());
  for (const auto& denial : cumulative) denials.push_back(denial.canonical_json());
  std::optional<json::JsonValue> policy;
  if (accepted) policy = accepted->canonical_json();
  return json::JsonValue::ordered({
      {"storedAtMs", json::JsonValue::integer(stored_at_ms)},
      {"value", json::JsonValue::ordered({
                    {"generation", json::JsonValue::string(generation)},
                    {"scopeHash", json::JsonValue::string(scope_hash)},
                    {"state", json::JsonValue::string(closed_set::name(state))},
                    {"accepted", std::move(policy)},
                    {"cumulative", json::JsonValue::array(std::move(denials))},
                })},
  });
}

std::expected<ApplicationPolicyRecord, LocalDecodeError> ApplicationPolicyRecord::from_json(
    const json::JsonValue& value, const json::DataPath& path) {
  auto outer = protocol::runtime::ObjectReader::make(value, path);
  if (!outer) return refused(std::move(outer.error()));
  auto stored_at = outer->integer("storedAtMs");
  if (!stored_at) return refused(std::move(stored_at.error()));
  if (*stored_at < 0) return refused(LocalDecodeError::at(path, json::Issue::Filter));
  auto inner_value = outer->required_raw("value");
  if (!inner_value) return refused(std::move(inner_value.error()));
  auto reader = protocol::runtime::ObjectReader::make(**inner_value, outer->child_path("value"));
  if (!reader) return refused(std::move(reader.error()));
  const json::DataPath& at = reader->path();

  auto generation = reader->text("generation");
  if (!generation) return refused(std::move(generation.error()));
  auto scope_hash = reader->value<generated::TextHash>("scopeHash");
  if (!scope_hash) return refused(violation(scope_hash.error(), reader->child_path("scopeHash")));
  auto state = reader->closed_set<RecordState>("state");
  if (!state) return refused(std::move(state.error()));
  auto accepted = reader->optional_value<generated::ApplicationPolicy>("accepted");
  if (!accepted) return refused(violation(accepted.error(), at));
  auto cumulative = reader->array<generated::ApplicationDenial>("cumulative", false, max_denials);
  if (!cumulative) return refused(violation(cumulative.error(), at));

  auto consistent = [&](bool condition) -> std::expected<void, LocalDecodeError> {
    if (condition) return {};
    return refused(LocalDecodeError::at(at, json::Issue::Filter));
  };
  if (auto checked = consistent(identity::is_lowercase_uuid(*generation)); !checked) {
    return std::unexpected(checked.error());
  }
  if (auto checked = consistent(accepted->has_value() == (*state == RecordState::Active)); !checked) {
    return std::unexpected(checked.error());
  }
  if (auto checked = consistent(*state == RecordState::Active || cumulative->empty()); !checked) {
    return std::unexpected(checked.error());
  }
  auto normalised = normal::normalized(*cumulative);
  if (!normalised) return refused(violation(normalised.error(), at));
  if (auto checked = consistent(*normalised == *cumulative); !checked) return std::unexpected(checked.error());
  if (*accepted) {
    const generated::ApplicationPolicy& policy = **accepted;
    auto policy_normalised = normal::normalized(policy);
    if (!policy_normalised) return refused(violation(policy_normalised.error(), at));
    if (auto checked = consistent(*policy_normalised == policy); !checked) return std::unexpected(checked.error());
    const bool macos = policy.scope().platform().value() == generated::Platform::macos;
    for (const auto& denial : *cumulative) {
      if (auto checked = consistent(names_mac_application(denial) == macos); !checked) {
        return std::unexpected(checked.error());
      }
    }
    std::vector<generated::ApplicationDenial> joined = *cumulative;
    joined.insert(joined.end(), policy.rules().begin(), policy.rules().end());
    auto merged = normal::normalized(joined);
    if (!merged) return refused(violation(merged.error(), at));
    if (auto checked = consistent(*merged == *cumulative); !checked) return std::unexpected(checked.error());
  }
  if (auto checked = consistent(denial_bytes(*cumulative).size() <= max_denial_bytes); !checked) {
    return std::unexpected(checked.error());
  }
  return ApplicationPolicyRecord{
      .generation = std::move(*generation),
      .scope_hash = scope_hash->text(),
      .state = *state,
      .accepted = std::move(*accepted),
      .cumulative = std::move(*cumulative),
      .stored_at_ms = *stored_at,
  };
}

std::string ApplicationPolicyRecord::digest() const {
  return policy_digest(json::canonical::serialize(canonical_json()));
}

std::ostream& operator<<(std::ostream& out, const ApplicationPolicyRecord& record) {
  return out << "ApplicationPolicyRecord { generation: \"" << record.generation << "\", state: " << record.state
             << ", denials: " << record.cumulative.size() << ", stored_at_ms: " << record.stored_at_ms << " }";
}

std::string policy_digest(std::string_view bytes) { return protocol::text::sha256_hex(bytes); }

std::string denial_bytes(std::span<const generated::ApplicationDenial> denials) {
  json::JsonArray array;
  array.reserve(denials.size());
  for (const auto& denial : denials) array.push_back(denial.canonical_json());
  return json::canonical::serialize(json::JsonValue::array(std::move(array)));
}

}  // namespace velunor::client::cache
