#include "velunor/protocol/runtime/context.hpp"

namespace velunor::protocol::runtime {

Check Check::field(std::string_view rule_id, std::string_view node_kind, const json::JsonValue& parameters,
                   std::optional<std::string_view> expected) {
  Leaf leaf{RuleDescriptor::from_json(rule_id, node_kind, parameters), std::nullopt, std::vector<std::string>{},
            std::nullopt, false};
  if (expected) leaf.expected = std::string(*expected);
  return Check{std::move(leaf)};
}

Check Check::record(std::string_view rule_id, const json::JsonValue& parameters, std::vector<std::string> nested_path,
                    std::string_view returned_issue, bool terminal) {
  return Check{Leaf{RuleDescriptor::from_json(rule_id, "Objects", parameters), std::nullopt, std::move(nested_path),
                    std::string(returned_issue), terminal}};
}

bool operator==(const Check& a, const Check& b) {
  if (const auto* leaf = a.if_leaf()) {
    const auto* other = b.if_leaf();
    return other != nullptr && *leaf == *other;
  }
  const auto* other = b.if_group();
  return other != nullptr && a.if_group()->checks == other->checks;
}

Context Context::enter(std::string_view type_name, std::string_view root_schema_path, bool strict_flag) const {
  if (!root_type.empty()) return *this;
  Context entered = *this;
  entered.root_type = std::string(type_name);
  entered.schema_path = std::string(root_schema_path);
  entered.strict = strict_flag || strict;
  return entered;
}

Context Context::child(std::string_view segment) const {
  Context deeper = *this;
  deeper.schema_path.reserve(schema_path.size() + 1 + segment.size());
  deeper.schema_path += '.';
  deeper.schema_path += segment;
  return deeper;
}

std::expected<void, DecodeError> Context::require(const std::vector<Check>& checks, const RuleValue& value,
                                                  const json::DataPath& path) const {
  EvaluationState state;
  // The check's place in the schema is only ever told to an observer.
  const bool observed = observer && *observer;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const std::string suffix = observed ? "[" + std::to_string(i) + "]" : std::string();
    auto ran = run(checks[i], suffix, value, path, state);
    if (!ran) return std::unexpected(DecodeError(std::move(ran.error())));
  }
  if (state.violation) return std::unexpected(DecodeError(std::move(*state.violation)));
  return {};
}

std::expected<void, RuleRuntimeError> Context::run(const Check& check, std::string_view suffix, const RuleValue& value,
                                                   const json::DataPath& path, EvaluationState& state) const {
  if (state.stop) return {};
  if (const auto* group = check.if_group()) {
    for (std::size_t j = 0; j < group->checks.size(); ++j) {
      const std::string nested =
          observer && *observer ? std::string(suffix) + ".checks[" + std::to_string(j) + "]" : std::string();
      auto ran = run(group->checks[j], nested, value, path, state);
      if (!ran) return ran;
    }
    return {};
  }
  const Check::Leaf& leaf = *check.if_leaf();
  auto accepted = rules::accepts(leaf.rule, value);
  if (!accepted) return std::unexpected(std::move(accepted.error()));
  if (observer && *observer) {
    (*observer)(
        RuleObservation{root_type, schema_path + ".checks" + std::string(suffix), leaf.rule.key(), value, *accepted});
  }
  if (*accepted) return {};
  if (!state.violation) {
    json::SchemaViolation violation = json::SchemaViolation::at(path, json::Issue::Filter);
    violation.expected = leaf.expected;
    if (leaf.nested_path) {
      violation.nested_path = *leaf.nested_path;
    } else if (auto mismatch = rules::first_session_mismatch(value)) {
      violation.nested_path = std::move(*mismatch);
    }
    violation.returned_issue = leaf.returned_issue;
    state.violation = std::move(violation);
  }
  state.stop = leaf.terminal || !evaluate_all;
  return {};
}

}  // namespace velunor::protocol::runtime
