#include "velunor/session/reliability/joiner.hpp"

#include <gtest/gtest.h>

#include "reliability_test_support.hpp"
#include "velunor/async/test_wall_clock.hpp"

namespace velunor::session::reliability {
namespace {

using namespace testing;
using WireResult = generated::ReliabilityWireResult;

class JoinerTest : public ::testing::Test {
 protected:
  ReliabilityAttemptJoiner make(bool execution_observed = true) {
    ReliabilityAttemptJoiner joiner(facts(), clock_, ids_.source(), 8);
    joiner.set_execution_observed(execution_observed);
    return joiner;
  }

  std::shared_ptr<async::TestWallClock> clock_ = std::make_shared<async::TestWallClock>(1797494400000);
  CountingIds ids_;
};

TEST_F(JoinerTest, AnObservationBeforeItsEndWaitsAndIsJoinedOnce) {
  auto joiner = make();
  auto observation = observation_of(1);
  observation.trace = execution_trace();
  EXPECT_FALSE(joiner.observed(observation));

  auto built = joiner.ended(end_of(1, 1), {});
  ASSERT_TRUE(built);
  EXPECT_EQ(built->event.wire_result(), WireResult::applied);
  EXPECT_EQ(built->trace, observation.trace);
  EXPECT_EQ(built->trace_action_id, observation.action_id);
  EXPECT_EQ(built->event.event_id(), uuid(1));

  // Late or repeated news of a built attempt or action is dropped.
  EXPECT_FALSE(joiner.ended(end_of(1, 1), {}));
  EXPECT_FALSE(joiner.observed(observation_of(1)));
}

TEST_F(JoinerTest, AnEndWaitsForItsObservationOnlyWhenExecutionIsObserved) {
  auto observing = make(true);
  EXPECT_FALSE(observing.ended(end_of(1, 1), {}));
  const auto joined = observing.observed(observation_of(1));
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->event.wire_result(), WireResult::applied);

  auto blind = make(false);
  const auto at_once = blind.ended(end_of(1, 1), {});
  ASSERT_TRUE(at_once);
  EXPECT_EQ(at_once->event.wire_result(), std::nullopt);
  EXPECT_FALSE(blind.observed(observation_of(1)));

  // An end without a planned action never waits.
  auto no_action = end_of(2, 2);
  no_action.has_action = false;
  EXPECT_TRUE(observing.ended(no_action, {}));
}

TEST_F(JoinerTest, TheNinthPendingEndOrObservationPushesOutTheOldest) {
  auto joiner = make();
  for (std::uint64_t n = 1; n <= 8; ++n) EXPECT_FALSE(joiner.ended(end_of(n, n), {}));
  const auto pushed = joiner.ended(
      end_of(9, 9), {generated::ReliabilityWarning::failure, generated::ReliabilityWarningDetail::stopped});
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->end.attempt, DictationAttemptId{1});
  EXPECT_EQ(pushed->event.wire_result(), std::nullopt);
  // It keeps its own warning, not the newcomer's.
  EXPECT_EQ(pushed->event.warning_detail(), generated::ReliabilityWarningDetail::none);
  // Attempt 1's write is finished now, so its observation is dropped.
  EXPECT_FALSE(joiner.observed(observation_of(1)));
  EXPECT_TRUE(joiner.observed(observation_of(2)));

  auto observations = make();
  for (std::uint64_t n = 101; n <= 109; ++n) EXPECT_FALSE(observations.observed(observation_of(n)));
  // 101 was pushed out: its end is built without waiting.
  const auto orphaned = observations.ended(end_of(101, 101), {});
  ASSERT_TRUE(orphaned);
  EXPECT_EQ(orphaned->event.wire_result(), std::nullopt);
  // 102 still waits and is joined.
  const auto kept = observations.ended(end_of(102, 102), {});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->event.wire_result(), WireResult::applied);
}

TEST_F(JoinerTest, AnAttemptInFlightDuringAClearIsReportedWithoutDetail) {
  auto joiner = make();
  joiner.orphan(DictationAttemptId{1});
  auto end = end_of(1, 1, {generated::SessionOutcome(generated::SessionOutcome::Applied)});
  end.failure_boundary =
      generated::ReliabilityFailureBoundary(generated::ReliabilityAudioFailureBoundary::framesStopped, std::nullopt);
  auto observation = observation_of(1);
  observation.write_outcome = generated::ReliabilityWriteOutcome::accepted;
  observation.readback = generated::ReliabilityReadback::differs;
  observation.diagnostic = generated::ReliabilityAttemptDiagnosticV3::make(
                               generated::ReliabilityDiagnosticCompleteness::complete, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt)
                               .value();
  observation.trace = execution_trace();
  EXPECT_FALSE(joiner.observed(observation));
  const auto built = joiner.ended(end, {});
  ASSERT_TRUE(built);
  EXPECT_EQ(built->trace, std::nullopt);
  ASSERT_TRUE(built->event.diagnostic());
  const auto& diagnostic = std::get<generated::ReliabilityAttemptDiagnosticV3>(built->event.diagnostic()->value());
  EXPECT_EQ(diagnostic.completeness(), generated::ReliabilityDiagnosticCompleteness::unavailable);
  EXPECT_EQ(diagnostic.boundary(), std::nullopt);
}

TEST_F(JoinerTest, EventIdentifiersLastUntilTheAttemptIsBuiltOrCleared) {
  auto joiner = make();
  const auto first = joiner.event_id(DictationAttemptId{5});
  EXPECT_EQ(joiner.event_id(DictationAttemptId{5}), first);
  joiner.clear_pending();
  EXPECT_NE(joiner.event_id(DictationAttemptId{5}), first);

  // The first identifier cannot be made: that attempt gives nothing, yet
  // counts as built.
  ReliabilityAttemptJoiner failing(
      facts(), clock_,
      [n = 0]() mutable -> std::optional<generated::ReliabilityUuid> {
        if (++n == 1) return std::nullopt;
        return uuid(static_cast<std::uint64_t>(n));
      },
      8);
  EXPECT_FALSE(failing.ended(end_of(1, std::nullopt), {}));
  EXPECT_FALSE(failing.ended(end_of(1, std::nullopt), {}));
  EXPECT_TRUE(failing.ended(end_of(2, std::nullopt), {}));
}

}  // namespace
}  // namespace velunor::session::reliability
