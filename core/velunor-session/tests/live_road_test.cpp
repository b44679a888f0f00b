// Whole dictations over the real live client and a real WebSocket: the
// scripted dictation peer answers, drops, closes or stalls at every phase.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "live_road_harness.hpp"

namespace velunor::session::testing {
namespace live_road_test {

namespace generated = protocol::generated;
using ct::ClientMessageKind;
using ct::DictationScript;
using ct::WebSocketScript;
using ct::WebSocketStep;
using ports::SessionEvent;

constexpr std::string_view kPartial = "hello";
constexpr std::string_view kFinal = "hello world";
constexpr std::string_view kPlanned = "Hello world.";
// The action of the hold after the one under test.
constexpr std::string_view kNextAction = "33333333-3333-4333-8333-333333333333";

std::vector<std::size_t> phase_cases(const std::vector<DictationPhase>& phases) {
  std::vector<std::size_t> cases;
  for (const auto& phase : phases) {
    if (cases.empty() || cases.back() != phase.value.index()) cases.push_back(phase.value.index());
  }
  return cases;
}

// The writing phase once the final text came.
bool writing_the_final(const SessionEvent& event) {
  const auto* phase = std::get_if<SessionEvent::Phase>(&event.value);
  const auto* writing = phase ? std::get_if<DictationPhase::Writing>(&phase->phase.value) : nullptr;
  return writing != nullptr && writing->final_text.has_value();
}

bool terminal(const SessionEvent& event) { return std::holds_alternative<SessionEvent::AttemptEnd>(event.value); }

// The last phase before the session went back to idle.
DictationPhase last_terminal(const std::vector<DictationPhase>& phases) {
  for (auto at = phases.rbegin(); at != phases.rend(); ++at) {
    if (!std::holds_alternative<DictationPhase::Idle>(at->value)) return *at;
  }
  return {};
}

// The user's part of one hold: key down, three tenths of a second of tone,
// key up half a second later, the capture drained, the write let settle;
// returns once the attempt has ended. The test's own steps run at three
// moments of it.
struct Moments {
  std::function<void()> holding;  // once the tone is in, before the key goes up
  std::function<void()> drained;  // once the capture is drained
  std::function<void()> writing;  // once the write has begun
};

void dictate(LiveRoad& road, const Moments& moments = {}) {
  auto& h = *road.h;
  const auto closes = h.microphone->closes().size();
  // Counted before the hold: on a busy machine the whole answer can come and
  // the write begin before this thread runs again after draining the capture.
  const auto writes = h.executor->writes();
  h.session->hold_began(HoldIntent::dictate, 1);
  (void)h.await(phase_is<DictationPhase::Listening>());
  h.microphone->push(tone(3));
  if (moments.holding) moments.holding();
  h.clock->advance(async::Duration::from_millis(500));
  h.session->hold_ended();
  ASSERT_TRUE(h.microphone->await_closes(closes + 1));
  if (h.microphone->closes().back().with_drain) h.microphone->drained();
  if (moments.drained) moments.drained();
  bool released = false;
  ASSERT_TRUE(road.settling_until([&] {
    const auto events = h.observer->events();
    for (std::size_t i = h.cursor(); i < events.size(); ++i) {
      if (terminal(events[i])) return true;
    }
    if (moments.writing && !released && h.executor->writes() > writes) {
      released = true;
      moments.writing();
    }
    return false;
  }));
  (void)h.await(terminal);
  // It takes no hold while it is busy.
  h.await_dictation_over();
}

TEST(LiveRoad, AWholeDictationOverTheLiveChannel) {
  LiveRoad road;
  auto& h = *road.h;
  // The whole road, with the completion held back until the test lets it go:
  // it may overtake the report of the result's send, and the timeline below
  // wants the loop to have taken that report first.
  road.peer.server.push(DictationScript()
                            .answer_hello()
                            .accept_start()
                            .await_frame(1)
                            .partial(kPartial)
                            .await_end_of_audio()
                            .final_text(kFinal)
                            .plan_insert(kPlanned)
                            .await_result()
                            .then(WebSocketStep::stall())
                            .complete_as_reported()
                            .close_normally()
                            .script());
  road.arm();

  h.session->hold_began(HoldIntent::dictate, 1);
  (void)h.await(phase_is<DictationPhase::Listening>());
  h.started();
  const auto audio = tone(3);
  h.microphone->push(audio);
  const auto partial = h.await_phase(phase_is<DictationPhase::Listening>());
  EXPECT_EQ(std::get<DictationPhase::Listening>(partial.value).partial, u"hello");

  h.clock->advance(async::Duration::from_millis(500));
  h.session->hold_ended();
  ASSERT_TRUE(h.microphone->await_closes(1));
  h.microphone->drained();
  const auto writing = h.await_phase(writing_the_final);
  EXPECT_EQ(std::get<DictationPhase::Writing>(writing.value).final_text, u"hello world");
  (void)h.await_phase(phase_is<DictationPhase::Executing>());
  // The uplink tells the loop that the audio ended once the end's send is
  // done, which may be after the server answered it. The uplink ends only
  // after that telling, so once it has ended, the telling is ahead of the
  // completion in the loop's queue and was stamped before the clock moves.
  ASSERT_TRUE(eventually([&] {
    const auto uplink = h.uplinks->uplink();
    return uplink && uplink->end().has_value();
  }));
  road.settle_write();
  // The execution's end is told after the loop took the result's send.
  (void)h.await(event_is<SessionEvent::Template>());
  road.peer.server.release();
  h.await_phase(DictationPhase{DictationPhase::Completed{attempt(1), generated::SessionOutcome::Applied}});
  h.await_phase(idle(true));

  // Idle, Listening, Writing, Executing, Completed, Idle.
  EXPECT_EQ(phase_cases(h.observer->phases()), (std::vector<std::size_t>{0, 2, 3, 5, 6, 0}));
  EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello Hello world.");
  EXPECT_EQ(h.executor->writes(), 1);

  const auto record = road.peer.ended(0);
  ASSERT_EQ(record.of_kind(ClientMessageKind::Hello).size(), 1u);
  const auto starts = record.of_kind(ClientMessageKind::SessionStart);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(ct::text_at(ct::json_of(starts[0]), {"payload", "context", "before"}), "Hello ");
  const auto frames = record.of_kind(ClientMessageKind::AudioFrame);
  EXPECT_FALSE(frames.empty());
  EXPECT_EQ(ct::audio_of(record), conditioned(audio));
  const auto ends = record.of_kind(ClientMessageKind::AudioEnd);
  ASSERT_EQ(ends.size(), 1u);
  const auto end_json = ct::json_of(ends[0]);
  const auto* count = end_json.get("payload")->get("frameCount");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(*count->if_integer(), static_cast<std::int64_t>(frames.size()));
  const auto results = record.of_kind(ClientMessageKind::ActionResult);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(ct::text_at(ct::json_of(results[0]), {"payload", "result", "status"}), "applied");
  EXPECT_EQ(ct::text_at(ct::json_of(results[0]), {"payload", "result", "actionId"}), std::string(ct::kPlannedAction));
  EXPECT_EQ(record.client_close_code, 1000);

  // The client's one session slot is free again.
  road.peer.server.push(DictationScript().answer_hello().script());
  auto again = ct::run([](client::live::DictationClient client) -> boost::asio::awaitable<bool> {
    const auto offered = *generated::AgentCapabilities::make(true, true, true, true, true, false, false);
    auto opening = client.open(offered);
    auto opened = co_await std::move(opening);
    if (opened) opened->abort();
    co_return opened.has_value();
  }(road.client));
  EXPECT_TRUE(again);

  const auto end = h.last<SessionEvent::AttemptEnd>();
  const auto summary = h.last<SessionEvent::Summary>();
  ASSERT_TRUE(end && summary);
  EXPECT_EQ(summary->summary.words, 2u);
  EXPECT_EQ(
      end->end.session_id,
      generated::SessionId::make(protocol::runtime::NativeText::from_text(std::string(ct::kLiveSession))).value());
  const auto& marks = end->end.latency;
  const std::vector<LatencyMark> order = {
      LatencyMark::keyDown,      LatencyMark::captureStart, LatencyMark::accepted,
      LatencyMark::firstPartial, LatencyMark::keyUp,        LatencyMark::captureFinishRequested,
      LatencyMark::audioEnded,   LatencyMark::final,        LatencyMark::actionReceived,
      LatencyMark::resultSent,   LatencyMark::terminal};
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(marks.at(order[i]).has_value()) << static_cast<int>(order[i]);
    if (i > 0) {
      EXPECT_LE(*marks.at(order[i - 1]), *marks.at(order[i])) << static_cast<int>(order[i]);
    }
  }
  EXPECT_LE(*marks.at(LatencyMark::captureStart), *marks.at(LatencyMark::firstBuffer));
  EXPECT_EQ(marks.between(LatencyMark::keyDown, LatencyMark::keyUp), async::Duration::from_millis(500));
}

TEST(LiveRoad, AWholeDictationOverTls) {
  LiveRoad road(true);
  auto& h = *road.h;
  ASSERT_TRUE(road.peer.tls());
  road.peer.server.push(DictationScript::whole(kPartial, kFinal, kPlanned).script());
  road.arm();
  dictate(road);
  EXPECT_EQ(last_terminal(h.observer->phases()),
            (DictationPhase{DictationPhase::Completed{attempt(1), generated::SessionOutcome::Applied}}));
  EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello Hello world.");
  EXPECT_EQ(road.peer.ended(0).client_close_code, 1000);
  EXPECT_FALSE(road.peer.server.client_hellos().empty());
}

// The words said so far are kept whenever the connection drops; the capture
// and uplink end; nothing is written twice or after the drop; the next hold
// works.
TEST(LiveRoad, ADroppedConnectionAtEveryPhase) {
  const auto upgrade_dropped = [] {
    WebSocketScript script;
    script.upgrade.drop_at = ct::Point::BeforeReply;
    return script;
  };
  const auto hello = [] { return DictationScript().answer_hello(); };
  const auto streaming = [hello] { return hello().accept_start().await_frame(1); };
  const auto partial = [streaming] { return streaming().partial(kPartial); };
  const auto finals = [partial] { return partial().await_end_of_audio().final_text(kFinal); };
  const auto planned = [finals] { return finals().plan_insert(kPlanned); };
  // Once the text may be in the field, a lost server cannot say whether it is.
  const DictationFailure outcome_unknown{DictationFailure::OutcomeUnknown{}};
  const struct Row {
    const char* name;
    std::vector<WebSocketScript> scripts;
    DictationPhase terminal;
    std::optional<std::string> recovery;
    int writes;
    // What the server's drop waits for. A drop can fail a send of the client
    // (or have a sent one reported as cancelled), and the uplink's failure
    // can reach the session ahead of a text that came before the drop: a row
    // that keeps a text lets the session take it first.
    enum class Wait : std::uint8_t { Nothing, Partial, PartialThenRelease, FinalThenRelease, ReleaseWhileWriting };
    Wait wait = Wait::Nothing;
  } rows[] = {
      {"during the upgrade, once: the one retry succeeds",
       {upgrade_dropped(), DictationScript::whole(kPartial, kFinal, kPlanned).script()},
       DictationPhase{DictationPhase::Completed{attempt(1), generated::SessionOutcome::Applied}},
       std::nullopt,
       1},
      {"during the upgrade, twice", {upgrade_dropped(), upgrade_dropped()}, failed(1, offline()), std::nullopt, 0},
      {"after the hello",
       {DictationScript().then(WebSocketStep::await(ClientMessageKind::Hello)).then(WebSocketStep::drop()).script()},
       failed(1, offline()),
       std::nullopt,
       0},
      {"after the start, before its acceptance",
       {hello().await_start().then(WebSocketStep::drop()).script()},
       failed(1, offline()),
       std::nullopt,
       0},
      {"while audio streams, before any partial",
       {streaming().then(WebSocketStep::drop()).script()},
       failed(1, offline()),
       std::nullopt,
       0},
      {"after a partial",
       {partial().then(WebSocketStep::stall()).then(WebSocketStep::drop()).script()},
       failed(1, offline()),
       "hello",
       0,
       Row::Wait::PartialThenRelease},
      {"after the end of audio, before the final text",
       {partial().await_end_of_audio().then(WebSocketStep::drop()).script()},
       failed(1, offline()),
       "hello",
       0,
       Row::Wait::Partial},
      {"after the final text, before the plan",
       {finals().then(WebSocketStep::stall()).then(WebSocketStep::drop()).script()},
       failed(1, offline()),
       "hello world",
       0,
       Row::Wait::FinalThenRelease},
      {"while the write executes",
       {planned().then(WebSocketStep::stall()).then(WebSocketStep::drop()).script()},
       failed(1, outcome_unknown),
       "Hello world.",
       1,
       Row::Wait::ReleaseWhileWriting},
      {"after the result, before completion",
       {planned().await_result().then(WebSocketStep::drop()).script()},
       failed(1, outcome_unknown),
       "Hello world.",
       1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LiveRoad road;
    auto& h = *road.h;
    for (const auto& script : row.scripts) road.peer.server.push(script);
    road.arm();
    const auto release = [&] { road.peer.server.release(); };
    // Published while the key is held, so looked for before it goes up.
    const auto partial_taken = [&] {
      (void)h.await(event_equals(SessionEvent::Phase{
          DictationPhase{DictationPhase::Listening{attempt(1), protocol::text::utf16_from_utf8(kPartial)}}}));
    };
    Moments moments;
    switch (row.wait) {
      case Row::Wait::Nothing:
        break;
      case Row::Wait::Partial:
        moments.holding = partial_taken;
        break;
      case Row::Wait::PartialThenRelease:
        moments.holding = [&] {
          partial_taken();
          release();
        };
        break;
      case Row::Wait::FinalThenRelease:
        moments.drained = [&] {
          (void)h.await(writing_the_final);
          release();
        };
        break;
      case Row::Wait::ReleaseWhileWriting:
        moments.writing = release;
        break;
    }
    dictate(road, moments);
    EXPECT_EQ(last_terminal(h.observer->phases()), row.terminal);
    // The texts of an attempt that ended mid-write wait for the write.
    if (row.writes == 1) road.settle_write();
    if (row.recovery) {
      ASSERT_TRUE(eventually([&] { return h.session->can_copy_recovery(); }));
    }
    EXPECT_EQ(road.recovery(), row.recovery);
    EXPECT_EQ(h.executor->writes(), row.writes);
    EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), row.writes == 1 ? "Hello Hello world." : "Hello ");
    ASSERT_NE(h.uplinks->uplink(), nullptr);
    EXPECT_TRUE(h.uplinks->uplink()->end().has_value());
    const auto closes = h.microphone->closes().size();
    EXPECT_GE(closes, 1u);

    // The slot is free: the next hold runs the whole road.
    road.peer.server.push(DictationScript::whole(kPartial, kFinal, kPlanned, kNextAction).script());
    dictate(road);
    EXPECT_EQ(last_terminal(h.observer->phases()),
              (DictationPhase{DictationPhase::Completed{attempt(2), generated::SessionOutcome::Applied}}));
    EXPECT_EQ(h.executor->writes(), row.writes + 1);
  }
}

