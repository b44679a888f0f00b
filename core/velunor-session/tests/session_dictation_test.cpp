#include <gtest/gtest.h>

#include <atomic>
#include <variant>
#include <vector>

#include "session_harness.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using ports::SessionEvent;

std::vector<std::size_t> phase_cases(const std::vector<DictationPhase>& phases) {
  std::vector<std::size_t> cases;
  for (const auto& phase : phases) {
    if (cases.empty() || cases.back() != phase.value.index()) cases.push_back(phase.value.index());
  }
  return cases;
}

TEST(SessionDictation, AWholeDictationWritesTheFinalTextIntoTheFieldAndReportsItsResult) {
  SessionHarness h;
  h.arm();
  h.session->hold_began(HoldIntent::dictate, 1);
  const auto started = h.await(event_is<SessionEvent::Started>());
  EXPECT_EQ(std::get<SessionEvent::Started>(started.value).attempt, attempt(1));
  (void)h.await(phase_is<DictationPhase::Listening>());
  h.started();
  EXPECT_EQ(h.server->opened_count(), 1u);
  ASSERT_EQ(h.server->started().size(), 1u);

  h.accept();
  h.microphone->push(audio::testing::quiet_tone_tenths(3));
  h.emit(R"({"type":"transcriptPartial","text":"hello"})");
  const auto partial = h.await_phase(phase_is<DictationPhase::Listening>());
  EXPECT_EQ(std::get<DictationPhase::Listening>(partial.value).partial, u"hello");

  h.clock->advance(async::Duration::from_millis(500));
  h.session->hold_ended();
  ASSERT_TRUE(h.microphone->await_closes(1));
  h.microphone->drained();
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
  h.emit(R"({"type":"transcriptFinal","text":"hello world"})");
  const auto writing = h.await_phase(phase_is<DictationPhase::Writing>());
  EXPECT_EQ(std::get<DictationPhase::Writing>(writing.value).final_text, u"hello world");

  h.plan(h.insert_at_caret("hello world"));
  (void)h.await_phase(phase_is<DictationPhase::Executing>());
  (void)h.advance_until([&](const SessionEvent&) { return !h.server->action_results().empty(); });
  // The completion could overtake the report of the result's send; the
  // execution's end is told after the loop took that report.
  (void)h.await(event_is<SessionEvent::Template>());
  h.emit(R"({"type":"sessionCompleted","outcome":"applied","actionId":"22222222-2222-4222-8222-222222222222"})");
  h.await_phase(DictationPhase{DictationPhase::Completed{attempt(1), generated::SessionOutcome::Applied}});
  h.await_phase(idle(true));

  EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello hello world");
  ASSERT_EQ(h.server->action_results().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<generated::ActionApplied>(h.server->action_results()[0].value()));
  EXPECT_EQ(h.server->audio_ended(), 1u);
  EXPECT_GT(h.server->audio_frames(), 0u);
  EXPECT_EQ(h.server->sent_audio().size() % 2, 0u);
  EXPECT_GE(h.server->sent_audio().size(), 3u * 3200u);

  // Idle, Listening, Writing, Executing, Completed, Idle.
  EXPECT_EQ(phase_cases(h.observer->phases()), (std::vector<std::size_t>{0, 2, 3, 5, 6, 0}));

  const auto events = h.observer->events();
  std::optional<SessionEvent::AttemptEnd> end;
  std::optional<SessionEvent::Summary> summary;
  for (const auto& event : events) {
    if (const auto* e = std::get_if<SessionEvent::AttemptEnd>(&event.value)) end = *e;
    if (const auto* s = std::get_if<SessionEvent::Summary>(&event.value)) summary = *s;
  }
  ASSERT_TRUE(end && summary);
  // Each stage is reported once, in order, the session named once accepted.
  std::vector<generated::ReliabilityStage> stages;
  for (const auto& event : events) {
    if (const auto* p = std::get_if<SessionEvent::Progress>(&event.value)) {
      stages.push_back(p->progress.stage);
      EXPECT_EQ(p->progress.session_id.has_value(),
                p->progress.stage.value() >= generated::ReliabilityStage::transcription);
    }
  }
  EXPECT_EQ(stages, (std::vector<generated::ReliabilityStage>{
                        generated::ReliabilityStage::capture, generated::ReliabilityStage::connection,
                        generated::ReliabilityStage::transcription, generated::ReliabilityStage::transformation,
                        generated::ReliabilityStage::execution}));
  EXPECT_EQ(end->end.terminal, DictationTerminal{generated::SessionOutcome::Applied});
  EXPECT_EQ(end->end.session_id, TestDictationServer::session_id());
  EXPECT_TRUE(end->end.has_action);
  EXPECT_EQ(end->end.stage_reached, generated::ReliabilityStage::execution);
  EXPECT_EQ(end->end.suppression_level, 0);
  EXPECT_EQ(end->end.trace_timing.anchor_ms, 1'700'000'000'000);
  EXPECT_EQ(end->end.trace_timing.actions.size(), 1u);
  const auto& marks = end->end.latency;
  for (auto mark : {LatencyMark::keyDown, LatencyMark::captureStart, LatencyMark::firstBuffer, LatencyMark::accepted,
                    LatencyMark::firstPartial, LatencyMark::firstText, LatencyMark::keyUp,
                    LatencyMark::captureFinishRequested, LatencyMark::audioEnded, LatencyMark::final,
                    LatencyMark::actionReceived, LatencyMark::resultSent, LatencyMark::terminal}) {
    EXPECT_TRUE(marks.at(mark).has_value()) << static_cast<int>(mark);
  }
  EXPECT_FALSE(marks.at(LatencyMark::previewEnded).has_value());
  EXPECT_EQ(marks.between(LatencyMark::keyDown, LatencyMark::keyUp), async::Duration::from_millis(500));
  EXPECT_EQ(summary->summary.words, 2u);
  EXPECT_EQ(summary->summary.operation, generated::RequestedOperation::insert);
  EXPECT_EQ(h.session->last_heard(), "hello world");
  EXPECT_FALSE(h.session->can_copy_recovery());
}

