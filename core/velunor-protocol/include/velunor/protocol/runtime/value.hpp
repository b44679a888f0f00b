#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velunor/protocol/json/value.hpp"

namespace velunor::protocol::runtime {

class RuleValue;
struct RuleEntry;

using RuleArray = std::vector<RuleValue>;
using RuleObject = std::vector<RuleEntry>;

// The tag numbers are fixed in this order.
enum class RuleKind : std::uint8_t {
  Null = 0,
  Bool = 1,
  Number = 2,
  String = 3,
  Array = 4,
  Object = 5,
};

// The value model in which rules see data: like JsonValue, but every number
// is a binary64 and objects keep repeated keys in insertion order.
class RuleValue {
 public:
  RuleValue() noexcept = default;  // Null
  // Defined below RuleEntry, which must be complete once the payload is built.
  explicit RuleValue(bool value) noexcept;
  explicit RuleValue(double value) noexcept;
  explicit RuleValue(std::u16string units) noexcept;
  explicit RuleValue(RuleArray elements) noexcept;
  explicit RuleValue(RuleObject entries) noexcept;

  // The same shape; integers become the nearest binary64 (ties to even).
  static RuleValue from_json(const json::JsonValue& value);
  // A String holding the UTF-16 encoding of a UTF-8 text.
  static RuleValue string(std::string_view text);

  RuleKind kind() const noexcept { return static_cast<RuleKind>(payload_.index()); }
  bool is_null() const noexcept { return kind() == RuleKind::Null; }
  const bool* if_bool() const noexcept { return std::get_if<bool>(&payload_); }
  const double* if_number() const noexcept { return std::get_if<double>(&payload_); }
  const std::u16string* if_string() const noexcept { return std::get_if<std::u16string>(&payload_); }
  const RuleArray* if_array() const noexcept { return std::get_if<RuleArray>(&payload_); }
  const RuleObject* if_object() const noexcept { return std::get_if<RuleObject>(&payload_); }
  RuleArray* if_array() noexcept { return std::get_if<RuleArray>(&payload_); }
  RuleObject* if_object() noexcept { return std::get_if<RuleObject>(&payload_); }

  // The value of the last entry with this name; null for a non-object or a
  // missing entry.
  const RuleValue* get(std::string_view name) const;
  // True for an Object with an entry of this name, whatever it holds.
  bool has(std::string_view name) const { return get(name) != nullptr; }

  // Same case and content; numbers by IEEE comparison, objects entry by entry
  // in order.
  friend bool operator==(const RuleValue& a, const RuleValue& b) noexcept;

 private:
  std::variant<std::monostate, bool, double, std::u16string, RuleArray, RuleObject> payload_;
};

struct RuleEntry {
  std::u16string key;
  RuleValue value;

  friend bool operator==(const RuleEntry& a, const RuleEntry& b) noexcept {
    return a.key == b.key && a.value == b.value;
  }
};

inline RuleValue::RuleValue(bool value) noexcept : payload_(value) {}
inline RuleValue::RuleValue(double value) noexcept : payload_(value) {}
inline RuleValue::RuleValue(std::u16string units) noexcept : payload_(std::move(units)) {}
inline RuleValue::RuleValue(RuleArray elements) noexcept : payload_(std::move(elements)) {}
inline RuleValue::RuleValue(RuleObject entries) noexcept : payload_(std::move(entries)) {}

}  // namespace velunor::protocol::runtime
