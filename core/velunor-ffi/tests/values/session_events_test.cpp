// The core's fan-out of session events to the shell's observer, its
// dictation handle and the latency and attempt-end objects an event carries,
// over the real session and the scripted dictation server.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include "velunor/async/spawned.hpp"
#include "sample_buffers.hpp"
#include "session_harness.hpp"
#include "template_session_support.hpp"
#include "velunor/ffi/dictation/attempt_end.hpp"
#include "velunor/ffi/dictation/latency.hpp"
#include "velunor/ffi/events/session_events.hpp"
#include "velunor/ffi/generated/core_events_converters.hpp"
#include "velunor/ffi/generated/dictation_handle_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/handles/dictation.hpp"
#include "velunor/ffi/screens/bar/bar_slot.hpp"
#include "velunor/features/testing/content_ports.hpp"

namespace velunor::ffi::events::session_events_test {
namespace {

namespace st = session::testing;
namespace pg = protocol::generated;
using generated::CoreEvent;
using session::DictationPhase;
using session::LatencyMark;
using session::SwitchOutcome;
using session::ports::SessionEvent;
using testing::Bytes;
using testing::outcome;
using testing::shell_buffer;

// The shell's observer as the core holds it: records each event, and fails
// every call while told to.
class RecordingCoreObserver final : public generated::CoreObserver {
 public:
  std::expected<void, generated::PortFailure> on_event(const CoreEvent& event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    if (failing_) return std::unexpected(generated::PortFailure{generated::PortFailure::Unexpected{"shell gone"}});
    return {};
  }
  std::vector<CoreEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void fail(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CoreEvent> events_;
  bool failing_ = false;
};

// Whether two core events carry the same thing; the objects are compared by
// what they hold, since each event makes new ones.
bool same(const CoreEvent& left, const CoreEvent& right) {
  if (left.value.index() != right.value.index()) return false;
  if (const auto* l = std::get_if<CoreEvent::latency>(&left.value)) {
    const auto& r = std::get<CoreEvent::latency>(right.value);
    return l->attempt == r.attempt && l->marks->timeline() == r.marks->timeline();
  }
  if (const auto* l = std::get_if<CoreEvent::attemptEnded>(&left.value)) {
    return l->end->end() == std::get<CoreEvent::attemptEnded>(right.value).end->end();
  }
  return left == right;
}

// The fan-out first, then the session test's record: once the test saw an
// event, the shell's observer has it.
class FanOutFirst final : public session::ports::SessionObserver {
 public:
  FanOutFirst(std::shared_ptr<SessionEvents> events, std::shared_ptr<session::ports::SessionObserver> record)
      : events_(std::move(events)), record_(std::move(record)) {}
  std::string debug() const override { return "FanOutFirst"; }
  void notify(SessionEvent event) override {
    events_->notify(event);
    record_->notify(std::move(event));
  }

 private:
  std::shared_ptr<SessionEvents> events_;
  std::shared_ptr<session::ports::SessionObserver> record_;
};

// The shell's pasteboard: what it was asked to copy, and whether it takes it.
class Pasteboard final : public ports::TextCopying {
 public:
  std::string debug() const override { return "Pasteboard"; }
  bool copy(const std::string& text) override {
    std::lock_guard lock(mutex_);
    copied_.push_back(text);
    return takes_;
  }
  std::vector<std::string> copied() const {
    std::lock_guard lock(mutex_);
    return copied_;
  }
  void refuse() {
    std::lock_guard lock(mutex_);
    takes_ = false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> copied_;
  bool takes_ = true;
};

class CoreEvents : public ::testing::Test {
 protected:
  st::SessionHarness::Options options() {
    st::SessionHarness::Options made;
    made.observer = [this](std::shared_ptr<session::ports::SessionObserver> record) {
      return std::make_shared<FanOutFirst>(events_, std::move(record));
    };
    made.policy = policy_;
    return made;
  }

  handles::CoreDictation dictation() {
    return handles::CoreDictation(*h_.session, session::SessionPractice::make(*h_.session), pasteboard_);
  }

