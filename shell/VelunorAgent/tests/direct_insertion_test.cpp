#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Execution/Direct/accessibility_readback_reads.hpp"
#include "VelunorAgent/Execution/Direct/direct_insertion_executor.hpp"
#include "VelunorAgent/Execution/Paste/insertion_settle_timings.hpp"
#include "VelunorAgent/Execution/Direct/selection_mover.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::direct_insertion_test {

using namespace std::chrono_literals;
using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;
using VelunorPlatform::Simulated::Delivery;
using VelunorPlatform::Simulated::WriteScript;
using Phase = InsertionDiagnostic::Phase;

const ActionExecution applied{ActionExecution::reported{
    ActionReport{ActionReport::applied{"00000000-0000-4000-8000-0000000000a1", std::nullopt}}}};

class DirectInsertionTest : public testing::WritingDesktop {
 protected:
  using Settled = DirectInsertionExecutor::Settled;

  // The executor's attempt run to its end on the main queue, the host clock
  // moved on in steps of 10 ms only while the attempt waits.
  Settled run(const Dictation& dictation, const std::shared_ptr<ActionLease>& lease) {
    std::optional<Settled> settled;
    boost::asio::co_spawn(
        VelunorPlatform::mainExecutor(queue_),
        executor_.performSettled(dictation.action, dictation.target, dictation.snapshot, {}, lease, recorder_),
        [&](std::exception_ptr error, Settled answer) {
          EXPECT_FALSE(error);
          settled = std::move(answer);
        });
    while (queue_.poll() > 0) {
    }
    // Bounded well past the longest schedule, so that a fault fails here.
    for (int step = 0; !settled && step < 200; ++step) {
      if (world_.clock().pendingSleeps() == 0) break;
      world_.clock().advance(10ms);
      while (queue_.poll() > 0) {
      }
    }
    EXPECT_TRUE(settled.has_value());
    return settled.value_or(Settled{ActionExecution{ActionExecution::invalidated{}}, std::nullopt});
  }
  // The phases recorded, each with its instant after the start.
  struct Recorded {
    Phase phase;
    std::chrono::nanoseconds at;
    friend bool operator==(const Recorded&, const Recorded&) = default;
  };

  std::shared_ptr<FallbackClock> clock_ = std::make_shared<ContinuousFallbackClock>(world_.clock(), queue_);
  std::shared_ptr<AccessibilityDirectInsertion> insertion_ = std::make_shared<AccessibilityDirectInsertion>(
      tree_, std::make_shared<VelunorAgent::Simulated::SimulatedAccessibilityWriter>(world_), detection_, queue_);
  DirectInsertionExecutor executor_{gate_, insertion_, clock_};
  bool detail_ = true;
  std::shared_ptr<InsertionDiagnosticRecorder> recorder_ =
      InsertionDiagnosticRecorder::make(false, clock_, [this] { return detail_; });
  std::vector<Recorded> recorded_;
  const FallbackClock::Instant start_ = clock_->now();

  DirectInsertionTest() {
    recorder_->onStep = [this](const InsertionDiagnostic::Step& step, FallbackClock::Instant at) {
      recorded_.push_back({step.phase, at - start_});
    };
  }
};

TEST_F(DirectInsertionTest, AWriteShownAtOnceSettlesWithoutPolls) {
  const auto dictation = begin();
  const auto lease = liveLease();
  const auto settled = run(dictation, lease);
  EXPECT_EQ(settled.execution, applied);
  ASSERT_TRUE(settled.trace);
  EXPECT_EQ(settled.trace->settlePolls, 0u);
  EXPECT_EQ(settled.trace->write, VelunorCore::WriteOutcome::accepted);
  EXPECT_EQ(recorded_, (std::vector<Recorded>{{Phase::directWrite, 0ns}, {Phase::directSettled, 0ns}}));
  for (const auto& step : recorder_->steps()) EXPECT_EQ(step.result, InsertionDiagnostic::Outcome::of(applied));
  EXPECT_EQ(body_.text(), u"Hello world again");
  EXPECT_EQ(body_.deliveries(), (std::vector<Delivery>{{Delivery::Kind::write, u" again"}}));
  EXPECT_EQ(lease->state(), (LeaseState{LeaseState::claimed{dictation.action.anchor.actionId}}));
}

