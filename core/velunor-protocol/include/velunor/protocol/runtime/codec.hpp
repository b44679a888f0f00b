#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/json/violation.hpp"
#include "velunor/protocol/runtime/context.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/runtime/value.hpp"

// The shared walk every generated decode stands on. A record's decode reads:
//
//   auto record = codec::Record::open(value, path, context, "ClientHello", "$", keys);
//   if (!record) return std::unexpected(record.error());
//   if (auto tag = record->literal("type", "clientHello"); !tag) return std::unexpected(tag.error());
//   auto version = record->required<ProtocolVersion>("protocolVersion");
//   if (!version) return std::unexpected(version.error());
//   auto note = record->optional_with("note", [](const JsonValue& v, const DataPath& p, const Context& c) {
//     return codec::text(v, p, c, {Check::field("text.scalarMax", "String", params, "at most 64 ...")});
//   });
//   ...
//   return record->finish(ClientHello(...), record_checks());
//
// and its writers `JsonValue::ordered({{"type", JsonValue::string("clientHello")},
// {"protocolVersion", codec::canonical(version_)}, ...})`.

namespace velunor::protocol::runtime {

// One open extra member of a record that admits undeclared members.
struct MapEntry {
  std::u16string key_units;
  json::JsonValue value;

  // MapEntry { key: NativeText { units: [...] }, value: <canonical JSON> }
  std::string debug() const;
  // Same key units and structurally equal values.
  friend bool operator==(const MapEntry&, const MapEntry&) = default;
};

namespace codec {

using json::DataPath;
using json::JsonValue;
using json::SchemaViolation;

// ---- The primitive steps ----------------------------------------------------

// The member list of an object with distinct keys; InvalidType for a
// non-object, UnexpectedKey at the first repeated key.
std::expected<const json::JsonObject*, SchemaViolation> object(const JsonValue& value, const DataPath& path);
// The last member with the key; MissingKey at path + key.
std::expected<const JsonValue*, SchemaViolation> required(const JsonValue& value, std::string_view key,
                                                          const DataPath& path);
// Only when strict: UnexpectedKey at the first member outside the allowed keys.
std::expected<void, SchemaViolation> excess(const JsonValue& value, std::span<const std::string_view> allowed,
                                            bool strict, const DataPath& path);
// The binary64 of a JSON number; with `admit_non_finite` also the strings
// "NaN", "Infinity" and "-Infinity". InvalidType otherwise.
std::expected<double, SchemaViolation> number(const JsonValue& value, const DataPath& path, bool admit_non_finite);
DataPath at(const DataPath& path, std::string segment);
DataPath path_with(const DataPath& path, std::string_view key);
// The violation a union tried in turn reports when every member failed.
SchemaViolation union_failure(std::span<const SchemaViolation> failures, const DataPath& path);

// ---- Scalars ----------------------------------------------------------------

// A JSON string (else InvalidType), checked, as units.
std::expected<NativeText, DecodeError> text(const JsonValue& value, const DataPath& path, const Context& context,
                                            const std::vector<Check>& checks = {});
// A JSON number (else InvalidType), checked on its binary64 value, then held
// as a signed 64-bit integer (Filter without expectation when not integral or
// out of range).
std::expected<std::int64_t, DecodeError> whole_number(const JsonValue& value, const DataPath& path,
                                                      const Context& context, const std::vector<Check>& checks = {});
// A JSON boolean, else InvalidType.
std::expected<bool, DecodeError> boolean(const JsonValue& value, const DataPath& path);
// A type declared as one plain literal: InvalidType for any other value.
std::expected<void, DecodeError> plain_literal(const JsonValue& value, const DataPath& path, std::string_view literal);

// ---- Decoding by type -------------------------------------------------------

template <class T>
using Decoder = std::expected<T, DecodeError> (*)(const JsonValue&, const DataPath&, const Context&);

// How a member of type T decodes when it carries no checks of its own.
template <class T>
struct Decode {
  static std::expected<T, DecodeError> decode(const JsonValue& value, const DataPath& path, const Context& context) {
    if constexpr (ClosedSet<T>) {
      return closed_set::decode<T>(value, path);
    } else {
      return T::decode(value, path, context);
    }
  }
};

template <class T>
std::expected<T, DecodeError> decode(const JsonValue& value, const DataPath& path, const Context& context) {
  return Decode<T>::decode(value, path, context);
}

// One union case: decode the member type M and wrap it into the union U.
template <class U, class M>
std::expected<U, DecodeError> decode_case(const JsonValue& value, const DataPath& path, const Context& context) {
  auto member = codec::decode<M>(value, path, context);
  if (!member) return std::unexpected(std::move(member.error()));
  return U(std::move(*member));
}

// The array's items in order, each at path + index. A plain array decodes
// every item under the schema segment "rest[0]"; a non-empty one its first
// item under "elements[0]" and refuses an empty array with MissingKey at
// path + "0". The array checks run last, on the items' decoded forms.
template <class F>
auto array_with(const JsonValue& value, const DataPath& path, const Context& context, F&& decode_item,
                bool non_empty = false, const std::vector<Check>& checks = {})
    -> std::expected<
        std::vector<typename std::invoke_result_t<F&, const JsonValue&, const DataPath&, const Context&>::value_type>,
        DecodeError>;

template <class T>
std::expected<std::vector<T>, DecodeError> array(const JsonValue& value, const DataPath& path, const Context& context,
                                                 bool non_empty = false, const std::vector<Check>& checks = {}) {
  return array_with(value, path, context, &codec::decode<T>, non_empty, checks);
}

template <class T>
struct Decode<std::vector<T>> {
  static std::expected<std::vector<T>, DecodeError> decode(const JsonValue& value, const DataPath& path,
                                                           const Context& context) {
    return codec::array<T>(value, path, context);
  }
};
template <>
struct Decode<NativeText> {
  static std::expected<NativeText, DecodeError> decode(const JsonValue& value, const DataPath& path,
                                                       const Context& context) {
    return codec::text(value, path, context);
  }
};
template <>
struct Decode<std::int64_t> {
  static std::expected<std::int64_t, DecodeError> decode(const JsonValue& value, const DataPath& path,
                                                         const Context& context) {
    return codec::whole_number(value, path, context);
  }
};
template <>
struct Decode<bool> {
  static std::expected<bool, DecodeError> decode(const JsonValue& value, const DataPath& path, const Context&) {
    return codec::boolean(value, path);
  }
};
// A member of any JSON value: kept as it is.
template <>
struct Decode<JsonValue> {
  static std::expected<JsonValue, DecodeError> decode(const JsonValue& value, const DataPath&, const Context&) {
    return value;
  }
};

// ---- Records ----------------------------------------------------------------

// The walk of one record: opened once (enter, object, excess), then asked for
// its members in declaration order, then finished with its record checks.
class Record {
 public:
  // Enters the type (name and root schema path), checks the value is an
  // object with distinct keys, and, under a strict context, that every key is
  // allowed. Members are decoded under the schema segment "fields." + key.
  static std::expected<Record, DecodeError> open(const JsonValue& value, const DataPath& path, const Context& context,
                                                 std::string_view type_name, std::string_view root_schema_path,
                                                 std::span<const std::string_view> allowed_keys);
  // As `open`, for a record that keeps its undeclared members (an index
  // signature): there is no excess step, whatever the context's strictness.
  static std::expected<Record, DecodeError> open_keeping_extras(const JsonValue& value, const DataPath& path,
                                                                const Context& context, std::string_view type_name,
                                                                std::string_view root_schema_path);
  // The same without entering: for re-reading the decoded form of an
  // encoded/decoded pair under `context` with the segment "decoded.fields.".
  static std::expected<Record, DecodeError> read(const JsonValue& value, const DataPath& path, const Context& context,
                                                 std::span<const std::string_view> allowed_keys,
                                                 std::string_view member_segment);

