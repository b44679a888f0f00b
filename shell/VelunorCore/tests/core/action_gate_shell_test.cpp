// The core's gate and ledger as the shell's insertion code calls them from
// its main thread: the gate asks the lent checks on the calling thread and
// keeps none of them, and the ledger answers repeated deliveries from its
// record. The rules behind each answer are the core's; here the shell's half
// of each.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "held_ports.hpp"
#include "insertion_requests.hpp"
#include "ports/execution_ports.hpp"

namespace VelunorCore::testing::insertion_shell {

struct Gate : ::testing::Test {
  GateVerdict pass(const InsertionRequest& action, ApplicationExecutionTransport transport, bool prepares) {
    return actionGatePass(action, transport, prepares, checks);
  }
  std::shared_ptr<RecordingGateChecks> checks = std::make_shared<RecordingGateChecks>();
};

TEST_F(Gate, ChecksRunInOrderOnTheCallingThreadAndTheLentObjectIsReleased) {
  EXPECT_EQ(pass(inserting(), ApplicationExecutionTransport::direct, false), GateVerdict{GateVerdict::passed{}});
  EXPECT_EQ(checks->log.methods(), (Methods{"leaseLive", "policyAllows", "revalidate", "permit", "claim"}));
  for (const auto& call : checks->log.calls()) EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.method;
  EXPECT_EQ(checks->required(), std::vector<Operations>{{ApplicationPolicyOperation::directInsert}});
  EXPECT_EQ(held<ActionGateChecks>(), 0u);
  EXPECT_EQ(checks.use_count(), 1) << "the core keeps no reference to the checks after the pass";
}

TEST_F(Gate, AnEditThatNeedsNoOperationNeverAsksThePolicy) {
  const auto deleting = request(ActionEdit{ActionEdit::deleteRange{SelectionRange{0, 3}}});
  EXPECT_EQ(applicationPolicyRequirements(deleting, ApplicationExecutionTransport::direct), Operations{});
  (void)pass(deleting, ApplicationExecutionTransport::direct, false);
  EXPECT_TRUE(checks->log.of("policyAllows").empty());
  EXPECT_EQ(checks->log.methods(), (Methods{"leaseLive", "revalidate", "permit", "claim"}));
}

TEST_F(Gate, APreparationThatSucceedsAsksTheFirstChecksAgainBeforeTheClaim) {
  const auto replacing = request(ActionEdit{ActionEdit::replaceSelection{"hello"}});
  EXPECT_EQ(pass(replacing, ApplicationExecutionTransport::clipboard, true), GateVerdict{GateVerdict::passed{}});
  EXPECT_EQ(checks->log.methods(), (Methods{"leaseLive", "policyAllows", "revalidate", "permit", "prepare", "leaseLive",
                                            "policyAllows", "revalidate", "permit", "claim"}));
  const Operations both{ApplicationPolicyOperation::replaceSelection, ApplicationPolicyOperation::clipboardPaste};
  EXPECT_EQ(checks->required(), (std::vector<Operations>{both, both}));
}

TEST_F(Gate, ARefusalAtEachCheckEndsThePassWithItsVerdict) {
  const ActionReport prepared{
      ActionReport::unverified{kAction, std::nullopt, UnverifiedReason::clipboardRestoreFailed}};
  const struct {
    const char* name;
    std::function<void(RecordingGateChecks&)> script;
    GateVerdict verdict;
    std::string last;
  } cases[] = {
      {"lease lost", [](auto& c) { c.leaseLiveAnswer.set(false); },
       GateVerdict{GateVerdict::refused{GateRefusal::leaseLost, kInvalidated}}, "leaseLive"},
      {"policy", [](auto& c) { c.policyAnswer.set(false); },
       GateVerdict{
           GateVerdict::refused{GateRefusal::applicationPolicy, failed(ActionFailureReason::capabilityMissing)}},
       "policyAllows"},
      {"untrusted", [](auto& c) { c.permitAnswer.set(std::optional(PermitRefusal::untrusted)); },
       GateVerdict{GateVerdict::refused{GateRefusal::mutationGate, failed(ActionFailureReason::permissionDenied)}},
       "permit"},
      {"unavailable", [](auto& c) { c.permitAnswer.set(std::optional(PermitRefusal::targetUnavailable)); },
       GateVerdict{GateVerdict::refused{GateRefusal::mutationGate, failed(ActionFailureReason::targetUnavailable)}},
       "permit"},
      {"preparation", [&](auto& c) { c.prepareAnswer.set(std::optional(prepared)); },
       GateVerdict{GateVerdict::refused{std::nullopt, ActionExecution{ActionExecution::reported{prepared}}}},
       "prepare"},
      {"claim", [](auto& c) { c.claimAnswer.set(false); },
       GateVerdict{GateVerdict::refused{GateRefusal::leaseLost, kInvalidated}}, "claim"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checks = std::make_shared<RecordingGateChecks>();
    c.script(*checks);
    EXPECT_EQ(actionGatePass(inserting(), ApplicationExecutionTransport::clipboard, true, checks), c.verdict);
    EXPECT_EQ(checks->log.methods().back(), c.last) << "nothing is asked after the refusing check";
    EXPECT_EQ(checks.use_count(), 1);
  }

  // A revalidation refusal answers with a report of this action.
  checks->revalidateAnswer.set(std::optional(RevalidationRefusal::selectionMismatch));
  const auto verdict = pass(inserting(), ApplicationExecutionTransport::direct, false);
  const auto* refused = std::get_if<GateVerdict::refused>(&verdict.value);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->check, GateRefusal::revalidation);
  const auto* reported = std::get_if<ActionExecution::reported>(&refused->execution.value);
  ASSERT_NE(reported, nullptr);
  std::visit([](const auto& report) { EXPECT_EQ(report.actionId, kAction); }, reported->result.value);
  EXPECT_EQ(checks->log.methods().back(), "revalidate");
}

TEST(GateDeathTest, ACheckThatThrowsStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        const auto checks = std::make_shared<RecordingGateChecks>();
        checks->permitAnswer.set(Thrown{"the accessibility tree went away"});
        (void)actionGatePass(inserting(), ApplicationExecutionTransport::direct, false, checks);
      },
      "");
}

