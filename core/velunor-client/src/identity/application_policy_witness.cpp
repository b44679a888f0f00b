#include "velunor/client/identity/application_policy_witness.hpp"

#include <array>
#include <sstream>

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/runtime/reader.hpp"

namespace velunor::client::identity {

namespace json = protocol::json;
namespace closed_set = protocol::runtime::closed_set;

namespace {

bool is_lower_hex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_hash(const std::optional<std::string>& hash) noexcept {
  if (!hash) return true;
  if (hash->size() != 64) return false;
  for (char c : *hash) {
    if (!is_lower_hex(c)) return false;
  }
  return true;
}

// Which hashes each state carries: (scope hash, record hash).
std::pair<bool, bool> hashes_of(WitnessState state) noexcept {
  switch (state) {
    case WitnessState::inactive:
      return {false, false};
    case WitnessState::pending:
    case WitnessState::committed:
      return {true, true};
    case WitnessState::terminal:
    case WitnessState::resetPending:
      return {true, false};
  }
  return {false, false};
}

using json::filter_at;

}  // namespace

std::ostream& operator<<(std::ostream& out, WitnessState state) { return out << closed_set::name(state); }

bool is_lowercase_uuid(std::string_view text) noexcept {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_position = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_position ? text[i] != '-' : !is_lower_hex(text[i])) return false;
  }
  return true;
}

std::expected<ApplicationPolicyWitness, json::SchemaViolation> ApplicationPolicyWitness::make(
    std::string generation, WitnessState state, std::optional<std::string> scope_hash,
    std::optional<std::string> record_hash) {
  const auto [wants_scope, wants_record] = hashes_of(state);
  if (!is_hash(scope_hash) || !is_hash(record_hash) || scope_hash.has_value() != wants_scope ||
      record_hash.has_value() != wants_record || !is_lowercase_uuid(generation)) {
    return std::unexpected(filter_at({}));
  }
  ApplicationPolicyWitness witness(std::move(generation), state, std::move(scope_hash), std::move(record_hash));
  if (json::canonical::serialize(witness.canonical_json()).size() > max_canonical_bytes) {
    return std::unexpected(filter_at({}));
  }
  return witness;
}

json::JsonValue ApplicationPolicyWitness::canonical_json() const {
  auto text_of = [](const std::optional<std::string>& text) -> std::optional<json::JsonValue> {
    if (!text) return std::nullopt;
    return json::JsonValue::string(*text);
  };
  return json::JsonValue::ordered({
      {"formatVersion", json::JsonValue::integer(1)},
      {"generation", json::JsonValue::string(generation_)},
      {"recordHash", text_of(record_hash_)},
      {"scopeHash", text_of(scope_hash_)},
      {"state", json::JsonValue::string(closed_set::name(state_))},
  });
}

std::expected<ApplicationPolicyWitness, json::SchemaViolation> ApplicationPolicyWitness::from_json(
    const json::JsonValue& value, const json::DataPath& path) {
  static constexpr std::array<std::string_view, 5> known = {"formatVersion", "generation", "state", "scopeHash",
                                                            "recordHash"};
  auto reader = protocol::runtime::ObjectReader::make(value, path);
  if (!reader) return std::unexpected(std::move(reader.error()));
  for (const auto& key : reader->keys()) {
    bool is_known = false;
    for (auto name : known) is_known = is_known || key == name;
    if (!is_known) return std::unexpected(filter_at(path));
  }
  auto format_version = reader->integer("formatVersion");
  if (!format_version) return std::unexpected(std::move(format_version.error()));
  if (*format_version != 1) return std::unexpected(filter_at(path));
  auto generation = reader->text("generation");
  if (!generation) return std::unexpected(std::move(generation.error()));
  auto state_text = reader->text("state");
  if (!state_text) return std::unexpected(std::move(state_text.error()));
  auto state = reader->closed_set<WitnessState>("state");
  if (!state) return std::unexpected(std::move(state.error()));
  auto scope_hash = reader->optional_text("scopeHash");
  if (!scope_hash) return std::unexpected(std::move(scope_hash.error()));
  auto record_hash = reader->optional_text("recordHash");
  if (!record_hash) return std::unexpected(std::move(record_hash.error()));
  return make(std::move(*generation), *state, std::move(*scope_hash), std::move(*record_hash));
}

std::string ApplicationPolicyWitness::debug() const {
  std::ostringstream out;
  out << "ApplicationPolicyWitness { generation: \"" << generation_ << "\", state: " << state_
      << ", scope_hash: " << (scope_hash_ ? "\"" + *scope_hash_ + "\"" : "None")
      << ", record_hash: " << (record_hash_ ? "\"" + *record_hash_ + "\"" : "None") << " }";
  return out.str();
}

}  // namespace velunor::client::identity
