#include "velunor/protocol/runtime/codec.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "runtime/support.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::runtime {

std::string MapEntry::debug() const {
  return "MapEntry { key: " + NativeText(key_units).debug() + ", value: " + codec::debug(value) + " }";
}

namespace codec {

using json::Issue;

std::expected<const json::JsonObject*, SchemaViolation> object(const JsonValue& value, const DataPath& path) {
  const auto* members = value.if_object();
  if (members == nullptr) return std::unexpected(SchemaViolation::at(path, Issue::InvalidType));
  std::unordered_set<std::u16string_view> seen;
  seen.reserve(members->size());
  for (const auto& member : *members) {
    if (!seen.insert(member.key_units).second) {
      return std::unexpected(SchemaViolation::at(at(path, member.key()), Issue::UnexpectedKey));
    }
  }
  return members;
}

std::expected<const JsonValue*, SchemaViolation> required(const JsonValue& value, std::string_view key,
                                                          const DataPath& path) {
  if (const auto* members = value.if_object()) {
    for (auto it = members->rbegin(); it != members->rend(); ++it) {
      if (units_equal(it->key_units, key)) return &it->value;
    }
  }
  return std::unexpected(SchemaViolation::at(path_with(path, key), Issue::MissingKey));
}

std::expected<void, SchemaViolation> excess(const JsonValue& value, std::span<const std::string_view> allowed,
                                            bool strict, const DataPath& path) {
  if (!strict) return {};
  const auto* members = value.if_object();
  if (members == nullptr) return {};
  std::unordered_set<std::u16string> keys;
  keys.reserve(allowed.size());
  for (const auto key : allowed) keys.insert(text::utf16_from_utf8(key));
  for (const auto& member : *members) {
    if (!keys.contains(member.key_units)) {
      return std::unexpected(SchemaViolation::at(at(path, member.key()), Issue::UnexpectedKey));
    }
  }
  return {};
}

std::expected<double, SchemaViolation> number(const JsonValue& value, const DataPath& path, bool admit_non_finite) {
  if (const auto* integer = value.if_integer()) return static_cast<double>(*integer);
  if (const auto* real = value.if_float()) return *real;
  if (admit_non_finite) {
    if (const auto* units = value.if_string()) {
      if (*units == u"NaN") return std::nan("");
      if (*units == u"Infinity") return HUGE_VAL;
      if (*units == u"-Infinity") return -HUGE_VAL;
    }
  }
  return std::unexpected(SchemaViolation::at(path, Issue::InvalidType));
}

DataPath at(const DataPath& path, std::string segment) {
  DataPath out = path;
  out.push_back(std::move(segment));
  return out;
}

DataPath path_with(const DataPath& path, std::string_view key) { return at(path, std::string(key)); }

SchemaViolation union_failure(std::span<const SchemaViolation> failures, const DataPath& path) {
  for (const auto& failure : failures) {
    switch (failure.issue) {
      case Issue::InvalidType:
      case Issue::InvalidValue:
        break;
      case Issue::AnyOf:
        // Only an AnyOf from inside a member shows that the member applied.
        if (failure.path.size() > path.size()) return failure;
        break;
      default:
        return failure;
    }
  }
  return SchemaViolation::at(path, Issue::AnyOf);
}

bool counts_elements_only(const Context& context, const std::vector<Check>& checks) {
  if (context.observer && *context.observer) return false;
  return std::ranges::all_of(checks, [](const Check& check) {
    if (const auto* group = check.if_group()) return counts_elements_only(Context{}, group->checks);
    return rules::counts_elements_only(check.if_leaf()->rule);
  });
}

std::expected<NativeText, DecodeError> text(const JsonValue& value, const DataPath& path, const Context& context,
                                            const std::vector<Check>& checks) {
  const auto* units = value.if_string();
  if (units == nullptr) return std::unexpected(DecodeError(SchemaViolation::at(path, Issue::InvalidType)));
  if (!checks.empty()) {
    auto checked = context.require(checks, RuleValue(*units), path);
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  return NativeText(*units);
}

std::expected<std::int64_t, DecodeError> whole_number(const JsonValue& value, const DataPath& path,
                                                      const Context& context, const std::vector<Check>& checks) {
  auto read = number(value, path, false);
  if (!read) return std::unexpected(DecodeError(std::move(read.error())));
  const double n = *read;
  if (!checks.empty()) {
    auto checked = context.require(checks, RuleValue(n), path);
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  if (const auto whole = exact_int64(n)) return *whole;
  return std::unexpected(DecodeError(SchemaViolation::at(path, Issue::Filter)));
}

std::expected<bool, DecodeError> boolean(const JsonValue& value, const DataPath& path) {
  if (const auto* flag = value.if_bool()) return *flag;
  return std::unexpected(DecodeError(SchemaViolation::at(path, Issue::InvalidType)));
}

std::expected<void, DecodeError> plain_literal(const JsonValue& value, const DataPath& path, std::string_view literal) {
  const auto* units = value.if_string();
  if (units != nullptr && units_equal(*units, literal)) return {};
  return std::unexpected(DecodeError(SchemaViolation::at(path, Issue::InvalidType)));
}

std::expected<const json::JsonArray*, DecodeError> array_items(const JsonValue& value, const DataPath& path,
                                                               bool non_empty) {
  const auto* elements = value.if_array();
  if (elements == nullptr) return std::unexpected(DecodeError(SchemaViolation::at(path, Issue::InvalidType)));
  if (non_empty && elements->empty()) {
    return std::unexpected(DecodeError(SchemaViolation::at(at(path, "0"), Issue::MissingKey)));
  }
  return elements;
}

std::expected<Record, DecodeError> Record::open(const JsonValue& value, const DataPath& path, const Context& context,
                                                std::string_view type_name, std::string_view root_schema_path,
                                                std::span<const std::string_view> allowed_keys) {
  return read(value, path, context.enter(type_name, root_schema_path, false), allowed_keys, "fields.");
}

std::expected<Record, DecodeError> Record::open_keeping_extras(const JsonValue& value, const DataPath& path,
                                                               const Context& context, std::string_view type_name,
                                                               std::string_view root_schema_path) {
  auto members = object(value, path);
  if (!members) return std::unexpected(DecodeError(std::move(members.error())));
  return Record(value, path, context.enter(type_name, root_schema_path, false), "fields.");
}

std::expected<Record, DecodeError> Record::read(const JsonValue& value, const DataPath& path, const Context& context,
                                                std::span<const std::string_view> allowed_keys,
                                                std::string_view member_segment) {
  auto members = object(value, path);
  if (!members) return std::unexpected(DecodeError(std::move(members.error())));
  auto allowed = excess(value, allowed_keys, context.strict, path);
  if (!allowed) return std::unexpected(DecodeError(std::move(allowed.error())));
  return Record(value, path, context, member_segment);
}

Context Record::member_context(std::string_view key) const {
  std::string segment = member_segment_;
  segment += key;
  return context_.child(segment);
}

std::expected<void, DecodeError> Record::literal(std::string_view key, std::string_view literal) const {
  auto member = codec::required(*value_, key, path_);
  if (!member) return std::unexpected(DecodeError(std::move(member.error())));
  const auto* units = (*member)->if_string();
  if (units != nullptr && units_equal(*units, literal)) return {};
  return std::unexpected(DecodeError(SchemaViolation::at(path_with(path_, key), Issue::InvalidType)));
}

std::expected<std::vector<MapEntry>, DecodeError> Record::extras(std::span<const std::string_view> named_keys) const {
  std::vector<MapEntry> kept;
  for (const auto& member : *value_->if_object()) {
    bool named = false;
    for (const auto key : named_keys) {
      if (units_equal(member.key_units, key)) {
        named = true;
        break;
      }
    }
    if (!named) kept.push_back(MapEntry{member.key_units, member.value});
  }
  return kept;
}

std::string member_segment(std::size_t index) { return "members[" + std::to_string(index) + "]"; }

JsonValue with_extras(JsonValue object, const std::vector<MapEntry>& extras) {
  if (auto* members = object.if_object()) {
    for (const auto& extra : extras) members->emplace_back(extra.key_units, extra.value);
  }
  return object;
}

std::string redacted() { return "[REDACTED]"; }

std::string debug(const NativeText& text) { return text.debug(); }
std::string debug(std::int64_t number) { return std::to_string(number); }
std::string debug(bool flag) { return flag ? "true" : "false"; }
std::string debug(const JsonValue& value) { return json::canonical::serialize(value); }
std::string debug(const MapEntry& entry) { return entry.debug(); }

std::string debug_record(std::string_view type_name,
                         std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  std::string out(type_name);
  if (fields.size() == 0) return out;
  out += " { ";
  bool first = true;
  for (const auto& [name, form] : fields) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    out += form;
  }
  out += " }";
  return out;
}

}  // namespace codec
}  // namespace velunor::protocol::runtime