// Cancelled through the handle at every phase: the live session is asked to
// end, nothing is written after the cancel, and the next hold works.
TEST(LiveRoad, ACancelledDictationAtEveryPhase) {
  const std::string cancel_answer =
      R"({"type":"error","error":{"_tag":"SessionCancelled","reason":"clientCancelled"}})";
  const auto answering_cancel = [cancel_answer](DictationScript script) {
    return script.then(WebSocketStep::await(ClientMessageKind::CancelRequest))
        .event(cancel_answer)
        .close_normally()
        .script();
  };
  const auto stalled_upgrade = [] {
    WebSocketScript script;
    script.upgrade.stall_at = ct::Point::BeforeReply;
    return script;
  };
  enum class Wait : std::uint8_t { Stall, Start, Partial, EndOfAudio, Final };
  const struct Row {
    const char* name;
    WebSocketScript script;
    Wait wait;
    bool asks_cancel;
  } rows[] = {
      {"while the upgrade is answered", stalled_upgrade(), Wait::Stall, false},
      {"during the hello",
       DictationScript().then(WebSocketStep::await(ClientMessageKind::Hello)).then(WebSocketStep::stall()).script(),
       Wait::Stall, false},
      {"after the start", answering_cancel(DictationScript().answer_hello().await_start()), Wait::Start, true},
      {"after a partial",
       answering_cancel(DictationScript().answer_hello().accept_start().await_frame(1).partial(kPartial)),
       Wait::Partial, true},
      {"after the end of audio, before the final text",
       answering_cancel(
           DictationScript().answer_hello().accept_start().await_frame(1).partial(kPartial).await_end_of_audio()),
       Wait::EndOfAudio, true},
      {"after the final text, before the plan",
       answering_cancel(DictationScript()
                            .answer_hello()
                            .accept_start()
                            .await_frame(1)
                            .partial(kPartial)
                            .await_end_of_audio()
                            .final_text(kFinal)),
       Wait::Final, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LiveRoad road;
    auto& h = *road.h;
    road.peer.server.push(row.script);
    road.arm();
    h.session->hold_began(HoldIntent::dictate, 1);
    (void)h.await(phase_is<DictationPhase::Listening>());
    switch (row.wait) {
      case Wait::Stall:
        ASSERT_TRUE(road.peer.server.wait_until_stalled(1));
        break;
      case Wait::Start:
        // The session's own word that it started: cancelled while the start
        // is still being sent, the send is dropped and the channel aborted.
        h.started();
        ASSERT_TRUE(road.peer.received(0, ClientMessageKind::SessionStart));
        break;
      case Wait::Partial:
        h.microphone->push(tone(3));
        (void)h.await_phase(phase_is<DictationPhase::Listening>());
        break;
      case Wait::EndOfAudio:
      case Wait::Final:
        h.microphone->push(tone(3));
        h.clock->advance(async::Duration::from_millis(500));
        h.session->hold_ended();
        ASSERT_TRUE(h.microphone->await_closes(1));
        h.microphone->drained();
        ASSERT_TRUE(road.peer.received(0, ClientMessageKind::AudioEnd));
        if (row.wait == Wait::Final) {
          (void)h.await_phase(writing_the_final);
        }
        break;
    }
    h.session->cancel();
    h.await_phase(cancelled(1, DictationCancel::User));
    h.await_phase(idle(true));
    road.peer.server.release();
    const auto record = road.peer.ended(0);
    EXPECT_EQ(record.of_kind(ClientMessageKind::CancelRequest).size(), row.asks_cancel ? 1u : 0u);
    EXPECT_FALSE(road.recovery());
    EXPECT_EQ(h.executor->writes(), 0);

    road.peer.server.push(DictationScript::whole(kPartial, kFinal, kPlanned, kNextAction).script());
    dictate(road);
    EXPECT_EQ(last_terminal(h.observer->phases()),
              (DictationPhase{DictationPhase::Completed{attempt(2), generated::SessionOutcome::Applied}}));
    EXPECT_EQ(h.executor->writes(), 1);
  }
}

TEST(LiveRoad, ACancelThatBeatsTheWritesClaimLeavesItInvalidatedAndUnreported) {
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false;
  bool released = false;
  // The gate's policy check, just before the write's claim, waits until the
  // test has cancelled.
  LiveRoad road(false, [&](const std::string&, const std::vector<generated::ApplicationPolicyOperation>&) {
    std::unique_lock lock(mutex);
    asked = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return true;
  });
  auto& h = *road.h;
  DictationScript script;
  script.answer_hello().accept_start().await_frame(1).partial(kPartial).await_end_of_audio().final_text(kFinal);
  script.plan_insert(kPlanned).then(WebSocketStep::await(ClientMessageKind::CancelRequest));
  script.event(R"({"type":"error","error":{"_tag":"SessionCancelled","reason":"clientCancelled"}})").close_normally();
  road.peer.server.push(script.script());
  road.arm();
  h.session->hold_began(HoldIntent::dictate, 1);
  (void)h.await(phase_is<DictationPhase::Listening>());
  h.microphone->push(tone(3));
  h.clock->advance(async::Duration::from_millis(500));
  h.session->hold_ended();
  ASSERT_TRUE(h.microphone->await_closes(1));
  h.microphone->drained();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, RecordingObserver::safety_limit, [&] { return asked; }));
  }
  h.session->cancel();
  h.await_phase(cancelled(1, DictationCancel::User));
  {
    const std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  h.await_phase(idle(true));
  const auto record = road.peer.ended(0);
  EXPECT_EQ(record.of_kind(ClientMessageKind::CancelRequest).size(), 1u);
  EXPECT_TRUE(record.of_kind(ClientMessageKind::ActionResult).empty());
  EXPECT_EQ(h.executor->writes(), 0);
  EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello ");
}

