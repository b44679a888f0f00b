#include "velunor/session/practice/practice_link.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "velunor/session/practice/practice_progress.hpp"

namespace velunor::session::practice {
namespace {

namespace generated = protocol::generated;

class RecordingReport final : public PracticeReport {
 public:
  void progress(PracticeProgress progress) override { seen.push_back(std::move(progress)); }
  std::vector<PracticeProgress> seen;
};

template <class T>
std::string debug(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

const PracticeProgress listening{PracticeProgress::Listening{}};
const PracticeProgress writing{PracticeProgress::Writing{}};
const PracticeProgress cancelled{PracticeProgress::Cancelled{}};

DictationPhase phase(DictationPhase::Value value) { return DictationPhase{std::move(value)}; }

TEST(PracticeLink, EachStepOfAnAttemptIsReportedOnceAndIdleStartsAfresh) {
  PracticeLink link;
  auto report = std::make_shared<RecordingReport>();
  link.attach(report);
  const DictationAttemptId id{1};
  link.observe(phase(DictationPhase::Listening{id, std::nullopt}));
  link.observe(phase(DictationPhase::Listening{id, u"hello"}));
  link.observe(phase(DictationPhase::Writing{id, u"hello"}));
  link.observe(phase(DictationPhase::Previewing{id, u"hi"}));
  link.observe(phase(DictationPhase::Executing{id}));
  link.observe(phase(DictationPhase::Completed{id, generated::SessionOutcome::Applied}));
  link.ended(DictationTerminal{generated::SessionOutcome::Applied},
             PracticeSummary{2, async::Duration::from_millis(1500), std::nullopt, std::nullopt});
  link.observe(phase(DictationPhase::Idle{true}));
  link.observe(phase(DictationPhase::Listening{DictationAttemptId{2}, std::nullopt}));
  EXPECT_EQ(report->seen,
            (std::vector<PracticeProgress>{
                listening, writing, PracticeProgress::inserted(2, async::Duration::from_millis(1500)), listening}));

  // Progress with no report attached is only remembered.
  link.detach();
  EXPECT_FALSE(link.reporting());
  link.send(writing);
  auto next = std::make_shared<RecordingReport>();
  link.attach(next);
  link.send(writing);
  EXPECT_EQ(next->seen, (std::vector<PracticeProgress>{writing})) << "attaching forgets what was sent";
  EXPECT_EQ(report->seen.size(), 4U);
}

TEST(PracticeLink, AnEndedAttemptMapsToOneFinalProgress) {
  using generated::ActionFailureReason;
  using generated::ActionRejectionReason;
  using generated::SessionOutcome;
  const PracticeSummary none;
  auto failed = [](PracticeFailure failure) { return PracticeProgress::failed(failure); };
  const target::TargetRefusal elsewhere{
      target::TargetRefusalCause::unknown(target::UnknownSecureReason::shape_changed()),
      std::nullopt,
      {},
      std::nullopt};
  struct Case {
    const char* name;
    DictationTerminal terminal;
    PracticeSummary summary;
    PracticeProgress expected;
  };
  const std::vector<Case> cases = {
      {"cancelled", {DictationCancel::HoldCancelled}, none, cancelled},
      {"offline", {DictationFailure{DictationFailure::Offline{}}}, none, failed(PracticeFailure::offline)},
      {"other failure", {DictationFailure{DictationFailure::TooLong{}}}, none, failed(PracticeFailure::unavailable)},
      {"microphone blocked",
       {DictationRefusal{DictationRefusal::MicrophoneBlocked{audio::microphone::MicrophoneAuthorization::Denied}}},
       none,
       failed(PracticeFailure::microphoneBlocked)},
      {"another field", {DictationRefusal{elsewhere}}, none, failed(PracticeFailure::elsewhere)},
      {"outside practice",
       {DictationRefusal{DictationRefusal::OutsidePractice{}}},
       none,
       failed(PracticeFailure::elsewhere)},
      {"application off",
       {DictationRefusal{DictationRefusal::ApplicationOff{}}},
       none,
       failed(PracticeFailure::unavailable)},
      {"applied without words or duration",
       {SessionOutcome::Applied},
       none,
       PracticeProgress::inserted(0, async::Duration{})},
      {"failed for permission",
       {SessionOutcome::Failed},
       PracticeSummary{std::nullopt, std::nullopt, std::nullopt, ActionFailureReason::permissionDenied},
       failed(PracticeFailure::untrusted)},
      {"failed otherwise",
       {SessionOutcome::Failed},
       PracticeSummary{std::nullopt, std::nullopt, std::nullopt, ActionFailureReason::executionFailed},
       failed(PracticeFailure::unavailable)},
      {"unverified", {SessionOutcome::Unverified}, none, failed(PracticeFailure::unavailable)},
      {"stale", {SessionOutcome::Stale}, none, failed(PracticeFailure::moved)},
      {"empty transcript",
       {SessionOutcome::Rejected},
       PracticeSummary{std::nullopt, std::nullopt, ActionRejectionReason::emptyTranscript, std::nullopt},
       failed(PracticeFailure::nothingHeard)},
      {"other rejection",
       {SessionOutcome::Rejected},
       PracticeSummary{std::nullopt, std::nullopt, ActionRejectionReason::secureTarget, std::nullopt},
       failed(PracticeFailure::unavailable)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(progress_of(c.terminal, c.summary), c.expected);
  }

  // The end is always told, even when it repeats the last end.
  PracticeLink link;
  auto report = std::make_shared<RecordingReport>();
  link.attach(report);
  link.ended(DictationTerminal{DictationCancel::User}, none);
  link.ended(DictationTerminal{DictationCancel::User}, none);
  EXPECT_EQ(report->seen, (std::vector<PracticeProgress>{cancelled, cancelled}));
}

TEST(PracticeLink, DebugForms) {
  EXPECT_EQ(debug(listening), "Listening");
  EXPECT_EQ(debug(writing), "Writing");
  EXPECT_EQ(debug(cancelled), "Cancelled");
  EXPECT_EQ(
      debug(PracticeProgress::inserted(12, async::Duration::from_millis(2500))),
      "Finished(Inserted(PracticeResult { words: 12, duration: " + debug(async::Duration::from_millis(2500)) + " }))");
  EXPECT_EQ(debug(PracticeProgress::failed(PracticeFailure::microphoneBlocked)), "Finished(Failed(microphoneBlocked))");
  PracticeLink link;
  EXPECT_EQ(debug(link), "PracticeLink { reporting: false }");
  link.attach(std::make_shared<RecordingReport>());
  EXPECT_EQ(debug(link), "PracticeLink { reporting: true }");
}

}  // namespace
}  // namespace velunor::session::practice
