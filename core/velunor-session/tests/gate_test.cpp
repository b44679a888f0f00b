#include "velunor/session/execution/gate.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/protocol/live/action_result.hpp"

namespace velunor::session::testing {
namespace {
namespace gate_cases {

namespace generated = protocol::generated;
using execution::ActionExecution;
using execution::ApplicationExecutionTransport;
using execution::GateRefusal;
using execution::GateVerdict;
using execution::PermitRefusal;
using generated::ActionFailureReason;
using generated::ApplicationPolicyOperation;
using Transport = ApplicationExecutionTransport;

// Answers scripted up front, and how often each check was asked.
struct ScriptedChecks final : execution::ActionGateChecks {
  bool live = true;
  bool allows = true;
  std::optional<target::RevalidationRefusal> refusal;
  std::optional<PermitRefusal> permit_refusal;
  std::optional<generated::ActionResult> report;
  bool claims = true;
  std::vector<std::vector<ApplicationPolicyOperation>> asked_policy;
  int live_calls = 0, revalidate_calls = 0, permit_calls = 0, prepare_calls = 0, claim_calls = 0;

  bool lease_live() override { return ++live_calls, live; }
  bool policy_allows(const std::vector<ApplicationPolicyOperation>& operations) override {
    asked_policy.push_back(operations);
    return allows;
  }
  std::optional<target::RevalidationRefusal> revalidate() override { return ++revalidate_calls, refusal; }
  std::optional<PermitRefusal> permit() override { return ++permit_calls, permit_refusal; }
  std::optional<generated::ActionResult> prepare() override { return ++prepare_calls, report; }
  bool claim() override { return ++claim_calls, claims; }
};

const generated::DictationAction insert_words = text_action_at(3, 3, "words");
const generated::DictationAction replace_words = text_action_at(3, 5, "words");

generated::DictationAction move() {
  const auto frame = anchor_at(3, 3);
  return generated::MoveCursor::make(frame.session_id, frame.action_id, frame.target_id, frame.precondition, 1).value();
}

ActionExecution failed(ActionFailureReason reason) {
  return {protocol::live::failed_result({test_action_id(), std::nullopt}, reason).value()};
}

GateVerdict refused(std::optional<GateRefusal> check, ActionExecution execution) {
  return {GateVerdict::Refused{check, std::move(execution)}};
}

TEST(ActionGate, RequiredOperations) {
  using Ops = std::vector<ApplicationPolicyOperation>;
  EXPECT_EQ(execution::gate::required_operations(insert_words, Transport::direct),
            Ops{ApplicationPolicyOperation::directInsert});
  EXPECT_EQ(execution::gate::required_operations(insert_words, Transport::clipboard),
            Ops{ApplicationPolicyOperation::clipboardPaste});
  EXPECT_EQ(execution::gate::required_operations(replace_words, Transport::direct),
            Ops{ApplicationPolicyOperation::replaceSelection});
  EXPECT_EQ(execution::gate::required_operations(replace_words, Transport::clipboard),
            (Ops{ApplicationPolicyOperation::replaceSelection, ApplicationPolicyOperation::clipboardPaste}));
  EXPECT_EQ(execution::gate::required_operations(move(), Transport::clipboard), Ops{});
}

TEST(ActionGate, RefusalsInOrder) {
  const generated::ActionResult prepared =
      protocol::live::unverified_result({test_action_id(), std::nullopt}, generated::UnverifiedReason::NoReadback)
          .value();
  struct Case {
    const char* name;
    std::function<void(ScriptedChecks&)> script;
    bool prepares;
    GateVerdict expected;
  };
  const std::vector<Case> cases = {
      {"passes", [](ScriptedChecks&) {}, false, {GateVerdict::Passed{}}},
      {"lease gone",
       [](ScriptedChecks& c) {
         c.live = false;
         c.allows = false;
       },
       false, refused(GateRefusal::leaseLost, ActionExecution::invalidated())},
      {"policy refuses",
       [](ScriptedChecks& c) {
         c.allows = false;
         c.permit_refusal = PermitRefusal::untrusted;
       },
       false, refused(GateRefusal::applicationPolicy, failed(ActionFailureReason::capabilityMissing))},
      {"revalidation refuses", [](ScriptedChecks& c) { c.refusal = target::RevalidationRefusal::focusChanged; }, false,
       refused(GateRefusal::revalidation,
               {target::result(target::RevalidationRefusal::focusChanged, {test_action_id(), std::nullopt}).value()})},
      {"untrusted process", [](ScriptedChecks& c) { c.permit_refusal = PermitRefusal::untrusted; }, false,
       refused(GateRefusal::mutationGate, failed(ActionFailureReason::permissionDenied))},
      {"secure field", [](ScriptedChecks& c) { c.permit_refusal = PermitRefusal::targetUnavailable; }, false,
       refused(GateRefusal::mutationGate, failed(ActionFailureReason::targetUnavailable))},
      {"lease ended before the claim", [](ScriptedChecks& c) { c.claims = false; }, false,
       refused(GateRefusal::leaseLost, ActionExecution::invalidated())},
      {"preparation reports", [&](ScriptedChecks& c) { c.report = prepared; }, true,
       refused(std::nullopt, ActionExecution{prepared})},
  };
  for (const auto& c : cases) {
    ScriptedChecks checks;
    c.script(checks);
    EXPECT_EQ(execution::gate::pass(insert_words, Transport::direct, c.prepares, checks), c.expected) << c.name;
  }
}

TEST(ActionGate, ACursorMoveIsNotPutToThePolicy) {
  ScriptedChecks checks;
  checks.allows = false;
  EXPECT_TRUE(execution::gate::pass(move(), Transport::direct, false, checks).passed());
  EXPECT_TRUE(checks.asked_policy.empty());
}

TEST(ActionGate, APreparationThatLetsTheActionGoOnAsksEveryCheckAgain) {
  ScriptedChecks checks;
  EXPECT_TRUE(execution::gate::pass(replace_words, Transport::clipboard, true, checks).passed());
  EXPECT_EQ(checks.live_calls, 2);
  EXPECT_EQ(checks.asked_policy.size(), 2u);
  EXPECT_EQ(checks.revalidate_calls, 2);
  EXPECT_EQ(checks.permit_calls, 2);
  EXPECT_EQ(checks.prepare_calls, 1);
  EXPECT_EQ(checks.claim_calls, 1);
}

}  // namespace gate_cases
}  // namespace
}  // namespace velunor::session::testing