TEST_F(DirectInsertionTest, AFieldThatShowsTheTextLateIsPolledOnTheCoresSchedule) {
  const struct {
    const char* what;
    WriteScript script;
    std::vector<Recorded> recorded;
    std::uint32_t polls;
    bool applies;
  } rows[] = {
      {"shown between the first and the second poll",
       WriteScript::appliedAfterTime(120ms),
       {{Phase::directWrite, 0ms},
        {Phase::readbackPoll, 50ms},
        {Phase::readbackPoll, 150ms},
        {Phase::directSettled, 150ms}},
       2,
       true},
      {"never shown",
       WriteScript::acceptedUnchanged(),
       {{Phase::directWrite, 0ms},
        {Phase::readbackPoll, 50ms},
        {Phase::readbackPoll, 150ms},
        {Phase::readbackPoll, 300ms},
        {Phase::readbackPoll, 500ms},
        {Phase::directSettled, 500ms}},
       4,
       false},
  };
  for (const auto& row : rows) {
    world_.user().edit(body_, u"Hello world");
    body_.writeScripts({row.script});
    recorded_.clear();
    recorder_ = InsertionDiagnosticRecorder::make(false, clock_, [this] { return detail_; });
    const auto started = clock_->now() - start_;
    const auto delivered = body_.deliveries().size();
    recorder_->onStep = [&](const InsertionDiagnostic::Step& step, FallbackClock::Instant at) {
      recorded_.push_back({step.phase, at - start_ - started});
    };
    const auto settled = run(begin(), liveLease());
    EXPECT_EQ(recorded_, row.recorded) << row.what;
    ASSERT_TRUE(settled.trace) << row.what;
    EXPECT_EQ(settled.trace->settlePolls, row.polls) << row.what;
    EXPECT_EQ(settled.execution == applied, row.applies) << row.what;
    EXPECT_EQ(body_.deliveries().size(), delivered + 1) << row.what << ": written once";
  }
}

TEST_F(DirectInsertionTest, ACancelledWaitEndsEarlyAndThePollsGoOn) {
  body_.writeScripts({WriteScript::appliedAfterTime(120ms)});
  const auto dictation = begin();
  boost::asio::cancellation_signal cancel;
  std::optional<Settled> settled;
  boost::asio::co_spawn(
      VelunorPlatform::mainExecutor(queue_),
      executor_.performSettled(dictation.action, dictation.target, dictation.snapshot, {}, liveLease(), recorder_),
      boost::asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr error, Settled answer) {
        EXPECT_FALSE(error);
        settled = std::move(answer);
      }));
  while (queue_.poll() > 0) {
  }
  ASSERT_EQ(world_.clock().pendingSleeps(), 1u);
  cancel.emit(boost::asio::cancellation_type::terminal);
  while (queue_.poll() > 0) {
  }
  // The first poll came at once; the schedule goes on from there.
  ASSERT_EQ(recorded_.size(), 2u);
  EXPECT_EQ(recorded_[1], (Recorded{Phase::readbackPoll, 0ms}));
  for (int step = 0; !settled && step < 100 && world_.clock().pendingSleeps() > 0; ++step) {
    world_.clock().advance(10ms);
    while (queue_.poll() > 0) {
    }
  }
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->execution, applied);
  EXPECT_EQ(recorded_, (std::vector<Recorded>{{Phase::directWrite, 0ms},
                                              {Phase::readbackPoll, 0ms},
                                              {Phase::readbackPoll, 100ms},
                                              {Phase::readbackPoll, 250ms},
                                              {Phase::directSettled, 250ms}}));
}

TEST_F(DirectInsertionTest, AGateRefusalWritesNothingAndHasNoTrace) {
  const auto dictation = begin();
  world_.user().moveCaret(body_, 2);
  const auto settled = run(dictation, liveLease());
  EXPECT_EQ(settled.execution,
            (ActionExecution{ActionExecution::reported{ActionReport{ActionReport::stale{
                dictation.action.anchor.actionId, std::nullopt, VelunorCore::StaleReason::selectionChanged}}}}));
  EXPECT_EQ(settled.trace, std::nullopt);
  EXPECT_TRUE(body_.deliveries().empty());
  EXPECT_EQ(recorded_, (std::vector<Recorded>{{Phase::directWrite, 0ns}, {Phase::directSettled, 0ns}}));
  EXPECT_EQ(recorder_->steps().front().gate, InsertionDiagnostic::Gate::refused);
  EXPECT_EQ(recorder_->steps().front().result, InsertionDiagnostic::Outcome::of(settled.execution));
}

