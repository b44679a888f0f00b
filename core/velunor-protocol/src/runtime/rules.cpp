#include "velunor/protocol/runtime/rules.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "json/debug_form.hpp"
#include "runtime/rule_catalogue.hpp"
#include "runtime/support.hpp"
#include "velunor/protocol/runtime/unicode.hpp"
#include "velunor/protocol/runtime/rule_json.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::runtime {

std::string RuleRuntimeError::debug() const {
  std::string out = "RuleRuntimeError { description: ";
  json::debug_form::append_quoted(out, description);
  return out + " }";
}

std::ostream& operator<<(std::ostream& out, const RuleRuntimeError& error) { return out << error.debug(); }

RuleDescriptor RuleDescriptor::from_json(std::string_view rule_id, std::string_view kind,
                                         const json::JsonValue& rule_parameters) {
  return RuleDescriptor(std::string(rule_id), std::string(kind), RuleValue::from_json(rule_parameters));
}

std::string RuleDescriptor::key() const {
  RuleObject entries;
  entries.reserve(3);
  entries.push_back(RuleEntry{u"id", RuleValue::string(id)});
  entries.push_back(RuleEntry{u"nodeKind", RuleValue::string(node_kind)});
  entries.push_back(RuleEntry{u"parameters", rules::sorted(parameters)});
  return protocol::text::sha256_hex(rule_json::stringify(RuleValue(std::move(entries))));
}

RuleRuntimeError Reader::input_error() const {
  return RuleRuntimeError{std::string(rule_id_) + ": inappropriate rule input or parameters"};
}

std::expected<std::span<const RuleValue>, RuleRuntimeError> Reader::a(const RuleValue* value) const {
  if (value != nullptr) {
    if (const auto* elements = value->if_array()) return std::span<const RuleValue>(*elements);
  }
  return std::unexpected(input_error());
}

std::expected<double, RuleRuntimeError> Reader::n(const RuleValue* value) const {
  if (value != nullptr) {
    if (const auto* number = value->if_number()) return *number;
  }
  return std::unexpected(input_error());
}

std::expected<std::string, RuleRuntimeError> Reader::s(const RuleValue* value) const {
  if (value != nullptr) {
    if (const auto* units = value->if_string()) return protocol::text::utf8_from_utf16(*units);
  }
  return std::unexpected(input_error());
}

std::expected<std::u16string_view, RuleRuntimeError> Reader::u(const RuleValue* value) const {
  if (value != nullptr) {
    if (const auto* units = value->if_string()) return std::u16string_view(*units);
  }
  return std::unexpected(input_error());
}

namespace catalogue {

bool DistinctValues::add(const RuleValue& value) {
  if (value.kind() == RuleKind::Array || value.kind() == RuleKind::Object) return true;
  return seen_.insert(&value).second;
}

std::size_t DistinctValues::Hash::operator()(const RuleValue* value) const noexcept {
  const auto kind = static_cast<std::size_t>(value->kind());
  if (const double* number = value->if_number()) {
    // Equal numbers hash alike: 0 and -0 are one key, every NaN another.
    if (std::isnan(*number)) return kind;
    return kind ^ std::hash<double>{}(*number == 0 ? 0.0 : *number);
  }
  if (const auto* units = value->if_string()) return kind ^ std::hash<std::u16string_view>{}(*units);
  if (const bool* flag = value->if_bool()) return kind ^ (*flag ? 0x9e3779b97f4a7c15U : 0U);
  return kind;
}

bool DistinctValues::Same::operator()(const RuleValue* a, const RuleValue* b) const noexcept {
  const double* x = a->if_number();
  const double* y = b->if_number();
  if (x != nullptr && y != nullptr) return *x == *y || (std::isnan(*x) && std::isnan(*y));
  return *a == *b;
}

}  // namespace catalogue

