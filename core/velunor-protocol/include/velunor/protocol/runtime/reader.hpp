#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/json/violation.hpp"
#include "velunor/protocol/runtime/codec.hpp"
#include "velunor/protocol/runtime/context.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::protocol::runtime {

// A condition on a text member: the predicate gets the text (unpaired
// surrogates as U+FFFD) and whether the stored units were well formed.
struct TextCondition {
  std::optional<std::string> expected;
  std::function<bool(std::string_view text, bool well_formed)> accepts;
};

// A condition on an integer member, seen as its binary64 value.
struct IntegerCondition {
  std::optional<std::string> expected;
  std::function<bool(double number)> accepts;
};

namespace reader::scalar {

// Success for a string whose text equals the literal, else InvalidType.
std::expected<void, json::SchemaViolation> literal_text(const json::JsonValue& value, const json::DataPath& path,
                                                        std::string_view literal);
// The text; InvalidType for a non-string, Filter for the first failing condition.
std::expected<std::string, json::SchemaViolation> text(const json::JsonValue& value, const json::DataPath& path,
                                                       const std::vector<TextCondition>& conditions = {});
// An integer stored as a JSON integer or an integral float within the signed
// 64-bit range (else Filter without expectation), then the conditions.
std::expected<std::int64_t, json::SchemaViolation> integer(const json::JsonValue& value, const json::DataPath& path,
                                                           const std::vector<IntegerCondition>& conditions = {});

}  // namespace reader::scalar

// A lenient reader over one stored JSON object: members it is not asked about
// are ignored, repeated keys are not looked for (a lookup takes the first),
// keys compare as text. Borrows the value, which must outlive the reader.
class ObjectReader {
 public:
  // InvalidType at the path when the value is not an object.
  static std::expected<ObjectReader, json::SchemaViolation> make(const json::JsonValue& value, json::DataPath path);

  std::vector<std::string> keys() const;
  json::DataPath child_path(std::string_view key) const;
  const json::DataPath& path() const noexcept { return path_; }

  // The first member whose key, as text, equals the key; null when none.
  const json::JsonValue* raw(std::string_view key) const;
  std::expected<const json::JsonValue*, json::SchemaViolation> required_raw(std::string_view key) const;
  // Null when absent; InvalidType when the member holds JSON null.
  std::expected<const json::JsonValue*, json::SchemaViolation> optional_raw(std::string_view key) const;

  std::expected<std::string, json::SchemaViolation> text(std::string_view key,
                                                         const std::vector<TextCondition>& conditions = {}) const;
  std::expected<std::optional<std::string>, json::SchemaViolation> optional_text(
      std::string_view key, const std::vector<TextCondition>& conditions = {}) const;
  std::expected<void, json::SchemaViolation> literal_text(std::string_view key, std::string_view literal) const;
  std::expected<std::int64_t, json::SchemaViolation> integer(
      std::string_view key, const std::vector<IntegerCondition>& conditions = {}) const;
  // Filter at the reader's own path with the text when the condition is false.
  std::expected<void, json::SchemaViolation> check(bool condition, std::optional<std::string> expected = {}) const;

  // A member decoded by its generated type under the default context.
  template <NativeSchema T>
  std::expected<T, DecodeError> value(std::string_view key) const {
    auto member = required_raw(key);
    if (!member) return std::unexpected(DecodeError(std::move(member.error())));
    return T::decode(**member, child_path(key), Context{});
  }
  template <NativeSchema T>
  std::expected<std::optional<T>, DecodeError> optional_value(std::string_view key) const {
    auto member = optional_raw(key);
    if (!member) return std::unexpected(DecodeError(std::move(member.error())));
    if (*member == nullptr) return std::nullopt;
    auto decoded = T::decode(**member, child_path(key), Context{});
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return std::optional<T>(std::move(*decoded));
  }
  // The elements decoded in order at key/index. Empty while `non_empty` is
  // MissingKey at key/0; longer than `max_length` is Filter at the key.
  template <NativeSchema T>
  std::expected<std::vector<T>, DecodeError> array(std::string_view key, bool non_empty,
                                                   std::optional<std::size_t> max_length) const {
    auto elements = array_elements(key, non_empty, max_length);
    if (!elements) return std::unexpected(DecodeError(std::move(elements.error())));
    const json::DataPath base = child_path(key);
    std::vector<T> out;
    out.reserve((*elements)->size());
    for (std::size_t i = 0; i < (*elements)->size(); ++i) {
      auto decoded = T::decode((**elements)[i], codec::at(base, std::to_string(i)), Context{});
      if (!decoded) return std::unexpected(std::move(decoded.error()));
      out.push_back(std::move(*decoded));
    }
    return out;
  }
  // A member mapped through its closed set: AnyOf for an unknown name.
  template <ClosedSet T>
  std::expected<T, json::SchemaViolation> closed_set(std::string_view key) const {
    auto member = required_raw(key);
    if (!member) return std::unexpected(std::move(member.error()));
    return runtime::closed_set::decode<T>(**member, child_path(key));
  }

 private:
  ObjectReader(json::DataPath path, const json::JsonObject& members) : path_(std::move(path)), members_(&members) {}
  std::expected<const json::JsonArray*, json::SchemaViolation> array_elements(
      std::string_view key, bool non_empty, std::optional<std::size_t> max_length) const;

  json::DataPath path_;
  const json::JsonObject* members_;
};

}  // namespace velunor::protocol::runtime
