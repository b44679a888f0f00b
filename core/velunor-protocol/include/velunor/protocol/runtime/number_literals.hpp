#pragma once

// Walk steps for wire types that fix a number rather than a string: a fixed
// number member ("version": 1), a type that is one number, a union of number
// literals tried in turn and a union chosen by a number member. A number
// matches by value, so 1 and 1.0 are the same.

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/json/violation.hpp"
#include "velunor/protocol/runtime/codec.hpp"
#include "velunor/protocol/runtime/context.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::protocol::runtime::codec {

// Whether a JSON number equals the number by value (1 and 1.0 alike).
bool equals_number(const JsonValue& value, double number);

// A fixed number member: MissingKey when absent; any value that is not that
// number by value is InvalidType at path + key.
std::expected<void, DecodeError> fixed_number(const Record& record, std::string_view key, double number);

// A type declared as one number: InvalidType for any other value.
std::expected<void, DecodeError> number_literal(const JsonValue& value, const DataPath& path, double number);

// The position of the first number the value equals by value; anything else
// is AnyOf at the path, as a union of number literals that all failed.
std::expected<std::size_t, DecodeError> number_case(const JsonValue& value, const DataPath& path,
                                                    std::span<const double> numbers);

template <class U>
struct NumberAlternative {
  double literal;
  Decoder<U> decode;
};

// A union chosen by a number member ("version": 3): the first alternative
// whose number the member equals decodes the whole value at the union's path
// under "members[i]"; no match is AnyOf at the union's path.
template <class U>
std::expected<U, DecodeError> discriminated_by_number(const JsonValue& value, const DataPath& path,
                                                      const Context& context, std::string_view type_name,
                                                      std::string_view root_schema_path, std::string_view discriminator,
                                                      std::span<const NumberAlternative<U>> alternatives) {
  const Context entered = context.enter(type_name, root_schema_path, false);
  const JsonValue* tag = value.if_object() != nullptr ? value.get(discriminator) : nullptr;
  if (tag != nullptr) {
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
      if (equals_number(*tag, alternatives[i].literal)) {
        return alternatives[i].decode(value, path, entered.child(member_segment(i)));
      }
    }
  }
  return std::unexpected(DecodeError(SchemaViolation::at(path, json::Issue::AnyOf)));
}

}  // namespace velunor::protocol::runtime::codec