TEST_F(DirectInsertionTest, ARefusedWriteGoesToTheCoreAndItsClaimIsHandedBack) {
  body_.writeScripts({WriteScript::refused(ElementWriteFailure::attributeUnsupported)});
  const auto dictation = begin();
  const auto lease = liveLease();
  const auto settled = run(dictation, lease);
  ASSERT_TRUE(settled.trace);
  EXPECT_EQ(settled.trace->write, VelunorCore::WriteOutcome::attributeUnsupported);
  EXPECT_NE(settled.execution, applied);
  ASSERT_TRUE(VelunorCore::insertionHandsBackClaim(*settled.trace));
  EXPECT_EQ(lease->state(), (LeaseState{LeaseState::released{dictation.action.anchor.actionId}}));
  EXPECT_TRUE(lease->claim(dictation.action.anchor.actionId)) << "the same action may be claimed once more";
  EXPECT_EQ(body_.text(), u"Hello world");
}

TEST_F(DirectInsertionTest, ExecuteAnswersTheSettledExecutionWithoutARecorder) {
  const auto dictation = begin();
  std::optional<ActionExecution> answer;
  boost::asio::co_spawn(VelunorPlatform::mainExecutor(queue_),
                        executor_.execute(dictation.action, dictation.target, dictation.snapshot, {}, liveLease()),
                        [&](std::exception_ptr error, ActionExecution execution) {
                          EXPECT_FALSE(error);
                          answer = std::move(execution);
                        });
  while (queue_.poll() > 0) {
  }
  EXPECT_EQ(answer, applied);
  EXPECT_TRUE(recorded_.empty());
}

TEST_F(DirectInsertionTest, TheWriterAnswersTheFailureOfTheFieldsWrite) {
  const auto target = begin().target;
  const std::optional<ElementWriteFailure> rows[] = {
      std::nullopt,
      ElementWriteFailure::cannotComplete,
      ElementWriteFailure::apiDisabled,
      ElementWriteFailure::invalidElement,
      ElementWriteFailure::attributeUnsupported,
      ElementWriteFailure::illegalArgument,
      ElementWriteFailure::notImplemented,
      ElementWriteFailure::other,
  };
  VelunorAgent::Simulated::SimulatedAccessibilityWriter writer(world_);
  EXPECT_FALSE(writer.usesClipboard());
  EXPECT_TRUE(writer.attemptedMutation());
  const auto element = std::dynamic_pointer_cast<const ElementHandle>(target.target.identity.handles)->element();
  for (const auto& failure : rows) {
    body_.writeScripts({failure ? WriteScript::refused(*failure) : WriteScript::applied()});
    auto permit = gate_.gate.permit(target);
    ASSERT_TRUE(permit);
    const auto written = writer.replaceSelectedText(element, "x", VerifiedAnchor{}, std::move(*permit));
    EXPECT_EQ(written.has_value() ? std::nullopt : std::optional(written.error()), failure)
        << static_cast<int>(failure.value_or(ElementWriteFailure::other));
  }
}

TEST_F(DirectInsertionTest, TheMarkingWriterReportsEachNewTextOnce) {
  const auto target = begin().target;
  const auto element = std::dynamic_pointer_cast<const ElementHandle>(target.target.identity.handles)->element();
  auto mark = std::make_shared<WriteMark>();
  int marked = 0;
  mark->onWrite = [&] { ++marked; };
  MarkingAccessibilityWriter writer(std::make_shared<VelunorAgent::Simulated::SimulatedAccessibilityWriter>(world_),
                                    mark);
  const auto write = [&](const std::string& text) {
    auto permit = gate_.gate.permit(target);
    return writer.replaceSelectedText(element, text, VerifiedAnchor{}, std::move(*permit)).has_value();
  };
  EXPECT_TRUE(write("a"));
  EXPECT_TRUE(write("a"));
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(write("b"));
  EXPECT_EQ(marked, 2);
  body_.writeScripts({WriteScript::refused(ElementWriteFailure::cannotComplete)});
  EXPECT_FALSE(write("c"));
  EXPECT_EQ(marked, 2);
  EXPECT_EQ(mark->last, "b");
}

