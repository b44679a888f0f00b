#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "session_harness.hpp"
#include "velunor/async/changes.hpp"
#include "velunor/session/session/connect.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using ports::SessionEvent;

SessionTimings quiet_audio() {
  SessionTimings timings;
  timings.audio_start = async::Duration::from_seconds(600);
  timings.audio_flow = async::Duration::from_seconds(600);
  return timings;
}

bool still_listening(const SessionHarness& h) {
  return std::holds_alternative<DictationPhase::Listening>(h.session->phase().value);
}

SessionHarness::Options quiet_options() {
  SessionHarness::Options options;
  options.timings = quiet_audio();
  return options;
}

TEST(SessionAttempt, ACancelWhileOpeningEndsTheAttemptAndLeavesNoSessionOpen) {
  SessionHarness h;
  h.server->set_immediate(false);
  h.arm();
  h.hold();
  h.session->cancel();
  h.await_phase(cancelled(1, DictationCancel::User));
  h.await_phase(idle(true));
  h.server->admit();
  const auto late = h.server->latest();
  if (late) wait_until([&] { return !late->is_live(); });
  EXPECT_EQ(h.count<SessionEvent::SessionStarted>(), 0u);
}

TEST(SessionAttempt, TheOpeningAndTheAcceptanceAreBoundedByTheirWatchdogs) {
  {
    SCOPED_TRACE("an opening that never completes fails 10 s after the hold");
    SessionHarness h(quiet_options());
    h.server->set_immediate(false);
    h.arm();
    h.hold();
    h.await_sleepers(2);
    h.clock->advance(async::Duration::from_millis(9999));
    EXPECT_TRUE(still_listening(h));
    h.clock->advance(async::Duration::from_millis(1));
    h.await_phase(failed(1, offline()));
  }
  SCOPED_TRACE(
      "a server that never accepts on a channel still open is late 5 s after the opening, and named silent "
      "once the late wait is over too");
  SessionHarness h(quiet_options());
  h.arm();
  h.hold();
  h.started();
  // The acceptance watchdog is armed after the opening is told.
  h.clock->wait_for_sleeper_until(h.clock->now().saturating_add(async::Duration::from_seconds(5)));
  h.clock->advance(async::Duration::from_millis(4999));
  EXPECT_TRUE(still_listening(h));
  h.clock->advance(async::Duration::from_millis(1));
  const auto late_answer = SessionTimings{}.late_answer;
  h.clock->wait_for_sleeper_until(h.clock->now().saturating_add(late_answer));
  EXPECT_TRUE(still_listening(h)) << "a late acceptance is not a lost connection";
  h.clock->advance(late_answer);
  h.await_phase(failed(1, DictationFailure{DictationServiceRefusal{
                              DictationServiceRefusal::Session{generated::SessionFailureCode::ProviderFailed}}}));
  (void)h.advance_until([&](const SessionEvent&) { return h.server->cancelled() == 1; });
  EXPECT_EQ(h.server->aborted(), 0u) << "the service's channel is cancelled, not cut";
}

// The session's capture controller with two hooks: it may have no answer
// whether the capture accepted frames, and it may hold the loop inside the
// finish of a capture.
class HookedCapture final : public audio::capture::AudioCapture {
 public:
  explicit HookedCapture(std::shared_ptr<audio::capture::AudioCapture> real) : real_(std::move(real)) {}