struct Ledger : ::testing::Test {
  std::shared_ptr<ActionLedger> ledger = ActionLedger::new_();
};

TEST_F(Ledger, RepeatedDeliveriesAreAnsweredFromTheRecord) {
  const LedgerClaim claimed{LedgerClaim::claimed{}};
  const LedgerClaim expired{LedgerClaim::expired{}};
  const ActionExecution noReadback{ActionExecution::reported{
      ActionReport{ActionReport::unverified{kAction, std::nullopt, UnverifiedReason::noReadback}}}};

  EXPECT_EQ(ledger->claim(kAction, true), claimed);
  EXPECT_EQ(ledger->entry(kAction), LedgerEntry{LedgerEntry::pending{}});
  for (const bool live : {true, false}) {
    EXPECT_EQ(ledger->claim(kAction, live), (LedgerClaim{LedgerClaim::duplicate{noReadback, LedgerDecision::pending}}))
        << "live " << live;
  }

  EXPECT_EQ(ledger->claim(kOther, false), expired);
  const auto otherFailed = ActionExecution{ActionExecution::reported{
      ActionReport{ActionReport::failed{kOther, std::nullopt, ActionFailureReason::executionFailed}}}};
  EXPECT_EQ(ledger->claim(kOther, true),
            (LedgerClaim{LedgerClaim::duplicate{otherFailed, LedgerDecision::invalidated}}));

  // A finish for an id never claimed adds it as finished.
  const std::string unseen = "44444444-4444-4444-8444-444444444444";
  const ActionReport applied{ActionReport::applied{unseen, 7}};
  ledger->finish(unseen, ActionExecution{ActionExecution::reported{applied}});
  EXPECT_EQ(ledger->entry(unseen), LedgerEntry{LedgerEntry::finished{applied}});
  EXPECT_EQ(ledger->claim(unseen, true),
            (LedgerClaim{LedgerClaim::duplicate{ActionExecution{ActionExecution::reported{applied}},
                                                LedgerDecision::finished}}));
}

std::string nthId(int n) {
  char id[37];
  std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", static_cast<unsigned>(n));
  return id;
}

TEST_F(Ledger, TheOldestOfMoreThan128IdsIsNewAgain) {
  for (int n = 1; n <= 129; ++n) ASSERT_EQ(ledger->claim(nthId(n), true), LedgerClaim{LedgerClaim::claimed{}});
  EXPECT_EQ(ledger->entry(nthId(1)), std::nullopt);
  EXPECT_EQ(ledger->entry(nthId(2)), LedgerEntry{LedgerEntry::pending{}});
  EXPECT_EQ(ledger->claim(nthId(1), false), LedgerClaim{LedgerClaim::expired{}});
}

TEST_F(Ledger, ConcurrentClaimsOfOneNewIdGiveExactlyOneClaimed) {
  constexpr int kThreads = 8;
  // Every thread claims once all have started, so that the claims overlap.
  std::latch ready(kThreads);
  std::atomic<int> claimedCount{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ready.arrive_and_wait();
      if (ledger->claim(kAction, true) == LedgerClaim{LedgerClaim::claimed{}}) ++claimedCount;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(claimedCount.load(), 1);
}

}  // namespace VelunorCore::testing::insertion_shell
