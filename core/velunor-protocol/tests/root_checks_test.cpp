#include <gtest/gtest.h>

#include <map>
#include <set>

#include "checks/root_check_names.hpp"
#include "velunor/protocol/generated/rules.hpp"
#include "velunor/protocol/runtime/rules.hpp"

namespace velunor::protocol::generated::rules {
namespace {

using runtime::Check;

// Calls `visit` on every leaf of the list, groups included.
template <class F>
void each_leaf(const std::vector<Check>& checks, F&& visit) {
  for (const auto& check : checks) {
    if (const auto* group = check.if_group()) {
      each_leaf(group->checks, visit);
    } else {
      visit(*check.if_leaf());
    }
  }
}

TEST(RootChecks, TableCounts) {
  const auto names = type_names();
  std::size_t with_checks = 0;
  std::size_t elements = 0;
  std::size_t leaves = 0;
  std::size_t groups = 0;
  std::set<std::string> rule_ids;
  std::vector<std::string> terminal;
  for (const auto name : names) {
    EXPECT_GE(name.size(), 4u);
    EXPECT_LE(name.size(), 35u);
    const auto checks = root_checks(name);
    ASSERT_TRUE(checks.has_value()) << name;
    if (!checks->empty()) ++with_checks;
    elements += checks->size();
    for (const auto& check : *checks) groups += check.if_group() != nullptr ? 1 : 0;
    each_leaf(*checks, [&](const Check::Leaf& leaf) {
      ++leaves;
      rule_ids.insert(leaf.rule.id);
      if (leaf.terminal) terminal.push_back(std::string(name) + " " + leaf.rule.id);
      EXPECT_TRUE(runtime::rules::is_known(leaf.rule.id)) << leaf.rule.id;
      EXPECT_NE(leaf.rule.parameters.if_object(), nullptr);
    });
  }
  EXPECT_EQ(names.size(), 374u);
  EXPECT_EQ(with_checks, 106u);
  EXPECT_EQ(names.size() - with_checks, 268u);
  EXPECT_EQ(elements, 169u);
  EXPECT_EQ(groups, 1u);
  EXPECT_EQ(leaves, 170u);
  EXPECT_EQ(rule_ids.size(), 59u);
  EXPECT_EQ(terminal, std::vector<std::string>{"RevisedTextContext context.revisionRequired"});
}

TEST(RootChecks, LookupIsExact) {
  ASSERT_TRUE(root_checks("Uuid").has_value());
  EXPECT_EQ(root_checks("Uuid")->size(), 1u);
  for (const char* outside :
       {"uuid", "Uuid ", "", "Uui", "ReliabilityDiagnosticCapabilitiesV4", "NoSuchWireTypeName"}) {
    EXPECT_FALSE(root_checks(outside).has_value()) << outside;
  }
  ASSERT_TRUE(root_checks("ApiError").has_value());
  EXPECT_TRUE(root_checks("ApiError")->empty());
  for (const char* longest : {"ReliabilityDiagnosticCapabilitiesV2", "ReliabilityDiagnosticCapabilitiesV3",
                              "RequestPolicyAccountDeletionRequest"}) {
    EXPECT_TRUE(root_checks(longest).has_value()) << longest;
  }
}

TEST(RootChecks, SequenceHoldsTheOnlyGroup) {
  const auto sequence = root_checks("Sequence").value();
  ASSERT_EQ(sequence.size(), 2u);
  ASSERT_NE(sequence[0].if_leaf(), nullptr);
  EXPECT_EQ(sequence[0].if_leaf()->rule.id, "effect/schema/isInt");
  const auto* group = sequence[1].if_group();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->checks.size(), 2u);
  EXPECT_EQ(group->checks[0].if_leaf()->rule.id, "effect/schema/isInt");
  const auto& between = group->checks[1].if_leaf()->rule;
  EXPECT_EQ(between.id, "effect/schema/isBetween");
  EXPECT_EQ(between.node_kind, "Number");
  EXPECT_EQ(*between.parameters.get("minimum"), runtime::RuleValue(0.0));
  EXPECT_EQ(*between.parameters.get("maximum"), runtime::RuleValue(4294967295.0));
}

TEST(RootChecks, TextsFollowTheCheckKind) {
  const auto revised = root_checks("RevisedTextContext").value();
  ASSERT_EQ(revised.size(), 3u);
  EXPECT_EQ(revised[2].if_leaf()->rule.id, "context.revisionRequired");
  EXPECT_EQ(std::vector<bool>(
                {revised[0].if_leaf()->terminal, revised[1].if_leaf()->terminal, revised[2].if_leaf()->terminal}),
            std::vector<bool>({false, false, true}));

  const auto envelope_list = root_checks("ClientEvent").value();
  const auto* envelope = envelope_list.at(0).if_leaf();
  EXPECT_EQ(envelope->rule.id, "envelope.sessionIdentity");
  EXPECT_EQ(envelope->nested_path, std::nullopt);
  const auto device_list = root_checks("Device").value();
  const auto* device = device_list.at(0).if_leaf();
  EXPECT_EQ(device->rule.id, "device.revokedAt");
  EXPECT_EQ(device->nested_path, std::vector<std::string>{"revokedAt"});
  EXPECT_EQ(device->returned_issue, "revokedAt must be present exactly when the device is revoked");
  const auto cursor = root_checks("Cursor").value();
  ASSERT_EQ(cursor.size(), 2u);
  for (const auto& check : cursor) EXPECT_EQ(check.if_leaf()->nested_path, std::vector<std::string>{});
  const auto insert_list = root_checks("InsertText").value();
  const auto* insert = insert_list.at(0).if_leaf();
  EXPECT_EQ(insert->nested_path, (std::vector<std::string>{"precondition", "selectionRange"}));

  const auto update_list = root_checks("UpdatePreferencesRequest").value();
  const auto* update = update_list.at(0).if_leaf();
  EXPECT_EQ(update->rule.id, "object.minimumKeys");
  EXPECT_EQ(*update->rule.parameters.get("minimum"), runtime::RuleValue(2.0));
  EXPECT_EQ(update->nested_path, std::vector<std::string>{"revision"});
  EXPECT_TRUE(update->returned_issue.has_value());
  EXPECT_FALSE(update->expected.has_value());
  const auto raw_list = root_checks("UpdateRawSnippetRequest").value();
  const auto* raw = raw_list.at(0).if_leaf();
  EXPECT_EQ(*raw->rule.parameters.get("minimum"), runtime::RuleValue(1.0));
  EXPECT_EQ(raw->expected, "at least one field to change");
  EXPECT_FALSE(raw->returned_issue.has_value());
}

TEST(RootChecks, EveryCheckFollowsItsRuleShape) {
  const std::set<std::string> string_rules{"effect/schema/isPattern",
                                           "effect/schema/isMaxLength",
                                           "text.wellFormed",
                                           "text.trimmedNonEmpty",
                                           "text.nonBlank",
                                           "text.noControls",
                                           "text.singleLine",
                                           "text.scalarMax",
                                           "text.utf8Max",
                                           "trace.nonzero",
                                           "time.canonicalInstant",
                                           "dictionary.normalized",
                                           "snippet.triggerHasLetterOrDigit",
                                           "snippet.expansionNoControls"};
  const std::set<std::string> number_rules{"effect/schema/isInt", "effect/schema/isBetween",
                                           "effect/schema/isGreaterThanOrEqualTo"};
  const std::set<std::string> without_texts{"object.allowedKeys", "json.utf8Max", "policy.scopePlatform",
                                            "intent.explicitOverride"};
  for (const auto name : type_names()) {
    each_leaf(root_checks(name).value(), [&](const Check::Leaf& leaf) {
      const std::string& id = leaf.rule.id;
      const char* kind = string_rules.contains(id) ? "String" : number_rules.contains(id) ? "Number" : "Objects";
      EXPECT_EQ(leaf.rule.node_kind, kind) << name << " " << id;
      if (id == "effect/schema/isPattern") {
        EXPECT_EQ(*leaf.rule.parameters.get("flags"), runtime::RuleValue::string(""));
      }
      if (id == "effect/schema/isMaxLength") {
        EXPECT_EQ(*leaf.rule.parameters.get("unit"), runtime::RuleValue::string("utf16CodeUnits"));
      }
      if (leaf.rule.node_kind != "Objects") {
        EXPECT_TRUE(leaf.expected.has_value()) << name << " " << id;
        EXPECT_EQ(leaf.nested_path, std::vector<std::string>{}) << name << " " << id;
        EXPECT_FALSE(leaf.returned_issue.has_value()) << name << " " << id;
      } else if (without_texts.contains(id)) {
        EXPECT_FALSE(leaf.expected.has_value() || leaf.returned_issue.has_value()) << name << " " << id;
      } else {
        // Either an expectation or a sentence, never both.
        EXPECT_NE(leaf.expected.has_value(), leaf.returned_issue.has_value()) << name << " " << id;
      }
    });
  }
}

TEST(RootChecks, SharedRulesShareKeysAndCallsShareNothing) {
  const auto uuid_list = root_checks("Uuid").value();
  const auto uuid = uuid_list.at(0).if_leaf()->rule;
  const auto user_list = root_checks("UserId").value();
  const auto user = user_list.at(0).if_leaf()->rule;
  EXPECT_EQ(uuid, user);
  EXPECT_EQ(uuid.key(), user.key());
  auto first = root_checks("DictionaryPhrase");
  const auto second = root_checks("DictionaryPhrase");
  EXPECT_EQ(first, second);
  first->clear();
  EXPECT_EQ(second->size(), 4u);
  EXPECT_EQ(second->at(3).if_leaf()->rule.id, "text.scalarMax");
}

}  // namespace
}  // namespace velunor::protocol::generated::rules