// A key whose state the shell lost while it was held (its release could
// not be seen) ends the dictation as a release does: the audio so far is
// sent and heard to the end, but the planned write never reaches the field;
// it is reported as failed and its text is kept for the person to copy.
TEST(SessionDictation, AKeyLostWhileHeldWritesNothingAndKeepsTheWordsForCopying) {
  SessionHarness h;
  h.arm();
  h.hold();
  h.started();
  h.accept();
  h.microphone->push(audio::testing::quiet_tone_tenths(2));
  h.emit(R"({"type":"transcriptPartial","text":"call me"})");
  (void)h.await_phase(phase_is<DictationPhase::Listening>());
  h.session->hold_lost();
  ASSERT_TRUE(h.microphone->await_closes(1));
  h.microphone->drained();
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
  h.emit(R"({"type":"transcriptFinal","text":"call me when you get home"})");
  h.plan(h.insert_at_caret("call me when you get home"));
  (void)h.advance_until([&](const SessionEvent&) { return !h.server->action_results().empty(); });
  (void)h.await(event_is<SessionEvent::Template>());
  h.emit(R"({"type":"sessionCompleted","outcome":"failed","actionId":"22222222-2222-4222-8222-222222222222"})");
  h.await_phase(DictationPhase{DictationPhase::Completed{attempt(1), generated::SessionOutcome::Failed}});
  h.await_phase(idle(true));

  EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello ") << "nothing written";
  EXPECT_EQ(h.server->audio_ended(), 1u) << "the audio was ended, not dropped";
  const auto results = h.server->action_results();
  ASSERT_EQ(results.size(), 1u);
  const auto* failed = std::get_if<generated::ActionFailed>(&results[0].value());
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error(), generated::ActionFailureReason::targetUnavailable);
  EXPECT_TRUE(h.session->can_copy_recovery());
  std::string copied;
  EXPECT_TRUE(h.session->copy_recovery([&](const std::string& text) {
    copied = text;
    return true;
  }));
  EXPECT_EQ(copied, "call me when you get home");
  EXPECT_EQ(h.session->last_heard(), "call me when you get home");
}

