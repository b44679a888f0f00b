#include <gtest/gtest.h>

#include <future>

#include "session_harness.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using audio::microphone::MicrophoneAuthorization;
using audio::microphone::MicrophoneInputFailure;
using ports::SessionEvent;

DictationPhase refused(std::uint64_t id, DictationRefusal refusal) {
  return DictationPhase{DictationPhase::Refused{attempt(id), std::move(refusal)}};
}

TEST(SessionLoop, EveryBeginRefusalInOrderReturnsToIdleWithItsEndRecord) {
  struct Case {
    const char* name;
    // Before the session is armed.
    std::function<void(SessionHarness&)> setup;
    DictationRefusal refusal;
    std::shared_ptr<client::policy::ApplicationPolicyAccess> policy = nullptr;
    std::optional<reliability::PolicyRefusal> verdict = std::nullopt;
  };
  const target::TargetRefusal unfocused{target::TargetRefusalCause::unknown(target::UnknownSecureReason::capture_failed(
                                            target::TargetCaptureFailure::noFocusedElement)),
                                        std::nullopt,
                                        {},
                                        std::nullopt};
  const target::TargetRefusal by_policy{target::TargetRefusalCause::unknown(target::UnknownSecureReason::capture_failed(
                                            target::TargetCaptureFailure::unreadable)),
                                        "Notes",
                                        {},
                                        std::nullopt};
  auto denying = [](const std::vector<std::pair<std::string, std::string>>& rules) {
    auto access = policy_access();
    publish(*access, rules);
    return access;
  };
  auto switched_off = [](SessionHarness& h) {
    h.server->hold(preferences(std::pair{"com.example.notes", generated::AppStyle::off}), async::Duration::zero());
  };
  const std::vector<Case> cases{
      {"microphone blocked", [](SessionHarness& h) { h.permission->set(MicrophoneAuthorization::Denied); },
       DictationRefusal{DictationRefusal::MicrophoneBlocked{MicrophoneAuthorization::Denied}}},
      {"no input", [](SessionHarness& h) { h.inputs->set({}); },
       DictationRefusal{DictationRefusal::NoInput{MicrophoneInputFailure{MicrophoneInputFailure::NoInputChosen{}}}}},
      {"no target", [](SessionHarness& h) { h.field->fail_begin(target::TargetCaptureFailure::noFocusedElement); },
       DictationRefusal{unfocused}},
      {"the policy denies writing into the application", [](SessionHarness&) {}, DictationRefusal{by_policy},
       denying({{"com.example.notes", R"(["directInsert"])"}}), reliability::PolicyRefusal::denied},
      {"no policy yet", [](SessionHarness&) {}, DictationRefusal{by_policy}, policy_access(),
       reliability::PolicyRefusal::unavailable},
      {"the policy before the switched-off application", switched_off, DictationRefusal{by_policy},
       denying({{"com.example.notes", R"(["directInsert"])"}}), reliability::PolicyRefusal::denied},
      {"switched off for the application", switched_off, DictationRefusal{DictationRefusal::ApplicationOff{}},
       denying({{"com.example.mail", R"(["directInsert"])"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionHarness::Options options;
    options.policy = c.policy;
    SessionHarness h(options);
    c.setup(h);
    h.arm();
    // The preferences are read once on arming; fresh ones are not refreshed.
    wait_until([&] { return h.held_evidence().has_value(); });
    const auto reads = h.server->evidence_reads();
    h.session->hold_began(HoldIntent::dictate, 1);
    h.await_phase(refused(1, c.refusal));
    const auto end = h.await(event_is<SessionEvent::AttemptEnd>());
    const auto& record = std::get<SessionEvent::AttemptEnd>(end.value).end;
    EXPECT_EQ(record.terminal, DictationTerminal{c.refusal});
    EXPECT_EQ(record.policy_refusal, c.verdict);
    EXPECT_EQ(record.latency.between(LatencyMark::keyDown, LatencyMark::terminal), async::Duration::zero());
    h.await_phase(idle(true));
    EXPECT_EQ(h.server->opened_count(), 0u);
    const auto summary = h.last<SessionEvent::Summary>();
    ASSERT_TRUE(summary);
    if (c.policy) {
      EXPECT_EQ(summary->summary.application_name, "Notes");
    } else {
      EXPECT_EQ(summary->summary, ports::DictationSummary{});
    }
    // A switched-off application may have been switched on since: the
    // preferences are fetched again.
    if (c.refusal == DictationRefusal{DictationRefusal::ApplicationOff{}}) {
      wait_until([&] { return h.server->evidence_reads() == reads + 1; });
    }
  }
}

TEST(SessionLoop, AHoldDuringWritingIsIgnoredToItsEnd) {
  SessionHarness h;
  h.arm();
  h.hold();
  h.started();
  h.session->hold_ended();
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
  h.session->hold_began(HoldIntent::dictate, 1);
  h.session->hold_ended();
  h.session->cancel();
  h.await_phase(cancelled(1, DictationCancel::User));
  h.await_phase(idle(true));
  EXPECT_EQ(h.count<SessionEvent::Started>(), 1u) << "the second hold began nothing";
  h.hold();
  EXPECT_EQ(h.last<SessionEvent::Started>()->attempt, attempt(2));
}

// Writes as the in-memory executor does once the test opens its gate.
class GatedInserter final : public ports::TextInserter {
 public:
  explicit GatedInserter(std::shared_ptr<InMemoryExecutor> executor) : executor_(std::move(executor)) {}

  boost::asio::awaitable<execution::ActionExecution> execute(generated::DictationAction action,
                                                             target::CapturedTarget target,
                                                             target::RevalidationSnapshot snapshot,
                                                             target::TargetSignals signals,
                                                             std::shared_ptr<execution::ActionLease> lease) override {
    co_await gate_.pass();
    const auto executor = executor_;
    auto written = co_await executor->execute(std::move(action), std::move(target), std::move(snapshot),
                                              std::move(signals), std::move(lease));
    co_return written;
  }
  boost::asio::awaitable<ports::SwitchReply> switch_inserted(target::CapturedTarget, std::string, std::string,
                                                             target::ContextGrant) override {
    co_return ports::SwitchReply::unavailable;
  }
  void open() { gate_.open(); }

 private:
  const std::shared_ptr<InMemoryExecutor> executor_;
  client::testing::Gate gate_;
};

// The server may end a dictation while its write still runs: the loop goes
// idle but stays busy, ignores a hold until the write's task is over, and
// then says it is no longer busy.
TEST(SessionLoop, AHoldWhileTheEndedDictationStillWritesIsIgnored) {
  std::shared_ptr<GatedInserter> inserter;
  SessionHarness::Options options;
  options.inserter = [&](std::shared_ptr<InMemoryExecutor> executor) {
    inserter = std::make_shared<GatedInserter>(std::move(executor));
    return inserter;
  };
  SessionHarness h(options);
  h.arm();
  h.heard_and_released("hello");
  h.plan(h.insert_at_caret("hello"));
  h.emit(R"({"type":"sessionCompleted","outcome":"applied","actionId":"22222222-2222-4222-8222-222222222222"})");
  (void)h.await_phase(phase_is<DictationPhase::Completed>());
  h.await_phase(idle(true));
  (void)h.await(event_equals(SessionEvent::Busy{true}));

  h.session->hold_began(HoldIntent::dictate, 1);
  h.session->hold_ended();
  inserter->open();
  // The write may wait on the clock as it settles.
  (void)h.advance_until(event_equals(SessionEvent::Busy{false}));
  EXPECT_EQ(h.count<SessionEvent::Started>(), 1u) << "the hold during the write began nothing";
  EXPECT_EQ(h.session->phase(), idle(true));

  h.hold();
  EXPECT_EQ(h.last<SessionEvent::Started>()->attempt, attempt(2));
}

TEST(SessionLoop, EscapeAndOutOfTimeActOnlyOnceTheKeyIsUp) {
  SessionHarness h;
  h.arm();
  h.hold();
  h.started();
  h.session->escape_pressed();
  auto held = std::make_shared<std::promise<void>>();
  h.session->out_of_time(held);
  held->get_future().wait();
  EXPECT_EQ(h.session->phase().value.index(), DictationPhase::Value(DictationPhase::Listening{}).index());
  EXPECT_FALSE(h.session->claims_escape());

  h.session->hold_ended();
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
  EXPECT_TRUE(h.session->claims_escape());
  auto released = std::make_shared<std::promise<void>>();
  h.session->out_of_time(released);
  released->get_future().wait();
  h.await_phase(failed(1, offline()));
  EXPECT_EQ(h.server->aborted(), 1u);

  h.hold();
  h.session->hold_ended();
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
  h.session->escape_pressed();
  h.await_phase(cancelled(2, DictationCancel::User));
}

TEST(SessionLoop, RegistrationArmsOnceDisarmsAndArmsAgain) {
  SessionHarness h;
  h.arm();
  h.session->registration_changed(TriggerStatus::registered);
  h.session->registration_changed(TriggerStatus::unavailable);
  h.await_phase(idle(false));
  EXPECT_EQ(h.inputs->starts(), 1);
  EXPECT_EQ(h.disruptions->starts(), 1);
  EXPECT_EQ(h.microphone->prepares(), 1);
  EXPECT_EQ(h.inputs->stops(), 1);
  EXPECT_EQ(h.disruptions->stops(), 1);
  h.session->hold_began(HoldIntent::dictate, 1);
  h.arm();
  EXPECT_EQ(h.inputs->starts(), 2);
  EXPECT_EQ(h.count<SessionEvent::Started>(), 0u) << "a hold while disarmed is not taken";
}

TEST(SessionLoop, SigningOutCancelsARunningAttemptAndDisarms) {
  {
    SCOPED_TRACE("without an attempt");
    SessionHarness h;
    h.arm();
    h.session->registration_changed(TriggerStatus::signedOut);
    h.await_phase(idle(false));
    EXPECT_EQ(h.inputs->stops(), 1);
  }
  SessionHarness h;
  h.arm();
  h.hold();
  h.started();
  h.session->registration_changed(TriggerStatus::signedOut);
  h.await_phase(cancelled(1, DictationCancel::SignedOut));
  const auto end = h.await(event_is<SessionEvent::AttemptEnd>());
  EXPECT_EQ(std::get<SessionEvent::AttemptEnd>(end.value).end.suppression_level, 1);
  h.await_phase(idle(false));
  EXPECT_EQ(h.disruptions->stops(), 1);
  (void)h.advance_until([&](const SessionEvent&) { return h.server->cancelled() == 1; });
}

TEST(SessionLoop, ADisruptionCancelsTheAttemptAndAsksTheServerToCancel) {
  for (const auto& [disruption, cancel] :
       {std::pair{ports::SystemDisruption::sleep, DictationCancel::Sleep},
        std::pair{ports::SystemDisruption::sessionResigned, DictationCancel::SessionResigned}}) {
    SessionHarness h;
    h.arm();
    h.hold();
    h.started();
    h.disruptions->disrupt(disruption);
    h.await_phase(cancelled(1, cancel));
    h.await_phase(idle(true));
    (void)h.advance_until([&](const SessionEvent&) { return h.server->cancelled() == 1; });
    EXPECT_EQ(h.server->aborted(), 0u);
  }
}

TEST(SessionLoop, TheInputIsNeverPreparedDuringAnAttempt) {
  SessionHarness h;
  h.arm();
  EXPECT_EQ(h.microphone->prepares(), 1);
  h.hold();
  h.inputs->set({audio::microphone::MicrophoneInput{{"usb"}, "USB Microphone", false}});
  h.session->microphone_choice_changed();
  h.started();
  EXPECT_EQ(h.microphone->prepares(), 1);
  h.session->cancel();
  h.await_phase(idle(true));
  EXPECT_EQ(h.microphone->prepares(), 2) << "the attempt's end prepares the new input";
}

TEST(SessionLoop, TheHeldPreferencesAreReadOnArmingAndRefreshedOnceStale) {
  {
    SCOPED_TRACE("preferences of unknown age are refreshed at once");
    SessionHarness h;
    h.server->hold(preferences(std::nullopt, 1), std::nullopt);
    h.arm();
    wait_until([&] { return h.server->evidence_reads() == 2; });
    h.await_revision(1);
  }
  SessionHarness h;
  h.server->hold(preferences(std::nullopt, 1), async::Duration::zero());
  h.arm();
  h.await_revision(1);
  // Newer preferences wait on the server until the session refreshes.
  h.server->hold(preferences(std::nullopt, 2), async::Duration::zero());
  std::uint64_t attempts = 0;
  // The opening of one dictation; the text before the caret goes with it
  // only while the preferences are fresh.
  auto dictate = [&] {
    h.hold();
    h.started();
    h.session->cancel();
    h.await_phase(cancelled(++attempts, DictationCancel::User));
    h.await_phase(idle(true));
    return h.server->started().back();
  };
  EXPECT_NE(dictate().find("\"Hello \""), std::string::npos);
  h.clock->advance(async::Duration::from_seconds(300));
  EXPECT_NE(dictate().find("\"Hello \""), std::string::npos) << "exactly 300 s old is still fresh";
  EXPECT_EQ(h.held_evidence()->first->revision, 1);

  h.clock->advance(async::Duration::from_nanos(1));
  (void)dictate();
  h.await_revision(2);

  // Signing out forgets them; arming again reads them anew.
  h.session->registration_changed(TriggerStatus::signedOut);
  h.await_phase(idle(false));
  EXPECT_EQ(h.held_evidence(), std::nullopt);
  h.server->hold(preferences(std::nullopt, 3), async::Duration::zero());
  h.arm();
  h.await_revision(3);
}

}  // namespace
}  // namespace velunor::session::testing
