#pragma once

#include <expected>
#include <span>
#include <string_view>
#include <unordered_set>

#include "velunor/protocol/runtime/rules.hpp"
#include "velunor/protocol/runtime/value.hpp"

// The rules the engine knows, in two catalogues: plain values, text and
// generic structure; and the consistency of particular records.
namespace velunor::protocol::runtime::catalogue {

using Verdict = std::expected<bool, RuleRuntimeError>;
using RuleFunction = Verdict (*)(const RuleValue& value, const RuleValue& parameters, const Reader& read);

struct RuleDefinition {
  std::string_view id;
  RuleFunction evaluate;
};

// Whether a catalogue is sorted by id, as the lookup needs.
constexpr bool sorted_by_id(std::span<const RuleDefinition> definitions) {
  for (std::size_t i = 1; i < definitions.size(); ++i) {
    if (!(definitions[i - 1].id < definitions[i].id)) return false;
  }
  return true;
}

// Each sorted by id.
std::span<const RuleDefinition> value_rules() noexcept;
std::span<const RuleDefinition> record_rules() noexcept;

// The values met so far, for refusing a repeat in one pass over a list:
// scalars repeat when equal (numbers by value, 0 and -0 alike, every NaN
// equal to every other), arrays and objects never do. Holds pointers: the
// values must outlive it.
class DistinctValues {
 public:
  explicit DistinctValues(std::size_t expected) { seen_.reserve(expected); }
  // False when the value repeats one added before.
  bool add(const RuleValue& value);

 private:
  struct Hash {
    std::size_t operator()(const RuleValue* value) const noexcept;
  };
  struct Same {
    bool operator()(const RuleValue* a, const RuleValue* b) const noexcept;
  };
  std::unordered_set<const RuleValue*, Hash, Same> seen_;
};

// A member of a member, null when either is missing.
inline const RuleValue* member(const RuleValue* value, std::string_view name) {
  return value == nullptr ? nullptr : value->get(name);
}

}  // namespace velunor::protocol::runtime::catalogue

// Binds `name` to the value of a read, or returns the read's error.
#define VELUNOR_READ(name, read_expression)                                 \
  auto name##_read = (read_expression);                                     \
  if (!name##_read) return std::unexpected(std::move(name##_read.error())); \
  const auto& name = *name##_read
