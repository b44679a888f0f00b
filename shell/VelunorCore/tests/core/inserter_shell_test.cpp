// Whole dictations whose write reaches the shell's text inserter as the
// shell's adapter takes it: `execute` returns at once on the core's thread,
// and the write runs later on main (this test's thread, which runs main's
// queue when the test says). What the session makes of each way the shell
// answers, and the action lease the write is handed, as the shell sees
// them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "core/session_fixture.hpp"
#include "ports/execution_ports.hpp"

namespace VelunorCore::testing::session::inserter_test {
namespace {

// The plan's action, and another one.
constexpr const char* kPlanned = "22222222-2222-4222-8222-222222222222";
constexpr const char* kOther = "33333333-3333-4333-8333-333333333333";

using Script = MainQueueInserter::Script;

struct InserterDictation : SessionCore {
  InserterDictation() { shell.writer = inserter; }

  void arm() {
    core = made(testing());
    ASSERT_TRUE(core);
    listener = armedSession(core);
    ASSERT_TRUE(listener);
  }

  // A dictation up to the return of the shell's execute of its plan; the
  // write waits for main.
  std::shared_ptr<InserterJob> executed(Script script, std::uint32_t keyPresses = 1) {
    inserter->script(script);
    const auto count = inserter->executes() + 1;
    dictateUntilPlanned(*listener, keyPresses);
    auto job = inserter->awaitReturned(count);
    EXPECT_TRUE(job) << "the plan never reached the inserter";
    return job;
  }

  // Runs the writes waiting for main, here.
  std::size_t runMain() { return main.poll(); }

  // The server ends the session; the attempt ends and nothing is left
  // running, the write included.
  void completed() {
    ASSERT_TRUE(server->emit(json(kCompleted)));
    (void)await(is<CoreEvent::attemptEnded>());
    (void)await(armed());
    (void)await([](const CoreEvent& event) { return event == CoreEvent{CoreEvent::busy{false}}; });
  }

  std::size_t results() const { return server->actionResults().size(); }
  void resultSent(std::size_t before) {
    waitUntil([&] { return results() > before; });
  }