  // A required member decoded by `decode_member` at path + key, schema
  // segment + key. MissingKey when absent.
  template <class F>
  auto required_with(std::string_view key, F&& decode_member) const
      -> std::invoke_result_t<F&, const JsonValue&, const DataPath&, const Context&> {
    auto member = codec::required(*value_, key, path_);
    if (!member) return std::unexpected(DecodeError(std::move(member.error())));
    return decode_member(**member, codec::path_with(path_, key), member_context(key));
  }
  template <class T>
  std::expected<T, DecodeError> required(std::string_view key) const {
    return required_with(key, &codec::decode<T>);
  }

  // An optional member: absent gives none; present (null included) decodes
  // like a required member.
  template <class F>
  auto optional_with(std::string_view key, F&& decode_member) const -> std::expected<
      std::optional<typename std::invoke_result_t<F&, const JsonValue&, const DataPath&, const Context&>::value_type>,
      DecodeError> {
    const JsonValue* member = value_->get(key);
    if (member == nullptr) return std::nullopt;
    auto decoded = decode_member(*member, codec::path_with(path_, key), member_context(key));
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return std::optional(std::move(*decoded));
  }
  template <class T>
  std::expected<std::optional<T>, DecodeError> optional(std::string_view key) const {
    return optional_with(key, &codec::decode<T>);
  }

