#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/json/violation.hpp"
#include "velunor/protocol/runtime/context.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::protocol::runtime {

// The contract of every generated wire type: a static `decode` from a value,
// its data path and a context, and the wire and decoded JSON forms.
template <class T>
concept NativeSchema =
    requires(const json::JsonValue& value, const json::DataPath& path, const Context& context, const T& t) {
      { T::decode(value, path, context) } -> std::same_as<std::expected<T, DecodeError>>;
      { t.canonical_json() } -> std::same_as<json::JsonValue>;
      { t.decoded_json() } -> std::same_as<json::JsonValue>;
    };

namespace schema {

// The bytes scanned strictly; a scan failure is the Scan case.
std::expected<json::JsonValue, DecodeError> parse(std::string_view bytes);

// `decode` under the default context.
template <NativeSchema T>
std::expected<T, DecodeError> from_json(const json::JsonValue& value, const json::DataPath& path = {}) {
  return T::decode(value, path, Context{});
}

// Scan the bytes strictly, then decode at the root under the default context.
template <NativeSchema T>
std::expected<T, DecodeError> decode_canonical(std::string_view bytes) {
  auto value = parse(bytes);
  if (!value) return std::unexpected(std::move(value.error()));
  return T::decode(*value, json::DataPath{}, Context{});
}

// The canonical JSON text (UTF-8) of the value's wire form.
template <NativeSchema T>
std::string canonical_bytes(const T& value) {
  return json::canonical::serialize(value.canonical_json());
}

}  // namespace schema

// A closed set of stored names. A type joins by specialising ClosedSetNames
// with `members`: an array of (member, stored name) pairs in order.
template <class T>
struct ClosedSetNames;

template <class T>
concept ClosedSet = requires {
  { ClosedSetNames<T>::members[0].first } -> std::convertible_to<T>;
  { ClosedSetNames<T>::members[0].second } -> std::convertible_to<std::string_view>;
};

namespace closed_set {

// The member whose stored name equals the text exactly.
template <ClosedSet T>
std::optional<T> from_raw(std::string_view text) {
  for (const auto& [member, name] : ClosedSetNames<T>::members) {
    if (name == text) return member;
  }
  return std::nullopt;
}

// The stored name of a member.
template <ClosedSet T>
std::string_view name(T member) {
  for (const auto& [candidate, stored] : ClosedSetNames<T>::members) {
    if (candidate == member) return stored;
  }
  return {};
}

// Whether the string's units equal the stored name (ASCII or not).
bool name_matches(std::u16string_view units, std::string_view name);

// The member named by a JSON string; anything else is AnyOf at the path.
template <ClosedSet T>
std::expected<T, json::SchemaViolation> decode(const json::JsonValue& value, const json::DataPath& path) {
  if (const auto* units = value.if_string()) {
    for (const auto& [member, name] : ClosedSetNames<T>::members) {
      if (name_matches(*units, name)) return member;
    }
  }
  return std::unexpected(json::SchemaViolation::at(path, json::Issue::AnyOf));
}

}  // namespace closed_set

}  // namespace velunor::protocol::runtime