  // A dictation that fails after its final text, leaving it for recovery.
  void leave_recovery() {
    h_.arm();
    h_.hold();
    h_.started();
    h_.emit(R"({"type":"transcriptFinal","text":"keep me"})");
    (void)h_.await([](const SessionEvent& event) {
      const auto* progress = std::get_if<SessionEvent::Progress>(&event.value);
      return progress != nullptr && progress->progress.stage == pg::ReliabilityStage::transformation;
    });
    h_.fail({st::TestLiveFailure::Disconnected{}});
    h_.await_phase(st::failed(1, st::offline()));
    h_.await_phase(st::idle(true));
  }

  std::shared_ptr<RecordingCoreObserver> shell_ = std::make_shared<RecordingCoreObserver>();
  std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics_ =
      std::make_shared<client::diagnostics::RecentDiagnostics>();
  std::shared_ptr<SessionEvents> events_ = std::make_shared<SessionEvents>(shell_, ScreenTaps{diagnostics_});
  std::shared_ptr<Pasteboard> pasteboard_ = std::make_shared<Pasteboard>();
  // An open policy denying nothing, published before the session starts.
  std::shared_ptr<client::policy::ApplicationPolicyAccess> policy_ = [] {
    auto access = st::policy_access();
    st::publish(*access, {});
    return access;
  }();
  st::SessionHarness h_{options()};
};

TEST_F(CoreEvents, AWholeDictationReachesTheShellAsTheSessionPublishedItInOrder) {
  h_.arm();
  h_.hold();
  h_.started();
  h_.emit(R"({"type":"sessionAccepted"})");
  h_.emit(R"({"type":"transcriptPartial","text":"hello"})");
  h_.emit(R"({"type":"transcriptFinal","text":"hello world"})");
  h_.session->hold_ended();
  (void)h_.await_phase(st::phase_is<DictationPhase::Writing>());
  h_.plan(h_.insert_at_caret("hello world"));
  (void)h_.advance_until([&](const SessionEvent&) { return !h_.server->action_results().empty(); });
  h_.emit(R"({"type":"sessionCompleted","outcome":"applied","actionId":"22222222-2222-4222-8222-222222222222"})");
  h_.await_dictation_over();
  EXPECT_EQ(protocol::text::utf8_from_utf16(h_.field->units()), "Hello hello world");

  std::vector<CoreEvent> expected;
  std::size_t levels = 0;
  for (auto event : h_.observer->events()) {
    if (std::holds_alternative<SessionEvent::Level>(event.value)) ++levels;
    if (auto core_event = core_event_of(std::move(event))) expected.push_back(std::move(*core_event));
  }
  const auto told = shell_->events();
  ASSERT_EQ(told.size(), expected.size()) << levels << " levels stay in the core";
  for (std::size_t i = 0; i < told.size(); ++i) EXPECT_TRUE(same(told[i], expected[i])) << "event " << i;
  const auto kept = diagnostics_->snapshot();
  EXPECT_EQ(kept.sessions, std::vector<pg::SessionId>{st::TestDictationServer::session_id()});
  EXPECT_TRUE(kept.timings.has_value()) << "the attempt's timings are kept for a problem report";
}

TEST_F(CoreEvents, EachSessionEventBecomesItsCoreEventAndALevelNone) {
  const auto one = st::attempt(1);
  const std::vector<std::pair<SessionEvent, std::optional<CoreEvent>>> cases{
      {{SessionEvent::Phase{st::idle(true)}}, CoreEvent{CoreEvent::phase{st::idle(true)}}},
      {{SessionEvent::Recovery{true}}, CoreEvent{CoreEvent::recovery{true}}},
      {{SessionEvent::LastHeard{true}}, CoreEvent{CoreEvent::lastHeard{true}}},
      {{SessionEvent::Template{true}}, CoreEvent{CoreEvent::template_{true}}},
      {{SessionEvent::TemplateLearning{true}}, CoreEvent{CoreEvent::templateLearning{true}}},
      {{SessionEvent::Busy{true}}, CoreEvent{CoreEvent::busy{true}}},
      {{SessionEvent::ReauthenticationRequired{}}, CoreEvent{CoreEvent::reauthenticationRequired{}}},
      {{SessionEvent::EnrollmentRequired{}}, CoreEvent{CoreEvent::enrollmentRequired{}}},
      {{SessionEvent::AccountDeletionPending{}}, CoreEvent{CoreEvent::accountDeletionPending{}}},
      {{SessionEvent::Level{0.5f}}, std::nullopt},
      {{SessionEvent::Started{one, {}}}, CoreEvent{CoreEvent::started{one, {}}}},
      {{SessionEvent::HoldConfirmed{one}}, CoreEvent{CoreEvent::holdConfirmed{one}}},
      {{SessionEvent::Summary{one, {}}}, CoreEvent{CoreEvent::summary{one, {}}}},
      {{SessionEvent::SessionStarted{st::TestDictationServer::session_id()}},
       CoreEvent{CoreEvent::sessionStarted{st::TestDictationServer::session_id()}}},
  };
  for (const auto& [event, core_event] : cases) {
    const auto before = shell_->events().size();
    events_->notify(event);
    const auto told = shell_->events();
    if (!core_event) {
      EXPECT_EQ(told.size(), before) << "a level never leaves the core";
      continue;
    }
    ASSERT_EQ(told.size(), before + 1);
    EXPECT_EQ(told.back(), *core_event);
  }
  EXPECT_EQ(diagnostics_->snapshot().sessions.size(), 1u);

  // The objects an event hands over hold what the session published.
  session::DictationLatency marks;
  marks.mark(LatencyMark::keyDown, async::Duration::from_millis(5));
  events_->notify({SessionEvent::Latency{one, marks}});
  auto end = session::reliability::DictationAttemptEnd{};
  end.attempt = one;
  end.practice = true;
  events_->notify({SessionEvent::AttemptEnd{end}});
  const auto told = shell_->events();
  ASSERT_GE(told.size(), 2u);
  const auto* latency = std::get_if<CoreEvent::latency>(&told[told.size() - 2].value);
  ASSERT_NE(latency, nullptr);
  EXPECT_EQ(latency->attempt, one);
  EXPECT_EQ(latency->marks->at(LatencyMark::keyDown), async::Duration::from_millis(5));
  const auto* ended = std::get_if<CoreEvent::attemptEnded>(&told.back().value);
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(ended->end->attempt(), one);
  EXPECT_TRUE(ended->end->practice());
  EXPECT_EQ(ended->end->session_id(), std::nullopt);
}

TEST_F(CoreEvents, FailedPhasesReachTheShellAndOnlyALiveSessionsRefusalIsRecorded) {
  using session::DictationFailure;
  using session::DictationServiceRefusal;
  const auto refused = [](DictationServiceRefusal refusal) {
    return SessionEvent{SessionEvent::Phase{st::failed(1, DictationFailure{std::move(refusal)})}};
  };
  struct Case {
    const char* name;
    SessionEvent event;
    std::vector<pg::SessionFailureCode> recorded;
  };
  const std::vector<Case> cases{
      {"update required",
       {SessionEvent::Phase{st::failed(1, DictationFailure{DictationFailure::UpdateRequired{}})}},
       {}},
      {"session refusal",
       refused({DictationServiceRefusal::Session{pg::SessionFailureCode::SessionLimitExceeded}}),
       {pg::SessionFailureCode::SessionLimitExceeded}},
      {"upgrade refusal", refused({DictationServiceRefusal::Upgrade{426}}), {}},
      {"api refusal", refused({DictationServiceRefusal::Api{protocol::errors::ApiErrorCode::Forbidden}}), {}},
      {"offline", {SessionEvent::Phase{st::failed(1, st::offline())}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    diagnostics_->clear();
    const auto before = shell_->events().size();
    events_->notify(c.event);
    const auto told = shell_->events();
    ASSERT_EQ(told.size(), before + 1) << "the shell hears every failure";
    EXPECT_TRUE(std::holds_alternative<CoreEvent::phase>(told.back().value));
    EXPECT_EQ(diagnostics_->snapshot().failures, c.recorded);
  }
}

TEST_F(CoreEvents, RecentSessionsAreTheLastTwentyAndTimingsAreKeptOnlyWhenValid) {
  std::vector<pg::SessionId> ids;
  for (int i = 1; i <= 22; ++i) {
    std::string text = "0b6f6f0a-1c55-4e0b-9a43-000000000000";
    const auto number = std::to_string(i);
    text.replace(text.size() - number.size(), number.size(), number);
    ids.push_back(pg::SessionId::make(protocol::runtime::NativeText::from_text(text)).value());
    events_->notify({SessionEvent::SessionStarted{ids.back()}});
  }
  EXPECT_EQ(diagnostics_->snapshot().sessions, std::vector<pg::SessionId>(ids.begin() + 2, ids.end()));

  session::DictationLatency valid;
  valid.mark(LatencyMark::keyDown, async::Duration::from_millis(100));
  valid.mark(LatencyMark::firstBuffer, async::Duration::from_millis(250));
  valid.mark(LatencyMark::terminal, async::Duration::from_millis(900));
  events_->notify({SessionEvent::Latency{st::attempt(1), valid}});
  auto kept = diagnostics_->snapshot();
  ASSERT_TRUE(kept.timings.has_value());
  EXPECT_EQ(kept.timings->hotkey_to_first_audio_ms(), 150);
  EXPECT_FALSE(kept.timings_rejected);

  // Milliseconds beyond the safe integers a report may carry do not validate.
  session::DictationLatency invalid;
  invalid.mark(LatencyMark::keyDown, async::Duration::from_millis(0));
  invalid.mark(LatencyMark::terminal, async::Duration::from_seconds(10'000'000'000'000));
  events_->notify({SessionEvent::Latency{st::attempt(2), invalid}});
  kept = diagnostics_->snapshot();
  EXPECT_FALSE(kept.timings.has_value());
  EXPECT_TRUE(kept.timings_rejected);
  EXPECT_EQ(shell_->events().size(), 22u + 2u) << "both latencies still reach the shell";
}

TEST_F(CoreEvents, AShellObserverThatFailsLosesOnlyThatEvent) {
  shell_->fail(true);
  events_->notify({SessionEvent::Busy{true}});
  shell_->fail(false);
  events_->notify({SessionEvent::Busy{false}});
  const auto told = shell_->events();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], (CoreEvent{CoreEvent::busy{false}}));
}

TEST(SessionEventsDebug, ShowsOnlyWhetherReliabilityIsThere) {
  const SessionEvents events(nullptr, ScreenTaps{});
  EXPECT_EQ(events.debug(), "SessionEvents { reliability: false, .. }");
}

// ---- The screens' taps ----

// The shell's level meter behind the bar's gate.
class LevelRecord final : public features::bar::host::LevelObserver {
 public:
  std::string debug_form() const override { return "LevelRecord"; }
  void level(float value) override {
    std::lock_guard lock(mutex_);
    levels_.push_back(value);
  }
  std::vector<float> levels() const {
    std::lock_guard lock(mutex_);
    return levels_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<float> levels_;
};

// A bar and a phone keyboard as the session's slot sees them: their links
// over bare channels, so that a test reads exactly what was queued.
struct ScreenTapsTest : ::testing::Test {
  ScreenTapsTest() { gate->set_open(true); }

