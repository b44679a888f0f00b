#pragma once

#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/runtime/value.hpp"

namespace velunor::protocol::runtime {

// A check that cannot be evaluated: an unknown rule id, or a value or
// parameter of another kind than the rule needs.
struct RuleRuntimeError {
  std::string description;

  // RuleRuntimeError { description: "..." }
  std::string debug() const;
  friend bool operator==(const RuleRuntimeError&, const RuleRuntimeError&) = default;
};

std::ostream& operator<<(std::ostream& out, const RuleRuntimeError& error);

// One rule check: the rule id, the kind of schema node it is attached to
// ("String", "Number", "Arrays", "Objects") and its parameters (an Object).
struct RuleDescriptor {
  std::string id;
  std::string node_kind;
  RuleValue parameters;

  RuleDescriptor(std::string rule_id, std::string kind, RuleValue rule_parameters)
      : id(std::move(rule_id)), node_kind(std::move(kind)), parameters(std::move(rule_parameters)) {}
  // Parameters given as a JSON object, converted with RuleValue::from_json.
  static RuleDescriptor from_json(std::string_view rule_id, std::string_view kind,
                                  const json::JsonValue& rule_parameters);

  // SHA-256 of {"id":...,"nodeKind":...,"parameters":<sorted>} as 64
  // lowercase hex digits; equal for descriptors that differ only in the
  // order their parameters were built.
  std::string key() const;

  friend bool operator==(const RuleDescriptor&, const RuleDescriptor&) = default;
};

namespace rules {

// Whether the rule accepts the value (true), refuses it (false), or cannot be
// evaluated.
std::expected<bool, RuleRuntimeError> accepts(const RuleDescriptor& rule, const RuleValue& value);

// True for the exact, case-sensitive ids of the rule catalogue.
bool is_known(std::string_view rule_id) noexcept;

// True when the rule's verdict on an array depends on its element count
// alone: a length bound counted in elements.
bool counts_elements_only(const RuleDescriptor& rule);

// A deep copy with the entries of every object sorted by their UTF-16 keys.
RuleValue sorted(const RuleValue& value);

// In an event envelope, the path of the first "sessionId" inside "payload"
// that differs from the envelope's own; absent when there is none.
std::optional<std::vector<std::string>> first_session_mismatch(const RuleValue& value);

// True when the value is a String whose units equal the text's UTF-16 form.
bool eq(const RuleValue* value, std::string_view text);

// True when no two elements are duplicates under SameValueZero on
// primitives; arrays and objects never count as duplicates.
bool unique(std::span<const RuleValue> elements);

// The pieces of the text between grapheme clusters that are exactly the
// one-byte delimiter; always at least one piece, pieces may be empty.
std::vector<std::string> split_characters(std::string_view text, char delimiter);

// A reserved device name: CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, in any
// letter case.
bool reserved(std::string_view segment);

}  // namespace rules

// Typed reads of a rule's value and parameters. Every failed read is the
// input error of the rule it is bound to.
class Reader {
 public:
  explicit Reader(std::string_view rule_id) noexcept : rule_id_(rule_id) {}

  std::expected<std::span<const RuleValue>, RuleRuntimeError> a(const RuleValue* value) const;
  std::expected<double, RuleRuntimeError> n(const RuleValue* value) const;
  // The text with every unpaired surrogate replaced by U+FFFD.
  std::expected<std::string, RuleRuntimeError> s(const RuleValue* value) const;
  std::expected<std::u16string_view, RuleRuntimeError> u(const RuleValue* value) const;

  // "<rule id>: inappropriate rule input or parameters"
  RuleRuntimeError input_error() const;

 private:
  std::string_view rule_id_;
};

}  // namespace velunor::protocol::runtime