  void set_silent(bool silent) {
    const std::lock_guard lock(mutex_);
    silent_ = silent;
  }
  void hold_finish() {
    const std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void release_finish() {
    {
      const std::lock_guard lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }
  // Waits until the loop is inside a finish.
  void await_finishing() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, RecordingObserver::safety_limit, [&] { return finishing_; }));
  }

  std::optional<bool> accepted_frames_for(const std::shared_ptr<audio::capture::UnsentAudioQueue>& queue) override {
    {
      const std::lock_guard lock(mutex_);
      if (silent_) return std::nullopt;
    }
    return real_->accepted_frames_for(queue);
  }
  std::expected<void, audio::capture::AudioCaptureFailure> prepare(
      const audio::microphone::MicrophoneInputId& input) override {
    return real_->prepare(input);
  }
  void unprepare() override { real_->unprepare(); }
  std::expected<audio::capture::CaptureEvents, audio::capture::AudioCaptureFailure> start(
      const audio::microphone::MicrophoneInputId& input, std::shared_ptr<audio::capture::UnsentAudioQueue> queue,
      std::shared_ptr<audio::level::LevelSender> level_sender) override {
    return real_->start(input, std::move(queue), std::move(level_sender));
  }
  void finish() override {
    {
      std::unique_lock lock(mutex_);
      finishing_ = true;
      changed_.notify_all();
      // Bounded only so that a broken test cannot hang the blocking pool.
      (void)changed_.wait_for(lock, RecordingObserver::safety_limit, [&] { return !holding_; });
    }
    real_->finish();
  }
  void cancel() override { real_->cancel(); }
  void cancel_for(const std::shared_ptr<audio::capture::UnsentAudioQueue>& queue) override { real_->cancel_for(queue); }

 private:
  const std::shared_ptr<audio::capture::AudioCapture> real_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool silent_ = false;
  bool holding_ = false;
  bool finishing_ = false;
};

// The test clock as the session's clock, counting the sleeps that ended (a
// watchdog whose sleep ended posts its expiry right after) and the sleeps
// begun for one length (a watchdog armed afresh for its whole time).
class CountingClock final : public async::ClientClock {
 public:
  explicit CountingClock(std::shared_ptr<async::TestClock> inner, async::Duration counted = {})
      : inner_(std::move(inner)), counted_(counted) {}

  async::Duration now() const override { return inner_->now(); }
  boost::asio::awaitable<void> sleep(async::Duration duration) const override {
    const auto inner = inner_;
    const auto woken = woken_;
    if (duration == counted_) begun_->fetch_add(1);
    co_await inner->sleep(duration);
    woken->fetch_add(1);
    async::test_changes().notify();
  }
  void write_debug(std::ostream& out) const override { inner_->write_debug(out); }
  std::uint32_t woken() const { return woken_->load(); }
  std::uint32_t begun() const { return begun_->load(); }

 private:
  const std::shared_ptr<async::TestClock> inner_;
  const async::Duration counted_;
  const std::shared_ptr<std::atomic<std::uint32_t>> woken_ = std::make_shared<std::atomic<std::uint32_t>>(0);
  const std::shared_ptr<std::atomic<std::uint32_t>> begun_ = std::make_shared<std::atomic<std::uint32_t>>(0);
};

std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>> one_buffer() {
  const auto format = audio::pcm::PcmFormat::create(1, false, 16000).value();
  std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>> buffers;
  buffers.emplace_back(audio::pcm::PcmBuffer::create(format, 1600, std::vector<float>(1600, 0.05F)).value(),
                       std::nullopt);
  return buffers;
}