TEST_F(DirectInsertionTest, TheSelectionMoverSetsTheRangeAndRefusesWhatIsNoRange) {
  const auto target = begin().target;
  const auto element = std::dynamic_pointer_cast<const ElementHandle>(target.target.identity.handles)->element();
  VelunorAgent::Simulated::SimulatedSelectionMover mover(world_);
  const struct {
    UTF16Span range;
    bool selected;
    UTF16Span selection;
  } rows[] = {{{4, 4}, true, {4, 4}}, {{2, 5}, true, {2, 5}}, {{5, 2}, false, {2, 5}}, {{-1, 2}, false, {2, 5}}};
  for (const auto& row : rows) {
    EXPECT_EQ(mover.select(row.range, element), row.selected) << row.range.start << "-" << row.range.end;
    EXPECT_EQ(body_.selection(), std::vector{row.selection}) << row.range.start << "-" << row.range.end;
  }
}

TEST_F(DirectInsertionTest, ReadbackReadsAnswerNothingForFailedReadsAndForeignHandles) {
  auto target = begin().target;
  const auto element = std::dynamic_pointer_cast<const ElementHandle>(target.target.identity.handles)->element();
  bool detail = false;
  AccessibilityReadbackReads reads(
      tree_, element, target, detection_, [&] { return detail; }, queue_);
  EXPECT_EQ(reads.documentLength(), 11);
  EXPECT_EQ(reads.text({6, 11}), (std::vector<std::uint16_t>{'w', 'o', 'r', 'l', 'd'}));
  EXPECT_EQ(reads.text({6, 2}), std::vector<std::uint16_t>{}) << "an inverted range reads nothing from its start";
  EXPECT_EQ(reads.selectedRange(), (VelunorCore::Utf16Range{11, 11}));
  EXPECT_TRUE(reads.sameIdentity());
  EXPECT_FALSE(reads.detailOn());
  detail = true;
  EXPECT_TRUE(reads.detailOn());
  using VelunorPlatform::Simulated::Ask;
  body_.fail(Ask::characterCount, ElementReadFailure::cannotComplete)
      .fail(Ask::text, ElementReadFailure::invalidElement)
      .fail(Ask::selectedRange, ElementReadFailure::other);
  EXPECT_EQ(reads.documentLength(), std::nullopt);
  EXPECT_EQ(reads.text({0, 5}), std::nullopt);
  EXPECT_EQ(reads.selectedRange(), std::nullopt);

  // Handles that are not this tree's: nothing to read, and no crash.
  struct Foreign final : OpaqueTargetHandles {};
  target.target.identity.handles = std::make_shared<const Foreign>();
  AccessibilityReadbackReads foreign(tree_, std::nullopt, target, detection_, nullptr, queue_);
  EXPECT_EQ(foreign.documentLength(), std::nullopt);
  EXPECT_EQ(foreign.text({0, 1}), std::nullopt);
  EXPECT_EQ(foreign.selectedRange(), std::nullopt);
  EXPECT_FALSE(foreign.detailOn());
}

TEST_F(DirectInsertionTest, AnElementHandleOfAnotherTreeFailsTheWriteAsUnavailable) {
  auto dictation = begin();
  auto permit = gate_.gate.permit(dictation.target);
  ASSERT_TRUE(permit);
  struct Foreign final : OpaqueTargetHandles {};
  dictation.target.target.identity.handles = std::make_shared<const Foreign>();
  const auto report = insertion_->insert(dictation.action, dictation.target,
                                         VerifiedAnchor{dictation.action.anchor.actionId,
                                                        dictation.target.target.id,
                                                        {11, 11},
                                                        std::nullopt,
                                                        std::nullopt,
                                                        std::nullopt,
                                                        std::nullopt,
                                                        std::nullopt,
                                                        VelunorCore::ContentTier::position},
                                         std::move(*permit), ReadbackDetail::off());
  EXPECT_EQ(report.result, (ActionReport{ActionReport::failed{dictation.action.anchor.actionId, std::nullopt,
                                                              VelunorCore::ActionFailureReason::targetUnavailable}}));
  EXPECT_FALSE(report.pending);
  EXPECT_TRUE(body_.deliveries().empty());
}

TEST(InsertionSettleTimings, AreTheCoresPollsInMilliseconds) {
  EXPECT_EQ(InsertionSettleTimings::polls(), (std::vector<std::chrono::milliseconds>{50ms, 100ms, 150ms, 200ms}));
  EXPECT_EQ(&InsertionSettleTimings::polls(), &InsertionSettleTimings::polls());
}

}  // namespace VelunorAgent::direct_insertion_test
