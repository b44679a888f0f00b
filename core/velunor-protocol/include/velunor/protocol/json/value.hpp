#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velunor::protocol::json {

// A JSON string as UTF-16 code units; unpaired surrogates are allowed and kept.
using JsonString = std::u16string;

// The units of a JSON string converted to text (lossy: unpaired surrogates
// become U+FFFD).
std::string string_text(std::u16string_view units);

class JsonValue;
struct JsonEntry;

using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonEntry>;

// The tag numbers are fixed in this order.
enum class JsonKind : std::uint8_t {
  Null = 0,
  Bool = 1,
  Integer = 2,
  Float = 3,
  String = 4,
  Array = 5,
  Object = 6,
};

// One (key, optional value) pair of JsonValue::ordered; absent values are left out.
using OrderedPair = std::pair<std::string_view, std::optional<JsonValue>>;

// The protocol's own JSON value: an owned tree with UTF-16 strings, distinct
// integer and binary64 kinds, and objects that keep their member order (and
// may hold repeated keys when built by code; lookups take the last one).
class JsonValue {
 public:
  // The constructors and factories are defined below JsonEntry: building or
  // returning a value instantiates the payload's alternatives, and an
  // object's entries must be complete by then.
  JsonValue() noexcept = default;  // Null
  explicit JsonValue(std::nullptr_t) noexcept;
  explicit JsonValue(bool value) noexcept;
  explicit JsonValue(std::int64_t value) noexcept;
  explicit JsonValue(double value) noexcept;
  explicit JsonValue(JsonString value) noexcept;
  explicit JsonValue(JsonArray value) noexcept;
  explicit JsonValue(JsonObject value) noexcept;

  static JsonValue null() noexcept;
  static JsonValue boolean(bool value) noexcept;
  static JsonValue integer(std::int64_t value) noexcept;
  static JsonValue number(double value) noexcept;
  // A String holding the UTF-16 encoding of a UTF-8 text.
  static JsonValue string(std::string_view text);
  static JsonValue string_units(JsonString units) noexcept;
  static JsonValue array() noexcept;
  static JsonValue array(JsonArray elements) noexcept;
  static JsonValue object() noexcept;
  static JsonValue object(JsonObject members) noexcept;
  // An Object of the pairs in the given order; pairs without a value are left out.
  static JsonValue ordered(std::vector<OrderedPair> pairs);
  // The member-building step shared by every generated writer and constructor.
  static JsonObject ordered_members(std::vector<OrderedPair> pairs);

  JsonKind kind() const noexcept { return static_cast<JsonKind>(payload_.index()); }
  bool is_null() const noexcept { return kind() == JsonKind::Null; }

  const bool* if_bool() const noexcept { return std::get_if<bool>(&payload_); }
  const std::int64_t* if_integer() const noexcept { return std::get_if<std::int64_t>(&payload_); }
  const double* if_float() const noexcept { return std::get_if<double>(&payload_); }
  const JsonString* if_string() const noexcept { return std::get_if<JsonString>(&payload_); }
  const JsonArray* if_array() const noexcept { return std::get_if<JsonArray>(&payload_); }
  const JsonObject* if_object() const noexcept { return std::get_if<JsonObject>(&payload_); }
  JsonString* if_string() noexcept { return std::get_if<JsonString>(&payload_); }
  JsonArray* if_array() noexcept { return std::get_if<JsonArray>(&payload_); }
  JsonObject* if_object() noexcept { return std::get_if<JsonObject>(&payload_); }

  // The value of the last member with this key; null for a non-object or a missing key.
  const JsonValue* get(std::string_view key) const;
  const JsonValue* get_units(std::u16string_view key) const noexcept;

  // For a String, its units converted to text (lossy); absent for other kinds.
  std::optional<std::string> text() const;

  // False only for a String holding an unpaired surrogate.
  bool is_well_formed_text() const noexcept;

  // Numbers compare across kinds, object member order and repeats are ignored.
  bool semantically_equals(const JsonValue& other) const;

  // Structural equality: same kinds, IEEE float equality, ordered members.
  friend bool operator==(const JsonValue& a, const JsonValue& b) noexcept;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, JsonString, JsonArray, JsonObject> payload_;
};

// One object member: the key as UTF-16 units, then the value.
struct JsonEntry {
  JsonString key_units;
  JsonValue value;

  JsonEntry() = default;
  JsonEntry(JsonString key, JsonValue member_value) noexcept
      : key_units(std::move(key)), value(std::move(member_value)) {}
  static JsonEntry make(std::string_view key, JsonValue value);
  std::string key() const { return string_text(key_units); }

  friend bool operator==(const JsonEntry& a, const JsonEntry& b) noexcept {
    return a.key_units == b.key_units && a.value == b.value;
  }
};

inline JsonValue::JsonValue(std::nullptr_t) noexcept {}
inline JsonValue JsonValue::null() noexcept { return JsonValue(); }
inline JsonValue JsonValue::boolean(bool value) noexcept { return JsonValue(value); }
inline JsonValue JsonValue::integer(std::int64_t value) noexcept { return JsonValue(value); }
inline JsonValue JsonValue::number(double value) noexcept { return JsonValue(value); }
inline JsonValue JsonValue::string_units(JsonString units) noexcept { return JsonValue(std::move(units)); }
inline JsonValue::JsonValue(bool value) noexcept : payload_(value) {}
inline JsonValue::JsonValue(std::int64_t value) noexcept : payload_(value) {}
inline JsonValue::JsonValue(double value) noexcept : payload_(value) {}
inline JsonValue::JsonValue(JsonString value) noexcept : payload_(std::move(value)) {}
inline JsonValue::JsonValue(JsonArray value) noexcept : payload_(std::move(value)) {}
inline JsonValue::JsonValue(JsonObject value) noexcept : payload_(std::move(value)) {}
inline JsonValue JsonValue::array() noexcept { return JsonValue(JsonArray()); }
inline JsonValue JsonValue::object() noexcept { return JsonValue(JsonObject()); }
inline JsonValue JsonValue::array(JsonArray elements) noexcept { return JsonValue(std::move(elements)); }
inline JsonValue JsonValue::object(JsonObject members) noexcept { return JsonValue(std::move(members)); }

}  // namespace velunor::protocol::json