  // A fixed literal member ("type": "clientHello"): MissingKey when absent,
  // InvalidType at path + key for any other value.
  std::expected<void, DecodeError> literal(std::string_view key, std::string_view literal) const;

  // The members not named by the type, in input order, for a record with an
  // index signature.
  std::expected<std::vector<MapEntry>, DecodeError> extras(std::span<const std::string_view> named_keys) const;

  // The record checks on the finished value's decoded form; the value itself
  // when they pass.
  template <class T>
  std::expected<T, DecodeError> finish(T value, const std::vector<Check>& checks) const {
    if (!checks.empty()) {
      auto checked = context_.require(checks, RuleValue::from_json(value.decoded_json()), path_);
      if (!checked) return std::unexpected(std::move(checked.error()));
    }
    return value;
  }

  const JsonValue& value() const noexcept { return *value_; }
  const DataPath& path() const noexcept { return path_; }
  const Context& context() const noexcept { return context_; }

 private:
  Record(const JsonValue& value, DataPath path, Context context, std::string_view member_segment)
      : value_(&value), path_(std::move(path)), context_(std::move(context)), member_segment_(member_segment) {}
  Context member_context(std::string_view key) const;

  const JsonValue* value_;
  DataPath path_;
  Context context_;
  std::string member_segment_;
};

// ---- Unions -----------------------------------------------------------------

// "members[i]"
std::string member_segment(std::size_t index);

template <class U>
struct Alternative {
  std::string_view literal;
  Decoder<U> decode;
};

// A union selected by a discriminator member ("type", "_tag", ...): the
// first alternative whose literal equals it decodes the whole value at the
// union's path under "members[i]"; no match is AnyOf at the union's path.
template <class U>
std::expected<U, DecodeError> discriminated(const JsonValue& value, const DataPath& path, const Context& context,
                                            std::string_view type_name, std::string_view root_schema_path,
                                            std::string_view discriminator,
                                            std::span<const Alternative<U>> alternatives) {
  const Context entered = context.enter(type_name, root_schema_path, false);
  const JsonValue* tag = value.get(discriminator);
  const auto* tag_units = tag != nullptr ? tag->if_string() : nullptr;
  if (tag_units != nullptr) {
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
      if (closed_set::name_matches(*tag_units, alternatives[i].literal)) {
        return alternatives[i].decode(value, path, entered.child(member_segment(i)));
      }
    }
  }
  return std::unexpected(DecodeError(SchemaViolation::at(path, json::Issue::AnyOf)));
}

// A union whose members are tried in turn: the first success; when all fail,
// the violation `union_failure` chooses. A rule runtime error ends the union
// at once.
template <class U>
std::expected<U, DecodeError> first_match(const JsonValue& value, const DataPath& path, const Context& context,
                                          std::string_view type_name, std::string_view root_schema_path,
                                          std::span<const Decoder<U>> members) {
  const Context entered = context.enter(type_name, root_schema_path, false);
  std::vector<SchemaViolation> failures;
  failures.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    auto decoded = members[i](value, path, entered.child(member_segment(i)));
    if (decoded) return decoded;
    const auto* violation = decoded.error().violation();
    if (violation == nullptr) return decoded;
    failures.push_back(*violation);
  }
  return std::unexpected(DecodeError(union_failure(failures, path)));
}

// ---- Writers ----------------------------------------------------------------

// Which JSON form a writer gives: the wire form, or the decoded form (they
// differ only inside encoded/decoded pairs).
enum class Form { Wire, Decoded };

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_list = false;
template <class T>
inline constexpr bool is_list<std::vector<T>> = true;