TEST(SessionAttempt, AudioThatNeverStartsOrStopsFlowingStallsTheMicrophone) {
  struct Case {
    const char* name;
    bool first_buffer;
    // The capture cannot tell whether it accepted frames.
    bool silent;
    generated::ReliabilityAudioFailureBoundary boundary;
  };
  for (const Case& c :
       {Case{"no frames", false, false, generated::ReliabilityAudioFailureBoundary::startupNoFrames},
        Case{"frames stopped", true, false, generated::ReliabilityAudioFailureBoundary::framesStopped},
        Case{"no answer from the capture", false, true, generated::ReliabilityAudioFailureBoundary::unknown}}) {
    SCOPED_TRACE(c.name);
    SessionHarness::Options options;
    options.timings = SessionTimings{};
    options.capture = [&](std::shared_ptr<audio::capture::AudioCapture> real) {
      auto hooked = std::make_shared<HookedCapture>(std::move(real));
      hooked->set_silent(c.silent);
      return hooked;
    };
    SessionHarness h(options);
    h.arm();
    h.hold();
    h.started();
    h.accept();
    if (c.first_buffer) {
      h.microphone->push(one_buffer());
      wait_until([&] { return h.uplinks->uplink()->start_report().has_value(); });
    }
    // With a first buffer the flow watchdog takes over and fails one period
    // later; without one the start watchdog fails at once.
    (void)h.advance_until(phase_equals(failed(1, stalled())), async::Duration::from_millis(100));
    const auto end = h.await(event_is<SessionEvent::AttemptEnd>());
    const auto& record = std::get<SessionEvent::AttemptEnd>(end.value).end;
    ASSERT_TRUE(record.failure_boundary);
    EXPECT_EQ(record.failure_boundary->audio_failure(), c.boundary);
    (void)h.advance_until([&](const SessionEvent&) { return h.server->cancelled() == 1; });
  }
}

TEST(SessionAttempt, ATimerThatFiresAfterItWasDisarmedIsIgnored) {
  // The start watchdog fires while the loop releases the key, before the
  // release disarms it: its expiry is stale when the loop reads it. Were it
  // taken, the finished capture would have no answer and the attempt would
  // fail as a stalled microphone.
  std::shared_ptr<HookedCapture> capture;
  SessionHarness::Options options;
  options.timings = SessionTimings{};
  options.capture = [&](std::shared_ptr<audio::capture::AudioCapture> real) {
    capture = std::make_shared<HookedCapture>(std::move(real));
    return capture;
  };
  std::shared_ptr<CountingClock> clock;
  options.session_clock = [&](std::shared_ptr<async::TestClock> test_clock) {
    clock = std::make_shared<CountingClock>(std::move(test_clock));
    return clock;
  };
  SessionHarness h(options);
  h.arm();
  h.hold();
  h.started();
  capture->hold_finish();
  h.session->hold_ended();
  capture->await_finishing();
  h.clock->advance(SessionTimings{}.audio_start);
  // The timer's sleep ended, so its expiry is posted whatever follows.
  wait_until([&] { return clock->woken() == 1; });
  capture->release_finish();
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
  h.session->cancel();
  h.await_phase(cancelled(1, DictationCancel::User));
  const auto end = h.await(event_is<SessionEvent::AttemptEnd>());
  EXPECT_FALSE(std::get<SessionEvent::AttemptEnd>(end.value).end.failure_boundary);
}

// The usual wait for the result, from the release.
constexpr async::Duration result_wait = async::Duration::from_seconds(4);

SessionTimings waiting_for_the_result() {
  SessionTimings timings = SessionTimings::for_tests();
  timings.result = result_wait;
  return timings;
}

// A hold heard as far as "call the bank", still held.
void heard_call_the_bank(SessionHarness& h) {
  h.arm();
  h.hold();
  h.started();
  h.accept();
  h.microphone->push(one_buffer());
  h.emit(R"({"type":"transcriptPartial","text":"call the bank"})");
  h.await_phase(DictationPhase{DictationPhase::Listening{attempt(1), std::u16string(u"call the bank")}});
}

// The same hold let go: the loop waits for the server's final text and plan.
void heard_call_the_bank_and_released(SessionHarness& h) {
  heard_call_the_bank(h);
  h.session->hold_ended();
  ASSERT_TRUE(h.microphone->await_closes(1));
  h.microphone->drained();
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
}