  void attach_bar() {
    slot->install(screens::SessionScreenLink{
        screens::SessionScreenLink::Bar{features::bar::host::BarLink(bar_queue.first, gate)}});
  }
  void attach_keyboard() {
    slot->install(screens::SessionScreenLink{
        screens::SessionScreenLink::Keyboard{features::keyboard::host::KeyboardLink(keyboard_queue.first)}});
  }
  // What the bar's queue holds, in order; it is empty afterwards.
  std::vector<features::bar::BarInput> queued() {
    std::vector<features::bar::BarInput> inputs;
    while (auto taken = bar_queue.second.try_receive()) {
      inputs.push_back(std::get<features::bar::BarInput>(taken->value));
    }
    return inputs;
  }
  std::size_t keyboard_queued() {
    std::size_t count = 0;
    while (keyboard_queue.second.try_receive()) ++count;
    return count;
  }

  std::shared_ptr<LevelRecord> meter = std::make_shared<LevelRecord>();
  std::shared_ptr<features::bar::host::LevelGate> gate = std::make_shared<features::bar::host::LevelGate>(meter);
  std::pair<async::mpsc::UnboundedSender<features::bar::host::Pumped>,
            async::mpsc::Receiver<features::bar::host::Pumped>>
      bar_queue = async::mpsc::unbounded_channel<features::bar::host::Pumped>();
  std::pair<async::mpsc::UnboundedSender<features::keyboard::host::Pumped>,
            async::mpsc::Receiver<features::keyboard::host::Pumped>>
      keyboard_queue = async::mpsc::unbounded_channel<features::keyboard::host::Pumped>();
  std::shared_ptr<screens::BarSlot> slot = std::make_shared<screens::BarSlot>();
  std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics =
      std::make_shared<client::diagnostics::RecentDiagnostics>();
  std::shared_ptr<RecordingCoreObserver> shell = std::make_shared<RecordingCoreObserver>();
};

TEST_F(ScreenTapsTest, ABarHearsWhatItShowsAndOnlyAnAttemptEndCountsAsTaken) {
  using features::bar::BarInput;
  const auto one = st::attempt(1);
  auto end = session::reliability::DictationAttemptEnd{};
  end.attempt = one;
  session::DictationLatency marks;
  marks.mark(LatencyMark::keyDown, async::Duration::from_millis(5));
  struct Case {
    const char* name;
    SessionEvent event;
    std::optional<BarInput> shown;
  };
  const std::vector<Case> cases{
      {"phase", {SessionEvent::Phase{st::idle(true)}}, BarInput{BarInput::Phase{st::idle(true)}}},
      {"recovery", {SessionEvent::Recovery{true}}, BarInput{BarInput::Recovery{true}}},
      {"template", {SessionEvent::Template{true}}, BarInput{BarInput::TemplateChanged{}}},
      {"template learning", {SessionEvent::TemplateLearning{false}}, BarInput{BarInput::TemplateChanged{}}},
      {"started", {SessionEvent::Started{one, {}}}, BarInput{BarInput::Started{one, {}}}},
      {"hold confirmed", {SessionEvent::HoldConfirmed{one}}, BarInput{BarInput::HoldConfirmed{one}}},
      {"summary", {SessionEvent::Summary{one, {}}}, BarInput{BarInput::Summary{one, {}}}},
      {"attempt end", {SessionEvent::AttemptEnd{end}}, BarInput{BarInput::Ended{end}}},
      {"last heard", {SessionEvent::LastHeard{true}}, std::nullopt},
      {"busy", {SessionEvent::Busy{true}}, std::nullopt},
      {"re-authentication", {SessionEvent::ReauthenticationRequired{}}, std::nullopt},
      {"latency", {SessionEvent::Latency{one, marks}}, std::nullopt},
      {"session started", {SessionEvent::SessionStarted{st::TestDictationServer::session_id()}}, std::nullopt},
      {"progress", {SessionEvent::Progress{{one, pg::ReliabilityStage::capture, std::nullopt, false}}}, std::nullopt},
  };
  const ScreenTaps taps{diagnostics, slot, std::nullopt};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(taps.tell_bar(c.event)) << "no screen is attached yet";
  }
  EXPECT_TRUE(queued().empty());
  attach_bar();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool ended = std::holds_alternative<SessionEvent::AttemptEnd>(c.event.value);
    EXPECT_EQ(taps.tell_bar(c.event), ended);
    const auto inputs = queued();
    if (!c.shown) {
      EXPECT_TRUE(inputs.empty());
      continue;
    }
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_TRUE(inputs.front() == *c.shown);
  }
  EXPECT_TRUE(meter->levels().empty()) << "no level was told";
}

TEST_F(ScreenTapsTest, ALevelGoesStraightToTheBarsGateAndNowhereElse) {
  SessionEvents events(shell, ScreenTaps{diagnostics, slot, std::nullopt});
  const auto before = diagnostics->snapshot();
  events.notify({SessionEvent::Level{0.25f}});
  EXPECT_TRUE(meter->levels().empty()) << "no bar, no meter";
  attach_bar();
  events.notify({SessionEvent::Level{0.5f}});
  EXPECT_EQ(meter->levels(), std::vector<float>{0.5f});
  EXPECT_TRUE(queued().empty()) << "a level bypasses the bar's queue";
  EXPECT_TRUE(shell->events().empty()) << "a level never leaves the core";
  EXPECT_EQ(diagnostics->snapshot().sessions, before.sessions);
  EXPECT_EQ(diagnostics->snapshot().failures, before.failures);

  // A phone keyboard in the bar's place draws no meter, yet hears the rest.
  attach_keyboard();
  events.notify({SessionEvent::Level{0.75f}});
  EXPECT_EQ(keyboard_queued(), 0u);
  EXPECT_EQ(meter->levels(), std::vector<float>{0.5f});
  events.notify({SessionEvent::Phase{st::idle(true)}});
  EXPECT_EQ(keyboard_queued(), 1u);
}

TEST_F(ScreenTapsTest, AScreenThatHasGoneLosesWhatIsSentAndTheShellStillHearsIt) {
  attach_bar();
  // The bar's pump has ended: its queue's receiver is gone.
  bar_queue.second = async::mpsc::unbounded_channel<features::bar::host::Pumped>().second;
  SessionEvents events(shell, ScreenTaps{diagnostics, slot, std::nullopt});
  auto end = session::reliability::DictationAttemptEnd{};
  end.attempt = st::attempt(1);
  events.notify({SessionEvent::Phase{st::idle(true)}});
  events.notify({SessionEvent::Level{0.5f}});
  events.notify({SessionEvent::AttemptEnd{end}});
  const auto told = shell->events();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<CoreEvent::phase>(told[0].value));
  EXPECT_TRUE(std::holds_alternative<CoreEvent::attemptEnded>(told[1].value));
}

TEST_F(ScreenTapsTest, AnUpdateRequiredFailureMarksTheBannerAndNoOtherFailureDoes) {
  using session::DictationFailure;
  auto runtime = async::CoreRuntime::with_workers(1, "taps-test").value();
  const features::context::AppContext context(pg::Platform::macos, features::links::Links{});
  const auto banner = features::testing::NoticeRecorder::spawn(runtime->handle(), context);
  SessionEvents events(shell, ScreenTaps{diagnostics, slot, banner->link()});
  events.notify({SessionEvent::Phase{st::failed(1, st::offline())}});
  events.notify({SessionEvent::Phase{
      st::failed(1, DictationFailure{session::DictationServiceRefusal{
                        session::DictationServiceRefusal::Session{pg::SessionFailureCode::SessionLimitExceeded}}})}});
  events.notify({SessionEvent::Phase{st::failed(2, DictationFailure{DictationFailure::UpdateRequired{}})}});
  const auto notices = banner->wait_for(1);
  ASSERT_EQ(notices.size(), 1u) << "only the update-required failure reaches the banner";
  EXPECT_TRUE(std::holds_alternative<features::service::ServiceInput::UpdateRequired>(notices.front().value));
  EXPECT_EQ(shell->events().size(), 3u) << "the shell hears every failed phase";
  EXPECT_EQ(diagnostics->snapshot().failures,
            std::vector<pg::SessionFailureCode>{pg::SessionFailureCode::SessionLimitExceeded});
  runtime->shutdown();
}

// ---- The dictation handle ----

// Holds the session's loop inside its observer at the first busy event, so
// that the loop is busy while the test reads.
class HeldAtBusy final : public session::ports::SessionObserver {
 public:
  explicit HeldAtBusy(std::shared_ptr<session::ports::SessionObserver> record) : record_(std::move(record)) {}
  std::string debug() const override { return "HeldAtBusy"; }
  void notify(SessionEvent event) override {
    const bool hold = event.value == SessionEvent::Value{SessionEvent::Busy{true}} && !held_.exchange(true);
    record_->notify(std::move(event));
    if (hold) {
      reached_.count_down();
      release_.wait();
    }
  }
  std::latch reached_{1};
  std::latch release_{1};

