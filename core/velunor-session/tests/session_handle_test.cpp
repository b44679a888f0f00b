#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "session_harness.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using ports::SessionEvent;

TEST(SessionHandle, AFreshSessionIsIdleUnarmedAndPrintsItsPhaseOnly) {
  SessionHarness h;
  EXPECT_EQ(h.session->phase(), idle(false));
  EXPECT_EQ(h.session->census(), SessionCensus{});
  EXPECT_FALSE(h.session->is_busy());
  EXPECT_FALSE(h.session->claims_escape());
  EXPECT_FALSE(h.session->last_heard());
  EXPECT_FALSE(h.session->can_copy_recovery());
  std::ostringstream out;
  out << *h.session;
  EXPECT_EQ(out.str(), "VelunorSession { phase: Idle { armed: false }, .. }");
}

TEST(SessionHandle, KeyDownAndKeyUpArriveInOrderEachWithItsOwnClockReading) {
  SessionHarness h;
  h.arm();
  h.clock->advance(async::Duration::from_seconds(1));
  h.session->hold_began(HoldIntent::dictate, 2);
  h.clock->advance(async::Duration::from_millis(250));
  h.session->hold_ended();
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
  h.session->cancel();
  const auto latency = h.await(event_is<SessionEvent::Latency>());
  const auto& marks = std::get<SessionEvent::Latency>(latency.value).latency;
  EXPECT_EQ(marks.at(LatencyMark::keyDown), async::Duration::from_seconds(1));
  EXPECT_EQ(marks.at(LatencyMark::keyUp), async::Duration::from_millis(1250));
  h.await_phase(cancelled(1, DictationCancel::User));
}

// A dictation that fails after its final text leaves it for recovery.
void leave_recovery(SessionHarness& h, std::string_view final_json) {
  h.arm();
  h.hold();
  h.started();
  h.emit(final_json);
  (void)h.await([](const SessionEvent& event) {
    const auto* progress = std::get_if<SessionEvent::Progress>(&event.value);
    return progress != nullptr && progress->progress.stage == generated::ReliabilityStage::transformation;
  });
  h.fail({TestLiveFailure::Disconnected{}});
  h.await_phase(failed(1, offline()));
  h.await_phase(idle(true));
}

TEST(SessionHandle, CopyingRecoveryThroughTheHandle) {
  SessionHarness h;
  leave_recovery(h, R"({"type":"transcriptFinal","text":"keep me"})");
  ASSERT_TRUE(h.session->can_copy_recovery());

  std::string copied;
  EXPECT_FALSE(h.session->copy_recovery([&](const std::string& text) {
    copied = text;
    return false;
  }));
  EXPECT_EQ(copied, "keep me");
  EXPECT_TRUE(h.session->can_copy_recovery()) << "a failed copy keeps the text";

  // The loop replaces the text while the copy runs: the newer one stays, and
  // the copy is still told to the observer.
  EXPECT_TRUE(h.session->copy_recovery([&](const std::string&) {
    h.session->shared()->published([](Published& published) {
      published.recovery = KeptRecovery{"newer", std::nullopt};
      ++published.recovery_generation;
    });
    return true;
  }));
  EXPECT_TRUE(h.session->can_copy_recovery());
  (void)h.await([](const SessionEvent& event) {
    const auto* recovery = std::get_if<SessionEvent::Recovery>(&event.value);
    return recovery != nullptr && !recovery->can_copy;
  });

  EXPECT_TRUE(h.session->copy_recovery([](const std::string& text) { return text == "newer"; }));
  EXPECT_FALSE(h.session->can_copy_recovery());
  EXPECT_EQ(h.session->last_heard(), "keep me") << "copying recovery leaves last heard";
}