  VelunorPlatform::MainQueue main{1};
  std::shared_ptr<MainQueueInserter> inserter = std::make_shared<MainQueueInserter>(main);
  std::shared_ptr<Core> core;
  std::shared_ptr<TriggerListener> listener;
};

bool applied(const ActionReport& result) { return std::holds_alternative<ActionReport::applied>(result.value); }

// One dictation whose write answers as scripted: the write runs on main only
// after execute returned, and the server hears exactly one outcome.
struct AnsweredDictation : InserterDictation, ::testing::WithParamInterface<Script> {};

TEST_P(AnsweredDictation, TheWriteRunsOnMainAfterExecuteReturnedAndOnlyItsFirstAnswerCounts) {
  arm();
  const auto job = executed(GetParam());
  ASSERT_TRUE(job);
  EXPECT_NE(job->executedOn, std::this_thread::get_id()) << "asked on a core thread";
  EXPECT_FALSE(job->reply->isCancelled()) << "the session waits for the write that has not run yet";
  EXPECT_EQ(job->action.anchor.actionId, kPlanned);
  EXPECT_TRUE(server->actionResults().empty());

  EXPECT_EQ(runMain(), 1u);
  EXPECT_EQ(job->cancelledBefore, false);
  EXPECT_EQ(job->cancelledAfter, true) << "answered";
  resultSent(0);
  completed();
  const auto sent = server->actionResults();
  ASSERT_EQ(sent.size(), 1u) << "one outcome, whatever the shell answered";
  // Racing answers deliver either one; in order, the first.
  if (GetParam() != Script::answerRacing) {
    EXPECT_TRUE(applied(sent[0]));
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, AnsweredDictation,
                         ::testing::Values(Script::answer, Script::answerTwice, Script::answerRacing),
                         [](const ::testing::TestParamInfo<Script>& named) {
                           switch (named.param) {
                             case Script::answerTwice:
                               return std::string("AnsweredTwice");
                             case Script::answerRacing:
                               return std::string("AnsweredFromTwoThreads");
                             default:
                               return std::string("AnsweredOnce");
                           }
                         });

TEST_F(InserterDictation, AReplyLetGoUnansweredEndsTheWaitWithoutAnOutcome) {
  arm();
  const auto job = executed(Script::drop);
  ASSERT_TRUE(job);
  EXPECT_EQ(runMain(), 1u);
  EXPECT_EQ(job->reply, nullptr);
  // The attempt's end leaves the session idle only once its write is over.
  completed();
  EXPECT_TRUE(server->actionResults().empty()) << "nothing to report for a write nobody answered";
}

TEST_F(InserterDictation, APortFailureFromExecuteEndsTheWaitAndALaterAnswerIsDropped) {
  arm();
  const auto job = executed(Script::fail);
  ASSERT_TRUE(job);
  completed();
  // The write the adapter had already posted runs after the session gave up.
  EXPECT_EQ(runMain(), 1u);
  EXPECT_EQ(job->cancelledBefore, true);
  EXPECT_EQ(job->cancelledAfter, true);
  EXPECT_TRUE(server->actionResults().empty());
}

// The lease a real execute hands over, one per dictation, driven from main
// while the session waits for the write; then the write is answered and the
// dictation ends.
struct LeaseDictation : InserterDictation {
  std::shared_ptr<ActionLease> leaseOf(std::uint32_t keyPresses = 1) {
    arm();
    job = executed(Script::answer, keyPresses);
    return job ? job->lease : nullptr;
  }
  void ended() {
    runMain();
    resultSent(0);
    completed();
  }
  std::shared_ptr<InserterJob> job;
};

TEST_F(LeaseDictation, ItCarriesWhatTheCoreMadeItWithAndKeepsItsFirstAim) {
  const auto lease = leaseOf(3);
  ASSERT_TRUE(lease);
  EXPECT_EQ(lease->keyPresses(), 3u);
  EXPECT_FALSE(lease->clipboard()) << "the scripted server accepts no clipboard";
  EXPECT_TRUE(lease->offersRetarget());
  EXPECT_TRUE(lease->isLive());
  EXPECT_EQ(lease->state(), LeaseState{LeaseState::live{}});
  EXPECT_FALSE(lease->claimed());
  EXPECT_EQ(lease->aimed(), std::nullopt);

  // The first aim settles the answer and the target.
  auto elsewhere = job->target;
  elsewhere.id = "00000000-0000-4000-8000-000000000002";
  EXPECT_EQ(lease->aim(job->target, FieldState::hasText), Aim{Aim::planned{}});
  EXPECT_EQ(lease->aim(elsewhere, FieldState::empty), Aim{Aim::planned{}});
  const auto aimed = lease->aimed();
  ASSERT_TRUE(aimed);
  EXPECT_EQ(aimed->id, job->target.id);
  ended();
}

TEST_F(LeaseDictation, OneActionHoldsItsClaimAndMayClaimAgainOnce) {
  const auto lease = leaseOf();
  ASSERT_TRUE(lease);
  const struct {
    bool claim;
    const char* action;
    bool answer;
  } steps[] = {
      {true, kPlanned, true}, {true, kOther, false},  {false, kOther, false},  {false, kPlanned, true},
      {true, kOther, false},  {true, kPlanned, true}, {false, kPlanned, true}, {true, kPlanned, false},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    SCOPED_TRACE(std::to_string(i + 1) + (step.claim ? ". claim " : ". release ") + step.action);
    EXPECT_EQ(step.claim ? lease->claim(step.action) : lease->release(step.action), step.answer);
  }
  EXPECT_EQ(lease->state(), LeaseState{LeaseState::released{kPlanned}});
  EXPECT_FALSE(lease->isLive()) << "released after its second claim";
  ended();
}

TEST_F(LeaseDictation, EndedWhileClaimedItKeepsTheClaim) {
  const auto lease = leaseOf();
  ASSERT_TRUE(lease);
  EXPECT_TRUE(lease->claim(kPlanned));
  lease->end();
  EXPECT_EQ(lease->state(), LeaseState{LeaseState::ended{kPlanned}});
  EXPECT_TRUE(lease->claimed());
  EXPECT_FALSE(lease->isLive());
  EXPECT_FALSE(lease->claim(kPlanned));
  ended();
}

TEST_F(LeaseDictation, EndedWhileLiveItHoldsNoClaim) {
  const auto lease = leaseOf();
  ASSERT_TRUE(lease);
  EXPECT_TRUE(lease->isLive());
  lease->end();
  EXPECT_EQ(lease->state(), LeaseState{LeaseState::ended{std::nullopt}});
  EXPECT_FALSE(lease->claimed());
  EXPECT_FALSE(lease->isLive());
  ended();
}

TEST_F(LeaseDictation, ItIsNoLongerLiveOnceTheDictationEnded) {
  const auto lease = leaseOf();
  ASSERT_TRUE(lease);
  EXPECT_TRUE(lease->isLive());
  ended();
  EXPECT_FALSE(lease->isLive());
  EXPECT_FALSE(lease->claim(kPlanned));
}

}  // namespace
}  // namespace VelunorCore::testing::session::inserter_test
