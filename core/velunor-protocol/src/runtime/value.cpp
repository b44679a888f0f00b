#include "velunor/protocol/runtime/value.hpp"

#include "runtime/support.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::runtime {

RuleValue RuleValue::from_json(const json::JsonValue& value) {
  switch (value.kind()) {
    case json::JsonKind::Null:
      return RuleValue();
    case json::JsonKind::Bool:
      return RuleValue(*value.if_bool());
    case json::JsonKind::Integer:
      // The conversion rounds to nearest, ties to even.
      return RuleValue(static_cast<double>(*value.if_integer()));
    case json::JsonKind::Float:
      return RuleValue(*value.if_float());
    case json::JsonKind::String:
      return RuleValue(*value.if_string());
    case json::JsonKind::Array: {
      RuleArray elements;
      elements.reserve(value.if_array()->size());
      for (const auto& element : *value.if_array()) elements.push_back(from_json(element));
      return RuleValue(std::move(elements));
    }
    case json::JsonKind::Object: {
      RuleObject entries;
      entries.reserve(value.if_object()->size());
      for (const auto& member : *value.if_object()) {
        entries.push_back(RuleEntry{member.key_units, from_json(member.value)});
      }
      return RuleValue(std::move(entries));
    }
  }
  return RuleValue();
}

RuleValue RuleValue::string(std::string_view text) { return RuleValue(protocol::text::utf16_from_utf8(text)); }

const RuleValue* RuleValue::get(std::string_view name) const {
  const auto* entries = if_object();
  if (entries == nullptr) return nullptr;
  for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
    if (units_equal(it->key, name)) return &it->value;
  }
  return nullptr;
}

bool operator==(const RuleValue& a, const RuleValue& b) noexcept {
  // The variant's equality compares doubles with IEEE ==: NaN differs from
  // itself and 0 equals -0.
  return a.payload_ == b.payload_;
}

}  // namespace velunor::protocol::runtime
