#include <gtest/gtest.h>

#include <cmath>
#include <variant>
#include <vector>

#include "session_harness.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using ports::SessionEvent;

// A tenth of a second of a quiet tone at 16 kHz, mono.
std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>> tenth_of_a_second(int count) {
  std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>> buffers;
  const auto format = audio::pcm::PcmFormat::create(1, false, 16000).value();
  for (int i = 0; i < count; ++i) {
    std::vector<float> samples(1600);
    for (std::size_t s = 0; s < samples.size(); ++s) samples[s] = 0.1F * std::sin(static_cast<float>(s) / 8.0F);
    buffers.emplace_back(audio::pcm::PcmBuffer::create(format, 1600, std::move(samples)).value(), std::nullopt);
  }
  return buffers;
}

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

  h.emit(R"({"type":"sessionAccepted"})");
  (void)h.await([](const SessionEvent& event) {
    const auto* progress = std::get_if<SessionEvent::Progress>(&event.value);
    return progress != nullptr && progress->progress.stage == generated::ReliabilityStage::transcription;
  });
  h.microphone->push(tenth_of_a_second(3));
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
      EXPECT_EQ(p->progress.session_id.has_value(), p->progress.stage.value() >= generated::ReliabilityStage::transcription);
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

}  // namespace
}  // namespace velunor::session::testing
