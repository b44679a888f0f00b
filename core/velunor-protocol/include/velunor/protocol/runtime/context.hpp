#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/json/violation.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"
#include "velunor/protocol/runtime/rules.hpp"
#include "velunor/protocol/runtime/value.hpp"

namespace velunor::protocol::runtime {

// One declarative check: a rule with the texts its failure reports, or an
// ordered group of checks.
struct Check {
  struct Leaf {
    RuleDescriptor rule;
    // Copied into the violation's `expected`.
    std::optional<std::string> expected;
    // Copied into the violation's `nested_path`; when absent, a failure points
    // at the first session mismatch found in the value.
    std::optional<std::vector<std::string>> nested_path;
    std::optional<std::string> returned_issue;
    // A failure stops evaluation even when all checks are evaluated.
    bool terminal = false;

    friend bool operator==(const Leaf&, const Leaf&) = default;
  };
  struct Group {
    std::vector<Check> checks;
  };

  std::variant<Leaf, Group> node;

  // A check on a value, member or newtype: the rule built from a JSON
  // parameter object, its expectation text (if any), an empty nested path, no
  // returned issue, not terminal.
  static Check field(std::string_view rule_id, std::string_view node_kind, const json::JsonValue& parameters,
                     std::optional<std::string_view> expected);
  // A record-level check pointing at members, with its constraint sentence.
  static Check record(std::string_view rule_id, const json::JsonValue& parameters, std::vector<std::string> nested_path,
                      std::string_view returned_issue, bool terminal = false);
  static Check leaf(Leaf leaf) { return Check{std::move(leaf)}; }
  static Check group(std::vector<Check> checks) { return Check{Group{std::move(checks)}}; }

  const Leaf* if_leaf() const noexcept { return std::get_if<Leaf>(&node); }
  const Group* if_group() const noexcept { return std::get_if<Group>(&node); }

  friend bool operator==(const Check& a, const Check& b);
};

// What a rule observer is told for every evaluated rule check.
struct RuleObservation {
  std::string root_type;
  // The context's schema path, ".checks" and the check's index suffix.
  std::string schema_path;
  std::string rule_key;
  RuleValue value;
  bool passed = false;
};

// Must be callable from several threads at once.
using RuleObserver = std::function<void(const RuleObservation&)>;

// The state one `Context::require` threads through its checks.
struct EvaluationState {
  std::optional<json::SchemaViolation> violation;
  bool stop = false;
};

// Passed down every generated decode; never changed in place. A default
// constructed context has no root type, schema path "$", no observer and
// both flags off: every decode the system starts itself uses it.
struct Context {
  std::string root_type;
  std::string schema_path = "$";
  std::shared_ptr<const RuleObserver> observer;
  // Members outside a type's allowed keys are failures.
  bool strict = false;
  // Checks after a failed one are still evaluated and observed.
  bool evaluate_all = false;

  // The context for decoding one named type. Once a root type is set this is
  // an exact copy: a nested type keeps its parent's root and schema path.
  Context enter(std::string_view type_name, std::string_view root_schema_path, bool strict_flag) const;
  // One step deeper in the schema: the path, ".", and the segment.
  Context child(std::string_view segment) const;

  // Runs the checks in order under the suffixes "[0]", "[1]", ...; the first
  // failed check decides the violation, a rule runtime error wins over it.
  std::expected<void, DecodeError> require(const std::vector<Check>& checks, const RuleValue& value,
                                           const json::DataPath& path) const;
  std::expected<void, RuleRuntimeError> run(const Check& check, std::string_view suffix, const RuleValue& value,
                                            const json::DataPath& path, EvaluationState& state) const;
};

}  // namespace velunor::protocol::runtime
