#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"
#include "VelunorAgent/Execution/Checks/action_lease.hpp"
#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"
#include "VelunorAgent/Execution/execution_observer.hpp"
#include "VelunorAgent/Execution/Record/reliability_codes.hpp"
#include "VelunorAgent/Execution/system_action_execution.hpp"
#include "VelunorAgent/System/desktop_backends.hpp"
#include "VelunorCore/generated/execution_observation_converters.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "recording_lease_authority.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::system_action_execution_test {

using namespace std::chrono_literals;
using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;
using VelunorPlatform::Simulated::WriteScript;
using Decision = InsertionDiagnostic::LedgerDecision;
using Outcome = InsertionDiagnostic::Outcome;

class ChainTest : public testing::WritingDesktop {
 protected:
  std::shared_ptr<DictationActionExecutor> chain(bool observed) {
    observer_ = observed ? ExecutionObserver::make([] { return true; }, true, clock_) : nullptr;
    if (observer_)
      observer_->onObservation = [this](const VelunorCore::ExecutionObservation& observation) {
        observations_.push_back(observation);
      };
    return SystemActionExecution::make(
        trust_, detection_, capture_, preferences_, nullptr, nullptr,
        [this](const InsertionDiagnostic& diagnostic) { diagnostics_.push_back(diagnostic); },
        [](std::string_view, const std::set<ApplicationPolicyOperation>&) { return true; }, observer_,
        executionDesktop(systemBackends(), world_.pasteboard(), world_.clock(), queue_));
  }
  // Starts the action on the main queue and runs the queue dry; the answer
  // is there once the chain answered.
  std::shared_ptr<std::optional<ActionExecution>> start(const std::shared_ptr<DictationActionExecutor>& executor,
                                                        const Dictation& dictation,
                                                        const std::shared_ptr<ActionLease>& lease) {
    auto answer = std::make_shared<std::optional<ActionExecution>>();
    boost::asio::co_spawn(VelunorPlatform::mainExecutor(queue_),
                          executor->execute(dictation.action, dictation.target, dictation.snapshot, {}, lease),
                          [answer](std::exception_ptr error, ActionExecution execution) {
                            EXPECT_FALSE(error);
                            *answer = std::move(execution);
                          });
    drain();
    return answer;
  }
  void drain() {
    while (queue_.poll() > 0) {
    }
  }
  // Moves the host clock on while anything waits, until the answer is in.
  ActionExecution finish(const std::shared_ptr<std::optional<ActionExecution>>& answer) {
    for (int step = 0; !*answer && step < 200 && world_.clock().pendingSleeps() > 0; ++step) {
      world_.clock().advance(10ms);
      drain();
    }
    EXPECT_TRUE(answer->has_value());
    return answer->value_or(ActionExecution{ActionExecution::invalidated{}});
  }
  ActionExecution run(const std::shared_ptr<DictationActionExecutor>& executor, const Dictation& dictation,
                      const std::shared_ptr<ActionLease>& lease) {
    return finish(start(executor, dictation, lease));
  }
  static std::string kindOf(const ActionExecution& execution) {
    const auto* reported = std::get_if<ActionExecution::reported>(&execution.value);
    if (reported == nullptr) return "invalidated";
    static const char* const kinds[] = {"applied", "failed", "unverified", "stale"};
    return kinds[reported->result.value.index()];
  }
  // The body as it was before any dictation, and nothing heard yet.
  void reset() {
    world_.user().edit(body_, u"Hello world");
    world_.user().moveCaret(body_, 11);
    diagnostics_.clear();
    observations_.clear();
  }
  // A live lease that grants a re-aim at whatever field has focus.
  static std::shared_ptr<ActionLease> retargetingLease() {
    return ActionLease::local(
        true,
        [](const ClearedTarget& target) {
          return std::optional(ContextGrant{target.target.id, VelunorCore::ContextReach::full, std::nullopt, false});
        },
        0, [] { return true; });
  }
  static ActionExecution reported(ActionReport report) { return {ActionExecution::reported{std::move(report)}}; }

  std::shared_ptr<FallbackClock> clock_ = std::make_shared<ContinuousFallbackClock>(world_.clock(), queue_);
  std::shared_ptr<ExecutionObserver> observer_;
  std::vector<VelunorCore::ExecutionObservation> observations_;
  std::vector<InsertionDiagnostic> diagnostics_;
};