// A busy machine makes the recogniser slow: a service that keeps sending
// what it hears after the release is still answering, and its words are
// written however long past the usual wait they come.
TEST(SessionAttempt, AServiceStillSendingAfterTheReleaseIsWaitedFor) {
  SessionHarness::Options options;
  options.timings = waiting_for_the_result();
  std::shared_ptr<CountingClock> clock;
  options.session_clock = [&](std::shared_ptr<async::TestClock> test_clock) {
    clock = std::make_shared<CountingClock>(std::move(test_clock), result_wait);
    return clock;
  };
  SessionHarness h(options);
  heard_call_the_bank_and_released(h);
  wait_until([&] { return clock->begun() == 1; });
  for (const char* heard : {"call the bank at", "call the bank at nine", "call the bank at nine tomorrow"}) {
    h.clock->advance(async::Duration::from_seconds(3));
    const std::uint32_t waits = clock->begun() + 1;
    h.emit(std::string(R"({"type":"transcriptPartial","text":")") + heard + "\"}");
    wait_until([&] { return clock->begun() == waits; });
    // The clock moves on only once that wait is armed on it.
    h.clock->wait_for_sleeper_until(h.clock->now().saturating_add(result_wait));
  }
  EXPECT_TRUE(std::holds_alternative<DictationPhase::Writing>(h.session->phase().value))
      << "9 s after the release, the bar still says the words are coming";
  h.emit(R"({"type":"transcriptFinal","text":"call the bank at nine tomorrow"})");
  h.plan(h.insert_at_caret("call the bank at nine tomorrow"));
  (void)h.advance_until([&](const SessionEvent&) { return !h.server->action_results().empty(); });
  (void)h.await(event_is<SessionEvent::Template>());
  h.emit(R"({"type":"sessionCompleted","outcome":"applied","actionId":"22222222-2222-4222-8222-222222222222"})");
  h.await_phase(DictationPhase{DictationPhase::Completed{attempt(1), generated::SessionOutcome::Applied}});
  EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello call the bank at nine tomorrow");
}

// A computer too busy to run the service holds its answers back past the
// usual wait: on a channel still open an acceptance, a result or a
// completion that is late is waited for longer, the bar told the words are
// still coming once the result or the completion is late, and what the
// service says then is taken as it would have been in time.
TEST(SessionAttempt, ALateAnswerOnAChannelStillOpenIsWaitedFor) {
  const SessionTimings timings = quiet_audio();
  const std::pair<Watchdog, const char*> cases[] = {
      {Watchdog::Acceptance, "the acceptance is late"},
      {Watchdog::Result, "the result is late"},
      {Watchdog::Completion, "the completion is late"},
  };
  for (const auto& [late, name] : cases) {
    SCOPED_TRACE(name);
    SessionHarness h(quiet_options());
    // Moves the clock past the usual wait, once its timer is armed, and
    // returns once the loop took the expiry: the longer wait is armed
    // (before the service's late answer, which ends the channel's life).
    const auto past_the_usual_wait = [&](async::Duration usual) {
      h.clock->wait_for_sleeper_until(h.clock->now().saturating_add(usual));
      (void)h.clock->advance_and_settle(usual);
      h.clock->wait_for_sleeper_until(h.clock->now().saturating_add(timings.late_answer));
    };
    h.arm();
    h.hold();
    h.started();
    if (late == Watchdog::Acceptance) past_the_usual_wait(timings.acceptance);
    h.accept();
    h.microphone->push(one_buffer());
    h.emit(R"({"type":"transcriptPartial","text":"call the bank"})");
    h.await_phase(DictationPhase{DictationPhase::Listening{attempt(1), std::u16string(u"call the bank")}});
    h.session->hold_ended();
    ASSERT_TRUE(h.microphone->await_closes(1));
    h.microphone->drained();
    (void)h.await_phase(phase_is<DictationPhase::Writing>());
    if (late == Watchdog::Result) {
      past_the_usual_wait(timings.result);
      // Said beside the phase, which stays the writing phase it was.
      (void)h.await(event_equals(SessionEvent::AnswerLate{attempt(1)}));
      EXPECT_EQ(h.session->phase(), (DictationPhase{DictationPhase::Writing{attempt(1), std::nullopt}}));
    }
    h.emit(R"({"type":"transcriptFinal","text":"call the bank"})");
    h.plan(h.insert_at_caret("call the bank"));
    (void)h.advance_until([&](const SessionEvent&) { return !h.server->action_results().empty(); });
    if (late == Watchdog::Completion) {
      // The wait for the completion is the one timer left once the result
      // is sent, and the clock's one sleeper once its task sleeps.
      wait_until([&] { return h.session->census().timers == 1; });
      h.await_sleepers(1);
      (void)h.clock->advance_and_settle(timings.completion);
      h.clock->wait_for_sleeper_until(h.clock->now().saturating_add(timings.late_answer));
      // The text is in, and the bar still shows the writing frame until
      // the service completes: it says the words are still coming.
      (void)h.await(event_equals(SessionEvent::AnswerLate{attempt(1)}));
    }
    h.emit(R"({"type":"sessionCompleted","outcome":"applied","actionId":"22222222-2222-4222-8222-222222222222"})");
    h.await_phase(DictationPhase{DictationPhase::Completed{attempt(1), generated::SessionOutcome::Applied}});
    EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello call the bank");
    EXPECT_EQ(h.server->aborted(), 0u);
  }
}

