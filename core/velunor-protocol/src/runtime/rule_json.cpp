#include "velunor/protocol/runtime/rule_json.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "velunor/protocol/json/ecmascript.hpp"

namespace velunor::protocol::runtime::rule_json {

namespace {

// The numeric value of an array-index key: 1 to 10 decimal digits, no
// leading zero unless the key is "0", at most 2^32 - 2.
std::optional<std::uint32_t> array_index(std::u16string_view key) {
  if (key.empty() || key.size() > 10) return std::nullopt;
  if (key.size() > 1 && key[0] == u'0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char16_t unit : key) {
    if (unit < u'0' || unit > u'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(unit - u'0');
  }
  if (value > 4294967294ULL) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

void write(const RuleValue& value, std::string& out) {
  switch (value.kind()) {
    case RuleKind::Null:
      out += "null";
      return;
    case RuleKind::Bool:
      out += *value.if_bool() ? "true" : "false";
      return;
    case RuleKind::Number:
      json::ecmascript::append_number(out, *value.if_number());
      return;
    case RuleKind::String:
      json::ecmascript::append_quoted(out, *value.if_string());
      return;
    case RuleKind::Array: {
      out += '[';
      bool first = true;
      for (const auto& element : *value.if_array()) {
        if (!first) out += ',';
        first = false;
        write(element, out);
      }
      out += ']';
      return;
    }
    case RuleKind::Object: {
      // Array-index keys first in ascending order, then the rest in stored
      // order: the order JSON.stringify lists an object's own properties.
      const RuleObject& entries = *value.if_object();
      struct Slot {
        bool ordinary;
        std::uint32_t index;
        std::size_t position;
        std::size_t entry;
      };
      std::vector<Slot> order;
      order.reserve(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto index = array_index(entries[i].key);
        order.push_back(index ? Slot{false, *index, 0, i} : Slot{true, 0, i, i});
      }
      std::stable_sort(order.begin(), order.end(), [](const Slot& a, const Slot& b) {
        if (a.ordinary != b.ordinary) return !a.ordinary;
        if (a.index != b.index) return a.index < b.index;
        return a.position < b.position;
      });
      out += '{';
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (i != 0) out += ',';
        const RuleEntry& entry = entries[order[i].entry];
        json::ecmascript::append_quoted(out, entry.key);
        out += ':';
        write(entry.value, out);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string stringify(const RuleValue& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace velunor::protocol::runtime::rule_json