TEST_F(ChainTest, TheDeclinedExecutorFailsEveryActionAsUnsupportedOnTheMainQueueTouchingNothing) {
  reset();
  const auto dictation = begin();
  const auto authority = std::make_shared<testing::RecordingLeaseAuthority>();
  const auto before = world_.pasteboard().lastOwnerChange();
  auto answer = std::make_shared<std::optional<ActionExecution>>();
  bool onMain = false;
  boost::asio::co_spawn(VelunorPlatform::mainExecutor(queue_),
                        DeclinedActionExecutor{}.execute(dictation.action, dictation.target, dictation.snapshot, {},
                                                         ActionLease::over(authority, true, nullptr, 0)),
                        [&, answer](std::exception_ptr error, ActionExecution execution) {
                          EXPECT_FALSE(error);
                          onMain = queue_.isMain();
                          *answer = std::move(execution);
                        });
  drain();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(**answer, reported({ActionReport::failed{dictation.action.anchor.actionId, std::nullopt,
                                                     VelunorCore::ActionFailureReason::unsupportedAction}}));
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(authority->asked.empty()) << "the lease was not asked anything";
  EXPECT_TRUE(world_.askedInOrder().empty()) << "the target was not read";
  EXPECT_EQ(body_.text(), u"Hello world");
  EXPECT_EQ(world_.pasteboard().lastOwnerChange(), before);
}

TEST_F(ChainTest, ARepeatedActionAnswersTheRecordedExecutionWithOrWithoutAnObserver) {
  for (const bool observed : {true, false}) {
    SCOPED_TRACE(observed ? "observed" : "without an observer");
    reset();
    const auto executor = chain(observed);
    const auto dictation = begin();
    const auto applied = reported({ActionReport::applied{dictation.action.anchor.actionId, std::nullopt}});
    EXPECT_EQ(run(executor, dictation, liveLease()), applied);
    EXPECT_EQ(run(executor, dictation, liveLease()), applied);
    EXPECT_EQ(body_.text(), u"Hello world again") << "the repeat wrote nothing";
    ASSERT_FALSE(diagnostics_.empty());
    const auto& repeat = diagnostics_.back();
    EXPECT_EQ(repeat.ledger, Decision::finished);
    EXPECT_TRUE(repeat.steps.empty());
    EXPECT_EQ(repeat.result, Outcome{Outcome::applied{}});
    EXPECT_EQ(repeat.route, InsertionDiagnostic::Route::direct);
    EXPECT_EQ(observations_.size(), observed ? 1u : 0u) << "a repeat is not observed";
  }
}

TEST_F(ChainTest, ARepeatWhileTheFirstWaitsForItsReadbackIsPending) {
  const auto executor = chain(true);
  body_.writeScripts({WriteScript::appliedAfterTime(120ms)});
  const auto dictation = begin();
  const auto first = start(executor, dictation, liveLease());
  ASSERT_FALSE(first->has_value()) << "the first waits in its readback";
  const auto second = start(executor, dictation, liveLease());
  ASSERT_TRUE(second->has_value()) << "the repeat answers at once";
  EXPECT_EQ(**second, reported({ActionReport::unverified{dictation.action.anchor.actionId, std::nullopt,
                                                         VelunorCore::UnverifiedReason::noReadback}}));
  ASSERT_EQ(diagnostics_.size(), 1u);
  EXPECT_EQ(diagnostics_[0].ledger, Decision::pending);
  EXPECT_EQ(diagnostics_[0].result, (Outcome{Outcome::unverified{VelunorCore::UnverifiedReason::noReadback}}));
  EXPECT_EQ(finish(first), reported({ActionReport::applied{dictation.action.anchor.actionId, std::nullopt}}));
  EXPECT_EQ(body_.text(), u"Hello world again");
}

TEST_F(ChainTest, ALeaseEndedBeforeTheActionIsInvalidatedAndToldExpired) {
  const auto executor = chain(true);
  const auto dictation = begin();
  const auto lease = liveLease();
  lease->end();
  EXPECT_EQ(run(executor, dictation, lease), ActionExecution{ActionExecution::invalidated{}});
  EXPECT_EQ(body_.text(), u"Hello world");
  ASSERT_EQ(diagnostics_.size(), 1u);
  EXPECT_EQ(diagnostics_[0].ledger, Decision::expired);
  EXPECT_EQ(diagnostics_[0].result, Outcome{Outcome::invalidated{}});
  EXPECT_TRUE(diagnostics_[0].steps.empty());
  ASSERT_EQ(observations_.size(), 1u);
  EXPECT_EQ(observations_[0].ledger, VelunorCore::ReliabilityLedger::expired);
}

TEST_F(ChainTest, AReaimedActionIsObservedWithTheFactsOfTheFieldWrittenTo) {
  const auto executor = chain(true);
  focusOn(search_);
  const auto searchCodes = ReliabilityCodes::targetCodes(begin().target.target.facts);
  focusOn(body_);
  const auto dictation = begin();
  ASSERT_NE(ReliabilityCodes::targetCodes(dictation.target.target.facts).targetRole, searchCodes.targetRole);
  focusOn(search_);
  const auto lease = retargetingLease();
  const auto answer = run(executor, dictation, lease);
  EXPECT_EQ(kindOf(answer), "applied");
  EXPECT_EQ(search_.text(), u"again");
  EXPECT_EQ(body_.text(), u"Hello world");
  ASSERT_EQ(observations_.size(), 1u);
  EXPECT_EQ(observations_[0].targetRole, searchCodes.targetRole);
}