// A replacement is shown for its preview time before it is written; Escape
// while it is shown cancels it and nothing is written.
TEST(SessionDictation, AReplacementIsPreviewedBeforeItIsWritten) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "escaped during the preview" : "written after the preview");
    SessionHarness h;
    h.field->set_text(protocol::text::utf16_from_utf8("Hello world"), {6, 11});
    h.arm();
    h.session->hold_began(HoldIntent::replaceSelection, 1);
    const auto started = h.await(event_is<SessionEvent::Started>());
    EXPECT_EQ(std::get<SessionEvent::Started>(started.value).start.operation,
              generated::RequestedOperation::replaceSelection);
    h.started();
    h.emit(R"({"type":"sessionAccepted"})");
    h.emit(R"({"type":"transcriptFinal","text":"there"})");
    h.session->hold_ended();
    (void)h.await_phase(phase_is<DictationPhase::Writing>());
    const auto planned_at = h.clock->now();
    h.plan(h.action_at("there", 6, 11));
    const auto preview = h.await_phase(phase_is<DictationPhase::Previewing>());
    EXPECT_EQ(std::get<DictationPhase::Previewing>(preview.value).replacement, u"there");
    EXPECT_TRUE(h.session->claims_escape());
    EXPECT_EQ(h.executor->writes(), 0);

    if (escape) {
      h.session->escape_pressed();
      h.await_phase(cancelled(1, DictationCancel::User));
      h.await_phase(idle(true));
      (void)h.advance_until([&](const SessionEvent&) { return !h.session->is_busy(); });
      EXPECT_EQ(h.executor->writes(), 0);
      EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello world");
      EXPECT_TRUE(h.server->action_results().empty());
      continue;
    }
    (void)h.advance_until(phase_is<DictationPhase::Executing>());
    EXPECT_GE(h.clock->now().saturating_sub(planned_at), SessionTimings::for_tests().preview);
    (void)h.advance_until([&](const SessionEvent&) { return !h.server->action_results().empty(); });
    h.emit(R"({"type":"sessionCompleted","outcome":"applied","actionId":"22222222-2222-4222-8222-222222222222"})");
    h.await_phase(DictationPhase{DictationPhase::Completed{attempt(1), generated::SessionOutcome::Applied}});
    const auto end = h.await(event_is<SessionEvent::AttemptEnd>());
    const auto& record = std::get<SessionEvent::AttemptEnd>(end.value).end;
    EXPECT_EQ(record.operation, generated::ReliabilityOperation::replaceSelection);
    const auto previewed = record.latency.between(LatencyMark::actionReceived, LatencyMark::previewEnded);
    ASSERT_TRUE(previewed);
    EXPECT_GE(*previewed, SessionTimings::for_tests().preview);
    EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello there");
    ASSERT_EQ(h.server->action_results().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<generated::ActionApplied>(h.server->action_results()[0].value()));
  }
}

// A shell that aims the write at another field, one that says it is secure,
// then writes as the in-memory executor does.
class AimingInserter final : public ports::TextInserter {
 public:
  AimingInserter(std::shared_ptr<InMemoryExecutor> executor, target::ClearedTarget aim)
      : executor_(std::move(executor)), aim_(std::move(aim)) {}

  boost::asio::awaitable<execution::ActionExecution> execute(generated::DictationAction action,
                                                             target::CapturedTarget target,
                                                             target::RevalidationSnapshot snapshot,
                                                             target::TargetSignals signals,
                                                             std::shared_ptr<execution::ActionLease> lease) override {
    calls_.fetch_add(1);
    (void)lease->aim(aim_, generated::FieldState::hasText);
    const auto executor = executor_;
    auto written = co_await executor->execute(std::move(action), std::move(target), std::move(snapshot),
                                              std::move(signals), std::move(lease));
    co_return written;
  }
  boost::asio::awaitable<ports::SwitchReply> switch_inserted(target::CapturedTarget, std::string, std::string,
                                                             target::ContextGrant) override {
    co_return ports::SwitchReply::unavailable;
  }
  int calls() const { return calls_.load(); }

 private:
  const std::shared_ptr<InMemoryExecutor> executor_;
  const target::ClearedTarget aim_;
  std::atomic<int> calls_ = 0;
};

TEST(SessionDictation, AWriteAimedAtASecureFieldNeverReachesTheShell) {
  auto secure = desktop_target("com.example.notes", 2);
  secure.identity.shape.subrole = target::ElementSubrole::secureTextField;
  std::shared_ptr<AimingInserter> inserter;
  SessionHarness::Options options;
  options.inserter = [&](std::shared_ptr<InMemoryExecutor> executor) {
    inserter = std::make_shared<AimingInserter>(std::move(executor), target::ClearedTarget(secure));
    return inserter;
  };
  SessionHarness h(options);
  h.arm();
  h.heard_and_released("hello");
  h.plan(h.insert_at_caret("hello"));
  (void)h.advance_until([&](const SessionEvent&) { return h.server->action_results().size() == 1; });
  EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello hello");

  // The first write was aimed at the secure field; the next action of the
  // attempt goes there and is refused before the shell is asked.
  h.plan(h.action_at(" again", 11, 11, "33333333-3333-4333-8333-333333333333"));
  wait_until([&] { return h.server->action_results().size() == 2; });
  EXPECT_EQ(inserter->calls(), 1);
  const auto results = h.server->action_results();
  ASSERT_EQ(results.size(), 2u);
  const auto* refused = std::get_if<generated::ActionFailed>(&results[1].value());
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->error(), generated::ActionFailureReason::secureTarget);
  EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello hello");
  h.session->cancel();
  h.await_phase(idle(true));
}

}  // namespace
}  // namespace velunor::session::testing
