#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "session_harness.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/session/session/session_practice.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using async::Duration;
using ports::SessionEvent;
using practice::PracticeFailure;
using practice::PracticeProgress;

class RecordingReport final : public practice::PracticeReport {
 public:
  void progress(PracticeProgress progress) override {
    const std::lock_guard lock(mutex_);
    seen_.push_back(std::move(progress));
  }
  std::vector<PracticeProgress> seen() const {
    const std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<PracticeProgress> seen_;
};

const PracticeProgress listening{PracticeProgress::Listening{}};
const PracticeProgress writing{PracticeProgress::Writing{}};
const PracticeProgress cancelled_progress{PracticeProgress::Cancelled{}};

target::CapturedTarget field_marked(bool practice, bool preview, std::string bundle_id = "com.example.notes") {
  auto captured = desktop_target(std::move(bundle_id));
  captured.identity.practice_field = practice;
  captured.identity.preview_field = preview;
  return captured;
}

// A session practising into its practice field.
struct Practising {
  Practising() {
    h.field->set_target(field_marked(true, false));
    practice.start(report);
    h.arm();
  }
  SessionHarness h;
  std::shared_ptr<RecordingReport> report = std::make_shared<RecordingReport>();
  // Holds the session: declared after the harness, so it goes first.
  SessionPractice practice = SessionPractice::make(*h.session);
};

TEST(SessionPractice, EachStepOfAPracticeIsReportedOnceAndItsEndWithWordsAndDuration) {
  Practising p;
  auto& h = p.h;
  h.hold();
  h.started();
  h.emit(R"({"type":"sessionAccepted"})");
  h.emit(R"({"type":"transcriptPartial","text":"hello"})");
  (void)h.await(phase_is<DictationPhase::Listening>());
  h.clock->advance(Duration::from_millis(500));
  const auto closes = h.microphone->closes().size();
  h.session->hold_ended();
  ASSERT_TRUE(h.microphone->await_closes(closes + 1));
  h.microphone->drained();
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
  h.emit(R"({"type":"transcriptFinal","text":"hello world"})");
  h.plan(h.insert_at_caret("hello world"));
  (void)h.await_phase(phase_is<DictationPhase::Executing>());
  (void)h.advance_until([&](const SessionEvent&) { return !h.server->action_results().empty(); });
  h.emit(R"({"type":"sessionCompleted","outcome":"applied","actionId":"22222222-2222-4222-8222-222222222222"})");
  (void)h.await_phase(phase_is<DictationPhase::Completed>());
  h.await_phase(idle(true));
  EXPECT_EQ(p.report->seen(), (std::vector<PracticeProgress>{
                                  listening, writing, PracticeProgress::inserted(2, Duration::from_millis(500))}));
  EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello hello world") << "really written";
  for (const auto& event : h.observer->events()) {
    if (const auto* progress = std::get_if<SessionEvent::Progress>(&event.value)) {
      EXPECT_TRUE(progress->progress.practice);
    }
  }
  ASSERT_TRUE(h.last<SessionEvent::AttemptEnd>());
  EXPECT_TRUE(h.last<SessionEvent::AttemptEnd>()->end.practice);

  // After idle, the next practice attempt reports listening again.
  h.hold();
  h.session->cancel();
  h.await_phase(idle(true));
  ASSERT_EQ(p.report->seen().size(), 5U);
  EXPECT_EQ(p.report->seen()[3], listening);
  EXPECT_EQ(p.report->seen()[4], cancelled_progress);
}

TEST(SessionPractice, HoldsAimedAnywhereButThePracticeFieldAreElsewhere) {
  struct Case {
    const char* name;
    target::CapturedTarget field;
    HoldIntent intent;
  };
  const std::vector<Case> cases = {
      {"another application", field_marked(false, false, "com.example.mail"), HoldIntent::dictate},
      {"the replace intent", field_marked(true, false), HoldIntent::replaceSelection},
      {"the preview field", field_marked(true, true), HoldIntent::dictate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Practising p;
    p.h.field->set_target(c.field);
    p.h.session->hold_began(c.intent, 1);
    const auto refused = p.h.await_phase(phase_is<DictationPhase::Refused>());
    EXPECT_EQ(std::get<DictationPhase::Refused>(refused.value).refusal,
              DictationRefusal{DictationRefusal::OutsidePractice{}});
    p.h.await_phase(idle(true));
    EXPECT_EQ(p.report->seen(), (std::vector<PracticeProgress>{PracticeProgress::failed(PracticeFailure::elsewhere)}));
  }
}

TEST(SessionPractice, StoppingCancelsAPracticeThatListensAndNothingWhenIdle) {
  Practising p;
  auto& h = p.h;
  h.hold();
  p.practice.stop();
  h.await_phase(cancelled(1, DictationCancel::User));
  h.await_phase(idle(true));
  EXPECT_EQ(p.report->seen(), (std::vector<PracticeProgress>{listening})) << "no progress after the stop";

  // Stopped while idle: nothing is cancelled, and the session no longer
  // practises, so a hold into any field goes on.
  p.practice.start(p.report);
  p.practice.stop();
  h.field->set_target(field_marked(false, false, "com.example.mail"));
  h.hold();
  std::size_t cancels = 0;
  for (const auto& phase : h.observer->phases()) {
    cancels += std::holds_alternative<DictationPhase::Cancelled>(phase.value) ? 1 : 0;
  }
  EXPECT_EQ(cancels, 1U);
  h.session->cancel();
  h.await_phase(idle(true));
  EXPECT_EQ(p.report->seen().size(), 1U);
}

TEST(SessionPractice, OnlyADictationIntoThePreviewFieldCarriesTheTemplateDraft) {
  const auto draft = generated::TemplateDraft::decode(
                         *protocol::json::scanner::parse(
                             R"({"name":"Letter","traits":[],"headings":[],"alwaysInclude":[],"wording":"keep"})"),
                         {}, protocol::runtime::Context{})
                         .value();
  struct Case {
    const char* name;
    target::CapturedTarget field;
    bool carries;
  };
  const std::vector<Case> cases = {
      {"the preview field", field_marked(true, true), true},
      {"a practice field", field_marked(true, false), false},
      {"an ordinary field", field_marked(false, false), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionHarness h;
    h.session->set_template_preview(draft);
    h.field->set_target(c.field);
    h.arm();
    h.hold();
    h.started();
    ASSERT_EQ(h.server->started().size(), 1U);
    EXPECT_EQ(h.server->started()[0].find("\"templatePreview\"") != std::string::npos, c.carries);
    h.session->cancel();
    h.await_phase(idle(true));
  }
}

TEST(SessionPractice, DebugFormsNameOnlyTheParts) {
  SessionHarness h;
  auto practice = SessionPractice::make(*h.session);
  std::ostringstream out;
  out << practice;
  EXPECT_EQ(out.str(),
            "SessionPractice { session: VelunorSession { phase: Idle { armed: false }, .. }, link: PracticeLink { "
            "reporting: false } }");
}

}  // namespace
}  // namespace velunor::session::testing