TEST(SessionHandle, KeptTextsStayOnlyWhileTheApplicationPolicyIsTheSame) {
  using Rules = std::vector<std::pair<std::string, std::string>>;
  const Rules mail_denied{{"com.example.mail", R"(["clipboardPaste"])"}};
  struct Case {
    const char* name;
    Rules before;
    std::function<void(client::policy::ApplicationPolicyAccess&)> change;
    bool kept;
  };
  const std::vector<Case> cases{
      {"republished unchanged", mail_denied, [&](auto& access) { publish(access, mail_denied); }, true},
      {"republished with another denial", mail_denied,
       [](auto& access) {
         publish(access, {{"com.example.editor", R"(["clipboardPaste"])"}});
       },
       false},
      {"restricting something after nothing", {}, [&](auto& access) { publish(access, mail_denied); }, false},
      {"denying the application itself", mail_denied,
       [](auto& access) {
         publish(access, {{"com.example.notes", R"(["clipboardPaste"])"}});
       },
       false},
      {"invalidated and published again unchanged", mail_denied,
       [&](auto& access) {
         (void)access.invalidate();
         publish(access, mail_denied);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto access = policy_access();
    publish(*access, c.before);
    SessionHarness::Options options;
    options.policy = access;
    SessionHarness h(options);
    leave_recovery(h, R"({"type":"transcriptFinal","text":"keep me"})");
    ASSERT_TRUE(h.session->can_copy_recovery());
    ASSERT_EQ(h.session->last_heard(), "keep me");

    c.change(*access);
    // Every change of the policy is told to the loop, which then tells the
    // observer what may still be copied.
    (void)h.await(event_is<SessionEvent::Template>());
    EXPECT_EQ(h.session->can_copy_recovery(), c.kept);
    EXPECT_EQ(h.session->last_heard(), c.kept ? std::optional<std::string>("keep me") : std::nullopt);
    EXPECT_EQ(h.session->copy_recovery([](const std::string&) { return true; }), c.kept);
    if (!c.kept) {
      const auto recovery = h.last<SessionEvent::Recovery>();
      const auto heard = h.last<SessionEvent::LastHeard>();
      ASSERT_TRUE(recovery && heard);
      EXPECT_FALSE(recovery->can_copy);
      EXPECT_FALSE(heard->available);
    }
  }
  SCOPED_TRACE("a teardown withdraws the texts at once, before any new policy");
  auto access = policy_access();
  publish(*access, mail_denied);
  SessionHarness::Options options;
  options.policy = access;
  SessionHarness h(options);
  leave_recovery(h, R"({"type":"transcriptFinal","text":"keep me"})");
  (void)access->invalidate();
  EXPECT_FALSE(h.session->can_copy_recovery());
  EXPECT_EQ(h.session->last_heard(), std::nullopt);
}

TEST(SessionHandle, TheTextsOfAnAttemptThatEndedMidWriteWaitForTheWrite) {
  SessionHarness h;
  // The editor writes only after the first settle delay, so the write runs
  // until the test clock moves.
  h.executor->script_write(execution::readback::WriteOutcome::accepted, Editor::settlesLate);
  h.arm();
  h.hold();
  h.started();
  h.emit(R"({"type":"sessionAccepted"})");
  h.emit(R"({"type":"transcriptFinal","text":"hello world"})");
  h.session->hold_ended();
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
  h.plan(h.insert_at_caret("hello world"));
  (void)h.await_phase(phase_is<DictationPhase::Executing>());
  wait_until([&] { return h.executor->writes() == 1; });

  h.fail({TestLiveFailure::Disconnected{}});
  (void)h.await_phase(phase_is<DictationPhase::Failed>());
  // The attempt is over but its write may still land: neither text is
  // offered, and the session stays busy.
  EXPECT_EQ(h.session->last_heard(), std::nullopt);
  EXPECT_FALSE(h.session->can_copy_recovery());
  EXPECT_FALSE(h.session->copy_recovery([](const std::string&) { return true; }));
  EXPECT_TRUE(h.session->is_busy());
  EXPECT_FALSE(h.last<SessionEvent::LastHeard>()->available);

  (void)h.advance_until([](const SessionEvent& event) {
    const auto* heard = std::get_if<SessionEvent::LastHeard>(&event.value);
    return heard != nullptr && heard->available;
  });
  EXPECT_EQ(h.session->last_heard(), "hello world");
  EXPECT_FALSE(h.session->is_busy());
  EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello hello world");
  EXPECT_TRUE(h.server->action_results().empty()) << "the result of an ended attempt is not sent";
}

TEST(SessionHandle, DebugFormsCountTextAndTheCensusCountsItsBytes) {
  SessionHarness h;
  h.arm();
  h.hold();
  h.started();
  // An unpaired surrogate and a letter: two scalars.
  std::ostringstream out;
  out << DictationPhase{DictationPhase::Listening{attempt(1), std::u16string{char16_t{0xD800}, u'a'}}};
  EXPECT_EQ(out.str(), "Listening { attempt: DictationAttemptId { value: 1 }, partial: <2 units> }");
  // One astral character is four UTF-8 bytes.
  h.emit(R"({"type":"transcriptPartial","text":"\ud83d\ude00"})");
  const auto partial = h.await_phase(phase_is<DictationPhase::Listening>());
  std::ostringstream shown;
  shown << partial;
  EXPECT_EQ(shown.str(), "Listening { attempt: DictationAttemptId { value: 1 }, partial: <1 units> }");
  const auto census = h.session->census();
  EXPECT_EQ(census.held_text_bytes, 4u);
  EXPECT_TRUE(census.attempt && census.uplink && census.live && census.events && census.watch && census.cleared);
  EXPECT_FALSE(census.connect) << "the start task has reported";
  EXPECT_GE(census.timers, 1u);
}

TEST(SessionHandle, DroppingTheLastHandleMidAttemptEndsItTerminatedThenTheLoop) {
  SessionHarness h;
  h.arm();
  h.hold();
  h.started();
  std::optional<VelunorSession> copy = *h.session;
  h.session.reset();
  EXPECT_EQ(copy->phase().value.index(), DictationPhase::Value(DictationPhase::Listening{}).index())
      << "a copy keeps the loop running";
  copy.reset();
  h.await_phase(cancelled(1, DictationCancel::Terminated));
  h.await_phase(idle(false));
  EXPECT_EQ(h.server->aborted(), 1u);
  EXPECT_EQ(h.inputs->stops(), 1);
}

TEST(SessionHandle, PostsAfterTheLoopEndedAreDroppedAndReadsKeepTheLastState) {
  auto runtime = async::CoreRuntime::with_workers(1, "session-ended").value();
  SessionHarness h;
  auto platform =
      SessionPlatform::make(MicrophoneSource{h.microphone, h.capture_clock}, h.permission, h.inputs, h.field)
          .with_observer(h.observer);
  auto session = VelunorSession::make(std::move(platform), SessionClient::make(h.server, h.server).with_clock(h.clock),
                                      SessionTimings::for_tests(), runtime->handle());
  session.registration_changed(TriggerStatus::registered);
  (void)h.await(phase_equals(idle(true)));
  runtime->shutdown();
  // The shutdown sets the stopped watch before it returns.
  ASSERT_TRUE(runtime->stopped().borrow());
  session.hold_began(HoldIntent::dictate, 1);
  session.cancel();
  auto done = std::make_shared<std::promise<void>>();
  session.out_of_time(done);
  EXPECT_EQ(session.phase(), idle(true));
  EXPECT_TRUE(session.copy_recovery([](const std::string&) { return true; }) == false);
}

}  // namespace
}  // namespace velunor::session::testing