TEST(LiveRoad, RefusalsAtTheUpgradeAndTheHandshake) {
  const auto service = [](std::uint16_t status) {
    return DictationFailure{DictationServiceRefusal{DictationServiceRefusal::Upgrade{status}}};
  };
  const struct Row {
    const char* name;
    WebSocketScript script;
    DictationFailure failure;
  } rows[] = {
      {"401, the account check succeeding", WebSocketScript::refusing(401), service(401)},
      {"426", WebSocketScript::refusing(426), DictationFailure{DictationFailure::Internal{}}},
      {"a rejected hello", DictationScript().reject_hello().script(),
       DictationFailure{DictationFailure::UpdateRequired{}}},
      {"not permitted",
       DictationScript()
           .answer_hello()
           .await_start()
           .event(R"({"type":"error","error":{"_tag":"AuthorizationFailed","reason":"notPermitted"}})")
           .script(),
       DictationFailure{DictationFailure::NotPermitted{}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LiveRoad road;
    auto& h = *road.h;
    road.peer.server.push(row.script);
    road.arm();
    h.session->hold_began(HoldIntent::dictate, 1);
    h.await_phase(failed(1, row.failure));
    h.await_phase(idle(true));
    EXPECT_EQ(h.executor->writes(), 0);
  }
}

}  // namespace live_road_test
}  // namespace velunor::session::testing