 private:
  std::shared_ptr<session::ports::SessionObserver> record_;
  std::atomic<bool> held_{false};
};

TEST(CoreDictationReads, NeverWaitForABusyLoop) {
  // Not owned here: the harness waits for the session to let go of it.
  HeldAtBusy* held = nullptr;
  st::SessionHarness::Options options;
  options.observer = [&](std::shared_ptr<session::ports::SessionObserver> record) {
    auto made = std::make_shared<HeldAtBusy>(std::move(record));
    held = made.get();
    return made;
  };
  st::SessionHarness h(options);
  h.arm();
  h.session->hold_began(session::HoldIntent::dictate, 1);
  held->reached_.wait();
  const handles::CoreDictation dictation(*h.session, session::SessionPractice::make(*h.session),
                                         std::make_shared<Pasteboard>());
  (void)dictation.phase();
  (void)dictation.census();
  (void)dictation.template_();
  EXPECT_EQ(dictation.last_heard(), std::nullopt);
  (void)dictation.is_busy();
  (void)dictation.claims_escape_now();
  EXPECT_FALSE(dictation.can_copy_recovery());
  EXPECT_FALSE(dictation.copy_last_heard());
  held->release_.count_down();
  h.session->cancel();
  (void)h.await_phase(st::phase_is<DictationPhase::Cancelled>());
}

template <typename T>
T completed(AsyncWork<T> work) {
  return async::awaited_on(work.runtime.executor(), std::move(work.work));
}

TEST_F(CoreEvents, TheHandleCopiesHeldTextsThroughTheShellsPasteboard) {
  leave_recovery();
  auto handle = dictation();
  ASSERT_TRUE(handle.can_copy_recovery());
  EXPECT_EQ(handle.last_heard(), "keep me");
  EXPECT_TRUE(handle.copy_last_heard());
  EXPECT_FALSE(handle.copy_template_alternative()) << "no template was applied";
  EXPECT_TRUE(handle.copy_recovery());
  EXPECT_FALSE(handle.can_copy_recovery()) << "a copied recovery text is dropped";
  EXPECT_EQ(pasteboard_->copied(), (std::vector<std::string>{"keep me", "keep me"}));
}

TEST_F(CoreEvents, TextsTheApplicationPolicyWithholdsAreNotCopied) {
  leave_recovery();
  // The policy now denies pasting into the application written to.
  st::publish(*policy_, {{"com.example.notes", R"(["clipboardPaste"])"}});
  (void)h_.await(st::event_is<SessionEvent::Template>());
  auto handle = dictation();
  EXPECT_FALSE(handle.can_copy_recovery());
  EXPECT_FALSE(handle.copy_recovery());
  EXPECT_EQ(handle.last_heard(), std::nullopt);
  EXPECT_FALSE(handle.copy_last_heard());
  EXPECT_TRUE(pasteboard_->copied().empty()) << "nothing reached the pasteboard";
}

TEST_F(CoreEvents, SwitchesWithNothingToSwitchAreUnavailable) {
  auto handle = dictation();
  EXPECT_EQ(completed(handle.switch_template()), SwitchOutcome::unavailable);
  EXPECT_EQ(completed(handle.use_heard_instead()), SwitchOutcome::unavailable);
}

TEST(CoreDictationSwitches, AnOfferedCopyOfTheHeardTextIsOnlyOfferedWhenThePasteboardTookIt) {
  for (const bool takes : {true, false}) {
    SCOPED_TRACE(takes ? "the pasteboard takes it" : "the pasteboard refuses it");
    auto pasteboard = std::make_shared<Pasteboard>();
    if (!takes) pasteboard->refuse();
    st::SessionHarness h;
    h.arm();
    st::dictate_with_template(h, 1);
    const handles::CoreDictation dictation(*h.session, session::SessionPractice::make(*h.session), pasteboard);
    EXPECT_EQ(completed(dictation.use_heard_instead()), SwitchOutcome::switched);
    // The field changed since: the heard text can only be offered as a copy.
    h.field->set_text(st::units("Hello there"), {11, 11});
    EXPECT_EQ(completed(dictation.use_heard_instead()),
              takes ? SwitchOutcome::copyOffered : SwitchOutcome::unavailable);
    EXPECT_EQ(pasteboard->copied(), std::vector<std::string>{"hello world"}) << "the copy was asked for once";
  }
}

TEST(CoreDictationAfterTheLoop, CommandsAreDroppedAndSwitchesAnswerAtOnce) {
  auto pasteboard = std::make_shared<Pasteboard>();
  st::SessionHarness h;
  h.arm();
  const handles::CoreDictation dictation(*h.session, session::SessionPractice::make(*h.session), pasteboard);
  completed(AsyncWork<void>{st::session_runtime(), h.session->shutdown_and_wait()});
  const auto phase = dictation.phase();
  dictation.cancel();
  dictation.dismiss_recovery();
  dictation.mark_mutation();
  dictation.microphone_choice_changed();
  dictation.application_policy_changed();
  dictation.answer_learning(true);
  EXPECT_EQ(dictation.phase(), phase) << "reads answer the last published state";
  EXPECT_EQ(completed(dictation.switch_template()), SwitchOutcome::unavailable);
  EXPECT_EQ(completed(dictation.use_heard_instead()), SwitchOutcome::unavailable);
  EXPECT_TRUE(pasteboard->copied().empty());
}

// ---- Through the exports ----

TEST_F(CoreEvents, AnAnswerToLearningThatIsNoBooleanIsRefused) {
  // The call takes over the handle it is given.
  const auto handle =
      Converter<std::shared_ptr<handles::CoreDictation>>::lower(std::make_shared<handles::CoreDictation>(dictation()));
  CoreCallStatus status{};
  velunor_ffi_fn_method_coredictation_answer_learning(handle, 2, &status);
  EXPECT_EQ(outcome(status), "2 Failed to convert arg 'stop':\nunexpected byte for Boolean");
}

TEST(DictationLatencyObject, AnswersOnlyWhatTheTimelineRecorded) {
  session::DictationLatency marks;
  marks.mark(LatencyMark::keyDown, async::Duration::from_millis(100));
  marks.mark(LatencyMark::firstBuffer, async::Duration::from_millis(180));
  marks.mark(LatencyMark::keyUp, async::Duration::from_millis(1100));
  marks.mark(LatencyMark::final, async::Duration::from_millis(1300));
  marks.mark(LatencyMark::actionReceived, async::Duration::from_millis(1340));
  marks.mark(LatencyMark::terminal, async::Duration::from_millis(1500));
  const dictation::DictationLatency latency(marks);
  EXPECT_EQ(latency.between(LatencyMark::keyUp, LatencyMark::keyDown), std::nullopt) << "end before start";
  EXPECT_EQ(latency.between(LatencyMark::final, LatencyMark::final), async::Duration{});
  EXPECT_EQ(latency.at(LatencyMark::previewEnded), std::nullopt) << "no preview ran";
  const auto timings = latency.manifest_timings();
  ASSERT_TRUE(timings.has_value());
  EXPECT_EQ(timings->hotkey_to_first_audio_ms(), 80);
  EXPECT_EQ(timings->first_audio_to_partial_ms(), std::nullopt) << "the attempt had no partial result";
  EXPECT_EQ(timings->final_to_action_ms(), 40);
  EXPECT_EQ(timings->session_duration_ms(), 1400);
}

TEST(DictationLatencyObject, AMarkOutsideTheListIsRefusedNamingItsArgument) {
  const auto handle = Converter<std::shared_ptr<dictation::DictationLatency>>::lower(
      std::make_shared<dictation::DictationLatency>(session::DictationLatency{}));
  const struct {
    const char* argument;
    std::function<void(std::uint64_t, CoreCallStatus*)> call;
  } cases[] = {
      {"mark",
       [](std::uint64_t h, CoreCallStatus* s) {
         (void)velunor_ffi_fn_method_dictationlatency_at(h, shell_buffer(testing::tag(17)), s);
       }},
      {"start",
       [](std::uint64_t h, CoreCallStatus* s) {
         (void)velunor_ffi_fn_method_dictationlatency_between(h, shell_buffer(testing::tag(0)),
                                                              shell_buffer(testing::tag(1)), s);
       }},
      {"end",
       [](std::uint64_t h, CoreCallStatus* s) {
         (void)velunor_ffi_fn_method_dictationlatency_between(h, shell_buffer(testing::tag(1)),
                                                              shell_buffer(testing::tag(17)), s);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // Each call takes over the handle it is given.
    CoreCallStatus cloned{};
    const auto clone = velunor_ffi_fn_clone_dictationlatency(handle, &cloned);
    CoreCallStatus status{};
    c.call(clone, &status);
    EXPECT_EQ(status.code, 2);
    EXPECT_NE(outcome(status).find(std::string("'") + c.argument + "'"), std::string::npos) << outcome(status);
  }
  CoreCallStatus freed{};
  velunor_ffi_fn_free_dictationlatency(handle, &freed);
}

}  // namespace
}  // namespace velunor::ffi::events::session_events_test