// A member's JSON in the given form: text as a string of its units, whole
// numbers as integers, closed sets as their stored names, lists item by item,
// generated types through their own writer. An optional member gives none
// when absent, as JsonValue::ordered takes it.
template <Form F, class T>
auto write(const T& value) {
  if constexpr (std::is_same_v<T, NativeText>) {
    return JsonValue::string_units(value.units);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return JsonValue::integer(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return JsonValue::boolean(value);
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    return value;
  } else if constexpr (ClosedSet<T>) {
    return JsonValue::string(closed_set::name(value));
  } else if constexpr (is_optional<T>) {
    if (!value) return std::optional<JsonValue>();
    return std::optional<JsonValue>(codec::write<F>(*value));
  } else if constexpr (is_list<T>) {
    json::JsonArray out;
    out.reserve(value.size());
    for (const auto& item : value) out.push_back(codec::write<F>(item));
    return JsonValue::array(std::move(out));
  } else if constexpr (F == Form::Wire) {
    return value.canonical_json();
  } else {
    return value.decoded_json();
  }
}

template <class T>
auto canonical(const T& value) {
  return codec::write<Form::Wire>(value);
}
template <class T>
auto decoded(const T& value) {
  return codec::write<Form::Decoded>(value);
}

// The object of the named members followed by the kept extras, in order.
JsonValue with_extras(JsonValue object, const std::vector<MapEntry>& extras);

// ---- Debug forms ------------------------------------------------------------

// The mark of a field holding a secret or personal data: "[REDACTED]".
std::string redacted();

std::string debug(const NativeText& text);
std::string debug(std::int64_t number);
std::string debug(bool flag);
std::string debug(const JsonValue& value);
std::string debug(const MapEntry& entry);
template <class T>
  requires requires(const T& t) {
    { t.debug() } -> std::convertible_to<std::string>;
  }
std::string debug(const T& value) {
  return value.debug();
}
template <class T>
std::string debug(const std::vector<T>& items);
template <class T>
std::string debug(const std::optional<T>& member) {
  return member ? "Some(" + codec::debug(*member) + ")" : std::string("None");
}
template <class T>
std::string debug(const std::vector<T>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ", ";
    out += codec::debug(items[i]);
  }
  return out + "]";
}

// "TypeName { field: form, other: form }", or the bare name without fields.
std::string debug_record(std::string_view type_name,
                         std::initializer_list<std::pair<std::string_view, std::string>> fields);

// ---- Template bodies ----------------------------------------------------------

// True when no observer watches and every check is a length bound counted in
// elements.
bool counts_elements_only(const Context& context, const std::vector<Check>& checks);

std::expected<const json::JsonArray*, DecodeError> array_items(const JsonValue& value, const DataPath& path,
                                                               bool non_empty);

template <class F>
auto array_with(const JsonValue& value, const DataPath& path, const Context& context, F&& decode_item, bool non_empty,
                const std::vector<Check>& checks)
    -> std::expected<
        std::vector<typename std::invoke_result_t<F&, const JsonValue&, const DataPath&, const Context&>::value_type>,
        DecodeError> {
  using Item = typename std::invoke_result_t<F&, const JsonValue&, const DataPath&, const Context&>::value_type;
  auto elements = array_items(value, path, non_empty);
  if (!elements) return std::unexpected(std::move(elements.error()));
  std::vector<Item> items;
  items.reserve((*elements)->size());
  const Context rest = context.child("rest[0]");
  for (std::size_t i = 0; i < (*elements)->size(); ++i) {
    const Context item_context = (non_empty && i == 0) ? context.child("elements[0]") : rest;
    auto item = decode_item((**elements)[i], codec::at(path, std::to_string(i)), item_context);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  // Checks that only count the elements pass or fail alike on any elements;
  // the decoded form is built only for others, for an observer, and for the
  // error of a failure, which may point into the elements.
  if (!checks.empty() && counts_elements_only(context, checks) &&
      context.require(checks, RuleValue(RuleArray(items.size())), path)) {
    return items;
  }
  if (!checks.empty()) {
    RuleArray decoded_items;
    decoded_items.reserve(items.size());
    for (const auto& item : items) decoded_items.push_back(RuleValue::from_json(codec::decoded(item)));
    auto checked = context.require(checks, RuleValue(std::move(decoded_items)), path);
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  return items;
}

}  // namespace codec
}  // namespace velunor::protocol::runtime