namespace rules {

namespace {

const catalogue::RuleDefinition* find(std::span<const catalogue::RuleDefinition> table, std::string_view id) {
  const auto it = std::lower_bound(table.begin(), table.end(), id,
                                   [](const catalogue::RuleDefinition& d, std::string_view k) { return d.id < k; });
  return it != table.end() && it->id == id ? &*it : nullptr;
}

const catalogue::RuleDefinition* definition(std::string_view id) {
  if (const auto* found = find(catalogue::value_rules(), id)) return found;
  return find(catalogue::record_rules(), id);
}

void walk_payload(const RuleValue& value, const RuleValue* envelope_id, std::vector<std::string>& path, bool& found) {
  if (const auto* elements = value.if_array()) {
    for (std::size_t i = 0; i < elements->size() && !found; ++i) {
      path.push_back(std::to_string(i));
      walk_payload((*elements)[i], envelope_id, path, found);
      if (!found) path.pop_back();
    }
    return;
  }
  if (const auto* entries = value.if_object()) {
    for (const auto& entry : *entries) {
      path.push_back(protocol::text::utf8_from_utf16(entry.key));
      if (entry.key == u"sessionId") {
        if (envelope_id == nullptr || !(entry.value == *envelope_id)) {
          found = true;
          return;
        }
      } else {
        walk_payload(entry.value, envelope_id, path, found);
        if (found) return;
      }
      path.pop_back();
    }
  }
}

}  // namespace

bool is_known(std::string_view rule_id) noexcept { return definition(rule_id) != nullptr; }

bool counts_elements_only(const RuleDescriptor& rule) {
  static constexpr std::array<std::string_view, 3> length_rules{
      "effect/schema/isLengthBetween", "effect/schema/isMaxLength", "effect/schema/isMinLength"};
  return std::ranges::find(length_rules, rule.id) != length_rules.end() && eq(rule.parameters.get("unit"), "elements");
}

std::expected<bool, RuleRuntimeError> accepts(const RuleDescriptor& rule, const RuleValue& value) {
  const auto* known = definition(rule.id);
  if (known == nullptr) return std::unexpected(RuleRuntimeError{"unknown rule " + rule.id});
  return known->evaluate(value, rule.parameters, Reader(known->id));
}

RuleValue sorted(const RuleValue& value) {
  if (const auto* elements = value.if_array()) {
    RuleArray out;
    out.reserve(elements->size());
    for (const auto& element : *elements) out.push_back(sorted(element));
    return RuleValue(std::move(out));
  }
  if (const auto* entries = value.if_object()) {
    RuleObject out;
    out.reserve(entries->size());
    for (const auto& entry : *entries) out.push_back(RuleEntry{entry.key, sorted(entry.value)});
    std::stable_sort(out.begin(), out.end(), [](const RuleEntry& a, const RuleEntry& b) { return a.key < b.key; });
    return RuleValue(std::move(out));
  }
  return value;
}

std::optional<std::vector<std::string>> first_session_mismatch(const RuleValue& value) {
  const RuleValue* payload = value.get("payload");
  if (payload == nullptr) return std::nullopt;
  std::vector<std::string> path{"payload"};
  bool found = false;
  walk_payload(*payload, value.get("sessionId"), path, found);
  if (!found) return std::nullopt;
  return path;
}

bool eq(const RuleValue* value, std::string_view text) {
  if (value == nullptr) return false;
  const auto* units = value->if_string();
  return units != nullptr && units_equal(*units, text);
}

bool unique(std::span<const RuleValue> elements) {
  catalogue::DistinctValues seen(elements.size());
  for (const auto& element : elements) {
    if (!seen.add(element)) return false;
  }
  return true;
}

std::vector<std::string> split_characters(std::string_view text, char delimiter) {
  std::vector<std::string> pieces;
  std::string current;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::string_view cluster = protocol::text::grapheme_prefix(rest, 1);
    if (cluster.size() == 1 && cluster[0] == delimiter) {
      pieces.push_back(std::move(current));
      current.clear();
    } else {
      current += cluster;
    }
    rest.remove_prefix(cluster.empty() ? rest.size() : cluster.size());
  }
  pieces.push_back(std::move(current));
  return pieces;
}

bool reserved(std::string_view segment) {
  const std::string upper =
      protocol::text::utf8_from_utf16(unicode::upper_case(protocol::text::utf16_from_utf8(segment)));
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  // Four clusters of one byte each can only be four ASCII characters (none
  // of them a carriage return joined to a line feed, which the name never
  // holds), so byte tests decide it.
  if (upper.size() != 4) return false;
  const std::string_view stem(upper.data(), 3);
  return (stem == "COM" || stem == "LPT") && upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace rules
}  // namespace velunor::protocol::runtime