// An acceptance late while the key is held and still awaited at its
// release: the writing frame says the words are still coming from its
// start, and the acceptance that comes then is taken as one in time.
TEST(SessionAttempt, AnAcceptanceStillLateAtTheReleaseIsSaidWithTheWriting) {
  const SessionTimings timings = quiet_audio();
  SessionHarness h(quiet_options());
  h.arm();
  h.hold();
  h.started();
  h.clock->wait_for_sleeper_until(h.clock->now().saturating_add(timings.acceptance));
  (void)h.clock->advance_and_settle(timings.acceptance);
  h.clock->wait_for_sleeper_until(h.clock->now().saturating_add(timings.late_answer));
  h.microphone->push(one_buffer());
  h.session->hold_ended();
  ASSERT_TRUE(h.microphone->await_closes(1));
  h.microphone->drained();
  (void)h.await_phase(phase_is<DictationPhase::Writing>());
  (void)h.await(event_equals(SessionEvent::AnswerLate{attempt(1)}));
  h.accept();
  h.emit(R"({"type":"transcriptFinal","text":"call the bank"})");
  h.plan(h.insert_at_caret("call the bank"));
  (void)h.advance_until([&](const SessionEvent&) { return !h.server->action_results().empty(); });
  h.emit(R"({"type":"sessionCompleted","outcome":"applied","actionId":"22222222-2222-4222-8222-222222222222"})");
  h.await_phase(DictationPhase{DictationPhase::Completed{attempt(1), generated::SessionOutcome::Applied}});
  EXPECT_EQ(protocol::text::utf8_from_utf16(h.field->units()), "Hello call the bank");
}

// Whatever ends a dictation before its final text, what was heard of it
// stays to be seen and copied: a service that fell silent on a channel still
// open is named as such (not as a lost connection), and a microphone
// unplugged mid-hold keeps the words heard before.
TEST(SessionAttempt, AFailureBeforeTheFinalTextKeepsWhatWasHeard) {
  namespace microphone = audio::microphone;
  for (const bool silent_service : {true, false}) {
    SCOPED_TRACE(silent_service ? "the service fell silent" : "the microphone was unplugged");
    SessionHarness::Options options;
    options.timings = waiting_for_the_result();
    SessionHarness h(options);
    DictationFailure expected{DictationFailure::Internal{}};
    if (silent_service) {
      heard_call_the_bank_and_released(h);
      expected = DictationFailure{
          DictationServiceRefusal{DictationServiceRefusal::Session{generated::SessionFailureCode::ProviderFailed}}};
      (void)h.advance_until(phase_equals(failed(1, expected)), async::Duration::from_millis(100));
    } else {
      heard_call_the_bank(h);
      const microphone::MicrophoneInputFailure unplugged{microphone::MicrophoneInputFailure::InputDisconnected{}};
      h.microphone->on_device_thread([&](audio::capture::CaptureSink& sink) {
        sink.failed(audio::capture::AudioCaptureFailure{audio::capture::AudioCaptureFailure::Input{unplugged}});
      });
      expected = DictationFailure{DictationMicrophoneFailure{DictationMicrophoneFailure::Input{unplugged}}};
      h.await_phase(failed(1, expected));
    }
    (void)h.await(event_is<SessionEvent::AttemptEnd>());
    EXPECT_EQ(h.session->last_heard(), "call the bank");
    EXPECT_TRUE(h.session->can_copy_recovery());
    (void)h.advance_until([&](const SessionEvent&) { return h.server->cancelled() == 1; });
  }
}