TEST_F(ChainTest, WholeActionsLandWhereTheUserLeftTheCaretOrNowhere) {
  const struct {
    const char* what;
    Simulated* dictatedIn;
    std::function<void(Dictation&)> meanwhile;
    Simulated* field;
    std::u16string text;
    std::string answer;
  } rows[] = {
      {"the user clicked elsewhere in the field", &body_, [this](Dictation&) { world_.user().moveCaret(body_, 5); },
       &body_, u"Hello again world", "applied"},
      {"a field that shows the text late", &body_,
       [this](Dictation&) { body_.writeScripts({WriteScript::appliedAfterTime(120ms)}); }, &body_, u"Hello world again",
       "applied"},
      {"another application focused", &body_, [this](Dictation&) { focusOn(address_); }, &address_,
       u"example.org again", "unverified"},
      {"a secure field focused", &body_, [this](Dictation&) { focusOn(password_); }, &password_, u"", "stale"},
      {"a terminal taking text by paste", &shell_,
       [](Dictation& dictation) { dictation.target.target.facts.insertion = VelunorCore::InsertionRoute::pasteOnly; },
       &shell_, u"$ again", "unverified"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto executor = chain(true);
    reset();
    focusOn(*row.dictatedIn);
    auto dictation = begin(RequestedOperation::insert, row.dictatedIn == &shell_ ? "again" : " again");
    row.meanwhile(dictation);
    const auto lease = retargetingLease();
    const auto answer = run(executor, dictation, lease);
    EXPECT_EQ(kindOf(answer), row.answer);
    EXPECT_EQ(row.field->text(), row.text);
    if (row.field != &body_) {
      EXPECT_EQ(body_.text(), u"Hello world");
    }
    EXPECT_EQ(observations_.size(), 1u);
  }
}

TEST_F(ChainTest, DiagnosticsClearedDuringAnActionStopItsRecorderAndLeaveNoDetail) {
  const auto polls = [](const InsertionDiagnostic& diagnostic) {
    return std::ranges::count(diagnostic.steps, InsertionDiagnostic::Phase::readbackPoll,
                              &InsertionDiagnostic::Step::phase);
  };
  for (const bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "cleared after the first poll" : "kept");
    reset();
    const auto executor = chain(true);
    // Shown between the third and the fourth poll.
    body_.writeScripts({WriteScript::appliedAfterTime(320ms)});
    const auto answer = start(executor, begin(), liveLease());
    world_.clock().advance(60ms);
    drain();
    if (cleared) observer_->clearDiagnostics();
    EXPECT_TRUE(std::holds_alternative<ActionExecution::reported>(finish(answer).value));
    ASSERT_EQ(diagnostics_.size(), 1u);
    ASSERT_EQ(observations_.size(), 1u);
    if (cleared) {
      EXPECT_EQ(polls(diagnostics_[0]), 0);
      EXPECT_FALSE(observations_[0].diagnostic);
      EXPECT_FALSE(observations_[0].trace);
    } else {
      EXPECT_EQ(polls(diagnostics_[0]), 4);
      EXPECT_TRUE(observations_[0].diagnostic);
      EXPECT_TRUE(observations_[0].trace);
    }
  }
}

TEST_F(ChainTest, AnObservationCarriesNoTextFieldContentOrApplication) {
  const auto executor = chain(true);
  body_.writeScripts({WriteScript::appliedAfterTime(120ms)});
  const auto dictation = begin(RequestedOperation::insert, " zebra crossing");
  run(executor, dictation, liveLease());
  EXPECT_EQ(body_.text(), u"Hello world zebra crossing");
  ASSERT_EQ(observations_.size(), 1u);
  ASSERT_TRUE(observations_[0].diagnostic);
  ASSERT_TRUE(observations_[0].trace);
  VelunorCore::BoundaryWriter out;
  VelunorCore::BoundaryConverter<VelunorCore::ExecutionObservation>::write(observations_[0], out);
  const std::string bytes(out.bytes().begin(), out.bytes().end());
  for (const std::string_view word : {"zebra", "Hello", "world", "com.example.editor", "Editor"})
    EXPECT_EQ(bytes.find(word), std::string::npos) << word;
}

TEST_F(ChainTest, NeitherTheChainNorTheObserverKeepsTheOtherAlive) {
  auto executor = chain(true);
  const std::weak_ptr<DictationActionExecutor> weakChain = executor;
  std::weak_ptr<ExecutionObserver> weakObserver = observer_;
  observer_.reset();
  EXPECT_FALSE(weakObserver.expired()) << "the chain holds its observer";
  executor.reset();
  EXPECT_TRUE(weakChain.expired());
  EXPECT_TRUE(weakObserver.expired()) << "nothing of the chain outlives it through the observer";

  executor = chain(true);
  const std::weak_ptr<DictationActionExecutor> second = executor;
  executor.reset();
  EXPECT_TRUE(second.expired()) << "an observer still held keeps no chain alive";
  EXPECT_FALSE(std::weak_ptr<ExecutionObserver>(observer_).expired());
}

}  // namespace VelunorAgent::system_action_execution_test
