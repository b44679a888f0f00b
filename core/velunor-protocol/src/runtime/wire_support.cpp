#include "velunor/protocol/runtime/wire_support.hpp"

#include <string>

#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::protocol::runtime::codec {

std::expected<std::size_t, DecodeError> literal_case(const JsonValue& value, const DataPath& path,
                                                     std::span<const std::string_view> literals) {
  if (const auto* units = value.if_string()) {
    for (std::size_t i = 0; i < literals.size(); ++i) {
      if (closed_set::name_matches(*units, literals[i])) return i;
    }
  }
  return std::unexpected(DecodeError(SchemaViolation::at(path, json::Issue::AnyOf)));
}

std::expected<Record, DecodeError> open_indexed(const JsonValue& value, const DataPath& path, const Context& context,
                                                std::string_view type_name, std::string_view root_schema_path,
                                                std::span<const std::string_view> /*named_keys*/) {
  return Record::open_keeping_extras(value, path, context, type_name, root_schema_path);
}

std::expected<void, DecodeError> absent(const Record& record, std::string_view key) {
  if (record.value().get(key) == nullptr) return {};
  return std::unexpected(DecodeError(SchemaViolation::at(path_with(record.path(), key), json::Issue::InvalidType)));
}

std::expected<bool, DecodeError> optional_literal(const Record& record, std::string_view key,
                                                  const JsonValue& literal) {
  const JsonValue* member = record.value().get(key);
  if (member == nullptr) return false;
  if (member->semantically_equals(literal)) return true;
  return std::unexpected(DecodeError(SchemaViolation::at(path_with(record.path(), key), json::Issue::InvalidType)));
}

std::optional<JsonValue> flag_literal(bool present, JsonValue literal) {
  if (!present) return std::nullopt;
  return literal;
}

bool matches(const JsonValue& value, std::span<const Discriminator> discriminators) {
  for (const auto& [key, literal] : discriminators) {
    const JsonValue* member = value.get(key);
    const auto* units = member != nullptr ? member->if_string() : nullptr;
    if (units == nullptr || !closed_set::name_matches(*units, literal)) return false;
  }
  return true;
}

}  // namespace velunor::protocol::runtime::codec