TEST(SessionAttempt, EveryLiveFailureEndsInOneTerminal) {
  struct Case {
    const char* name;
    TestLiveFailure failure;
    DictationFailure expected;
    std::uint8_t suppression;
  };
  auto session_failure = [](std::string json) {
    return TestLiveFailure{TestLiveFailure::Session{SessionHarness::failure(json)}};
  };
  const std::vector<Case> cases{
      {"disconnected", {TestLiveFailure::Disconnected{}}, offline(), 0},
      {"transport", {TestLiveFailure::TransportUnavailable{}}, offline(), 0},
      {"outcome unknown before any claim",
       {TestLiveFailure::OutcomeUnknown{
           generated::ActionId::make(protocol::runtime::NativeText::from_text("22222222-2222-4222-8222-222222222222"))
               .value()}},
       offline(),
       0},
      {"too long", session_failure(R"({"_tag":"DictationTooLong","maxDurationMs":300000})"),
       DictationFailure{DictationFailure::TooLong{}}, 0},
      {"incompatible", session_failure(R"({"_tag":"IncompatibleClient","reason":"agentVersionTooOld"})"),
       DictationFailure{DictationFailure::UpdateRequired{}}, 1},
      {"not permitted", session_failure(R"({"_tag":"AuthorizationFailed","reason":"notPermitted"})"),
       DictationFailure{DictationFailure::NotPermitted{}}, 0},
      {"fair use", session_failure(R"({"_tag":"AuthorizationFailed","reason":"fairUseLimit"})"),
       DictationFailure{DictationAccessLimit::fairUse}, 0},
      {"device revoked signs out", session_failure(R"({"_tag":"AuthorizationFailed","reason":"deviceRevoked"})"),
       DictationFailure{DictationServiceRefusal{
           DictationServiceRefusal::Session{generated::SessionFailureCode::AuthorizationFailed}}},
       1},
      {"deletion pending", session_failure(R"({"_tag":"AuthorizationFailed","reason":"accountDeletionPending"})"),
       DictationFailure{DictationServiceRefusal{
           DictationServiceRefusal::Session{generated::SessionFailureCode::AuthorizationFailed}}},
       3},
      {"cancelled by the server", session_failure(R"({"_tag":"SessionCancelled","reason":"serverShutdown"})"),
       offline(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionHarness h;
    h.arm();
    h.hold();
    h.started();
    h.emit(R"({"type":"sessionAccepted"})");
    h.fail(c.failure);
    h.await_phase(failed(1, c.expected));
    const auto end = h.await(event_is<SessionEvent::AttemptEnd>());
    const auto& record = std::get<SessionEvent::AttemptEnd>(end.value).end;
    EXPECT_EQ(record.suppression_level, c.suppression);
    EXPECT_EQ(record.session_id.has_value(), true) << "accepted: the session may be named";
    h.await_phase(idle(true));
    EXPECT_EQ(h.server->cancelled(), 0u) << "a failed session is never asked to cancel";
  }
}

TEST(SessionAttempt, AFailedOpeningEndsWithoutAStart) {
  struct Case {
    const char* name;
    TestLiveFailure failure;
    DictationFailure expected;
  };
  const std::vector<Case> cases{
      {"unreachable", {TestLiveFailure::TransportUnavailable{}}, offline()},
      {"cancelled", {TestLiveFailure::Cancelled{}}, offline()},
      {"refused session",
       {TestLiveFailure::Session{SessionHarness::failure(R"({"_tag":"SessionCancelled","reason":"serverShutdown"})")}},
       DictationFailure{DictationFailure::Internal{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionHarness h;
    h.server->set_open_failure(c.failure);
    h.arm();
    h.hold();
    h.await_phase(failed(1, c.expected));
    h.await_phase(idle(true));
    EXPECT_EQ(h.count<SessionEvent::SessionStarted>(), 0u);
  }
}

TEST(SessionAttempt, WhatAnEndedAttemptKeepsForTheUser) {
  {
    SCOPED_TRACE("cut off after a partial: the partial is kept, and is what was heard");
    SessionHarness h;
    h.arm();
    h.hold();
    h.started();
    h.emit(R"({"type":"transcriptPartial","text":"half a thought"})");
    (void)h.await_phase(phase_is<DictationPhase::Listening>());
    h.fail({TestLiveFailure::Disconnected{}});
    h.await_phase(failed(1, offline()));
    std::string copied;
    EXPECT_TRUE(h.session->copy_recovery([&](const std::string& text) {
      copied = text;
      return true;
    }));
    EXPECT_EQ(copied, "half a thought");
    EXPECT_EQ(h.session->last_heard(), "half a thought");
  }
  {
    SCOPED_TRACE("a final text of white space only is neither kept nor heard");
    SessionHarness h;
    h.arm();
    h.hold();
    h.started();
    h.emit(R"({"type":"transcriptFinal","text":" \n "})");
    h.session->hold_ended();
    (void)h.await_phase(phase_is<DictationPhase::Writing>());
    h.session->cancel();
    h.await_phase(cancelled(1, DictationCancel::User));
    EXPECT_FALSE(h.session->last_heard());
    EXPECT_FALSE(h.session->can_copy_recovery());
  }
  SCOPED_TRACE("dismissing an empty slot still tells the observer");
  SessionHarness h;
  h.arm();
  h.session->dismiss_recovery();
  (void)h.await([](const SessionEvent& event) {
    const auto* recovery = std::get_if<SessionEvent::Recovery>(&event.value);
    return recovery != nullptr && !recovery->can_copy;
  });
  EXPECT_FALSE(h.session->can_copy_recovery());
}

TEST(SessionConnect, AWriteContinuesInTheSameApplicationForTwoMinutes) {
  auto clock = std::make_shared<async::TestClock>();
  SessionShared shared(clock, nullptr);
  const target::ClearedTarget notes(desktop_target("com.example.Notes"));
  const target::ClearedTarget other(desktop_target("com.example.mail"));
  EXPECT_FALSE(connect::continues(shared, notes));
  shared.connect([&](ConnectView& view) { view.aimed.emplace("COM.EXAMPLE.NOTES", clock->now()); });
  clock->advance(async::Duration::from_seconds(120));
  EXPECT_TRUE(connect::continues(shared, notes));
  EXPECT_FALSE(connect::continues(shared, other));
  clock->advance(async::Duration::from_nanos(1));
  EXPECT_FALSE(connect::continues(shared, notes));
  shared.connect([&](ConnectView& view) { view.practice_field = true; });
  EXPECT_FALSE(connect::retarget_grant(shared, notes));
  shared.connect([&](ConnectView& view) { view.practice_field.reset(); });
  EXPECT_TRUE(connect::retarget_grant(shared, notes));
}

}  // namespace
}  // namespace velunor::session::testing
