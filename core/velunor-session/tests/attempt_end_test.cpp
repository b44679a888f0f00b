#include "velunor/session/reliability/attempt_end.hpp"

#include <gtest/gtest.h>

#include "target_test_support.hpp"

namespace velunor::session::reliability {
namespace {

namespace generated = protocol::generated;

TEST(DictationAttemptEnd, StartsEmptyAndTakesATargetRefusalsBoundary) {
  const generated::SessionId session_id =
      generated::SessionId::make(protocol::runtime::NativeText::from_text("11111111-1111-4111-8111-111111111111"))
          .value();
  const auto end =
      DictationAttemptEnd::make(DictationAttemptId{7}, session_id, testing::test_action_id(),
                                generated::ReliabilityOperation::replaceSelection, {DictationCancel::User}, true);
  EXPECT_TRUE(end.has_action);
  EXPECT_EQ(end.failure_boundary, std::nullopt);
  EXPECT_EQ(end.suppression_level, 0);
  EXPECT_EQ(end.stage_reached, generated::ReliabilityStage::admission);
  EXPECT_EQ(end.target_codes, target::ReliabilityTargetCodes{});
  EXPECT_EQ(end.latency, DictationLatency{});
  EXPECT_EQ(end.trace_timing, AttemptTraceTiming{});
  EXPECT_FALSE(DictationAttemptEnd::make({1}, std::nullopt, std::nullopt, generated::ReliabilityOperation::insert,
                                         {DictationCancel::User}, false)
                   .has_action);

  target::TargetRefusal unreadable{target::TargetRefusalCause::unknown(target::UnknownSecureReason::capture_failed(
                                       target::TargetCaptureFailure::unreadable)),
                                   std::nullopt,
                                   {},
                                   generated::ReliabilityTargetFailureBoundary::completeUnreadable};
  const auto refused = DictationAttemptEnd::make(
      {2}, std::nullopt, std::nullopt, generated::ReliabilityOperation::insert, {DictationRefusal{unreadable}}, false);
  ASSERT_TRUE(refused.failure_boundary);
  EXPECT_EQ(refused.failure_boundary->audio_failure(), std::nullopt);
  EXPECT_EQ(refused.failure_boundary->target_failure(),
            generated::ReliabilityTargetFailureBoundary::completeUnreadable);
  unreadable.boundary.reset();
  EXPECT_EQ(DictationAttemptEnd::make({2}, std::nullopt, std::nullopt, generated::ReliabilityOperation::insert,
                                      {DictationRefusal{unreadable}}, false)
                .failure_boundary,
            std::nullopt);

  DictationLatency latency;
  latency.mark(LatencyMark::keyDown, async::Duration::from_millis(5));
  const auto timed = end.with_latency(latency);
  EXPECT_EQ(timed.latency, latency);
  EXPECT_EQ(end.latency, DictationLatency{});
}

}  // namespace
}  // namespace velunor::session::reliability
