#pragma once

// Walk steps the generated wire types need beyond the codec's: literal
// enumerations, records with an index signature, members that must be absent
// or may carry a fixed literal, and unions chosen by more than one discriminator.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/json/violation.hpp"
#include "velunor/protocol/runtime/codec.hpp"
#include "velunor/protocol/runtime/context.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::protocol::runtime::codec {

// The position of the first literal that a JSON string equals unit for unit;
// anything else (another string, another kind) is AnyOf at the path.
std::expected<std::size_t, DecodeError> literal_case(const JsonValue& value, const DataPath& path,
                                                     std::span<const std::string_view> literals);

// Opens a record with an index signature: as Record::open, but with no excess
// step, so a strict context does not refuse the members the record keeps.
std::expected<Record, DecodeError> open_indexed(const JsonValue& value, const DataPath& path, const Context& context,
                                                std::string_view type_name, std::string_view root_schema_path,
                                                std::span<const std::string_view> named_keys);

// A member the type forbids: present with any value (null included) is
// InvalidType at path + key.
std::expected<void, DecodeError> absent(const Record& record, std::string_view key);

// An optional fixed literal ("accountDeletion": "available", "flag": true):
// absent is false; present must equal the literal by semantic JSON
// equality, else InvalidType at path + key (a present null included).
std::expected<bool, DecodeError> optional_literal(const Record& record, std::string_view key, const JsonValue& literal);
// The literal when the flag is set, else nothing, which JsonValue::ordered
// leaves out.
std::optional<JsonValue> flag_literal(bool present, JsonValue literal);

// One discriminator of a union member: the key and the literal it must hold.
struct Discriminator {
  std::string_view key;
  std::string_view literal;
};

// Whether every discriminator is present as a string equal to its literal.
bool matches(const JsonValue& value, std::span<const Discriminator> discriminators);

template <class U>
struct KeyedAlternative {
  std::vector<Discriminator> when;
  Decoder<U> decode;
};

// A union whose members are chosen by one or more discriminator members: the
// first alternative whose discriminators all match decodes the whole value at
// the union's path under "members[i]"; no match is AnyOf at the union's path.
template <class U>
std::expected<U, DecodeError> discriminated_by(const JsonValue& value, const DataPath& path, const Context& context,
                                               std::string_view type_name, std::string_view root_schema_path,
                                               std::span<const KeyedAlternative<U>> alternatives) {
  const Context entered = context.enter(type_name, root_schema_path, false);
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    if (matches(value, alternatives[i].when)) {
      return alternatives[i].decode(value, path, entered.child(member_segment(i)));
    }
  }
  return std::unexpected(DecodeError(SchemaViolation::at(path, json::Issue::AnyOf)));
}

}  // namespace velunor::protocol::runtime::codec
