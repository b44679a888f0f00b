#include "velunor/protocol/runtime/reader.hpp"

#include "runtime/support.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::runtime {

using json::DataPath;
using json::Issue;
using json::JsonArray;
using json::JsonValue;
using json::SchemaViolation;
using json::string_text;

namespace reader::scalar {

std::expected<void, SchemaViolation> literal_text(const JsonValue& value, const DataPath& path,
                                                  std::string_view literal) {
  const auto* units = value.if_string();
  if (units != nullptr && string_text(*units) == literal) return {};
  return std::unexpected(SchemaViolation::at(path, Issue::InvalidType));
}

std::expected<std::string, SchemaViolation> text(const JsonValue& value, const DataPath& path,
                                                 const std::vector<TextCondition>& conditions) {
  const auto* units = value.if_string();
  if (units == nullptr) return std::unexpected(SchemaViolation::at(path, Issue::InvalidType));
  std::string converted = string_text(*units);
  const bool well_formed = protocol::text::is_well_formed_utf16(*units);
  for (const auto& condition : conditions) {
    if (!condition.accepts(converted, well_formed)) {
      SchemaViolation violation = SchemaViolation::at(path, Issue::Filter);
      violation.expected = condition.expected;
      return std::unexpected(std::move(violation));
    }
  }
  return converted;
}

std::expected<std::int64_t, SchemaViolation> integer(const JsonValue& value, const DataPath& path,
                                                     const std::vector<IntegerCondition>& conditions) {
  double number = 0;
  if (const auto* i = value.if_integer()) {
    number = static_cast<double>(*i);
  } else if (const auto* f = value.if_float()) {
    number = *f;
  } else {
    return std::unexpected(SchemaViolation::at(path, Issue::InvalidType));
  }
  const auto whole = exact_int64(number);
  if (!whole) return std::unexpected(SchemaViolation::at(path, Issue::Filter));
  for (const auto& condition : conditions) {
    if (!condition.accepts(number)) {
      SchemaViolation violation = SchemaViolation::at(path, Issue::Filter);
      violation.expected = condition.expected;
      return std::unexpected(std::move(violation));
    }
  }
  return *whole;
}

}  // namespace reader::scalar

std::expected<ObjectReader, SchemaViolation> ObjectReader::make(const JsonValue& value, DataPath path) {
  const auto* members = value.if_object();
  if (members == nullptr) return std::unexpected(SchemaViolation::at(std::move(path), Issue::InvalidType));
  return ObjectReader(std::move(path), *members);
}

std::vector<std::string> ObjectReader::keys() const {
  std::vector<std::string> out;
  out.reserve(members_->size());
  for (const auto& member : *members_) out.push_back(member.key());
  return out;
}

DataPath ObjectReader::child_path(std::string_view key) const {
  DataPath out = path_;
  out.emplace_back(key);
  return out;
}

const JsonValue* ObjectReader::raw(std::string_view key) const {
  for (const auto& member : *members_) {
    if (member.key() == key) return &member.value;
  }
  return nullptr;
}

std::expected<const JsonValue*, SchemaViolation> ObjectReader::required_raw(std::string_view key) const {
  if (const JsonValue* member = raw(key)) return member;
  return std::unexpected(SchemaViolation::at(child_path(key), Issue::MissingKey));
}

std::expected<const JsonValue*, SchemaViolation> ObjectReader::optional_raw(std::string_view key) const {
  const JsonValue* member = raw(key);
  if (member != nullptr && member->is_null()) {
    return std::unexpected(SchemaViolation::at(child_path(key), Issue::InvalidType));
  }
  return member;
}

std::expected<std::string, SchemaViolation> ObjectReader::text(std::string_view key,
                                                               const std::vector<TextCondition>& conditions) const {
  auto member = required_raw(key);
  if (!member) return std::unexpected(std::move(member.error()));
  return reader::scalar::text(**member, child_path(key), conditions);
}

std::expected<std::optional<std::string>, SchemaViolation> ObjectReader::optional_text(
    std::string_view key, const std::vector<TextCondition>& conditions) const {
  auto member = optional_raw(key);
  if (!member) return std::unexpected(std::move(member.error()));
  if (*member == nullptr) return std::nullopt;
  auto read = reader::scalar::text(**member, child_path(key), conditions);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::optional(std::move(*read));
}

std::expected<void, SchemaViolation> ObjectReader::literal_text(std::string_view key, std::string_view literal) const {
  auto member = required_raw(key);
  if (!member) return std::unexpected(std::move(member.error()));
  return reader::scalar::literal_text(**member, child_path(key), literal);
}

std::expected<std::int64_t, SchemaViolation> ObjectReader::integer(
    std::string_view key, const std::vector<IntegerCondition>& conditions) const {
  auto member = required_raw(key);
  if (!member) return std::unexpected(std::move(member.error()));
  return reader::scalar::integer(**member, child_path(key), conditions);
}

std::expected<void, SchemaViolation> ObjectReader::check(bool condition, std::optional<std::string> expected) const {
  if (condition) return {};
  SchemaViolation violation = SchemaViolation::at(path_, Issue::Filter);
  violation.expected = std::move(expected);
  return std::unexpected(std::move(violation));
}

std::expected<const JsonArray*, SchemaViolation> ObjectReader::array_elements(
    std::string_view key, bool non_empty, std::optional<std::size_t> max_length) const {
  auto member = required_raw(key);
  if (!member) return std::unexpected(std::move(member.error()));
  const auto* elements = (*member)->if_array();
  if (elements == nullptr) return std::unexpected(SchemaViolation::at(child_path(key), Issue::InvalidType));
  if (non_empty && elements->empty()) {
    DataPath first = child_path(key);
    first.emplace_back("0");
    return std::unexpected(SchemaViolation::at(std::move(first), Issue::MissingKey));
  }
  if (max_length && elements->size() > *max_length) {
    return std::unexpected(SchemaViolation::at(child_path(key), Issue::Filter));
  }
  return elements;
}

}  // namespace velunor::protocol::runtime
