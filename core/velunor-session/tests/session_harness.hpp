#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/gate.hpp"
#include "support/lasting_runtime.hpp"
#include "velunor/async/changes.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/audio/capture/controller.hpp"
#include "velunor/audio/microphone/inputs.hpp"
#include "velunor/audio/testing/fake_microphone.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/protocol/views/application.hpp"
#include "velunor/protocol/views/application_policy.hpp"
#include "velunor/protocol/views/action.hpp"
#include "velunor/session/session/handle.hpp"
#include "velunor/session/testing/fake_inputs.hpp"
#include "velunor/session/testing/in_memory_executor.hpp"
#include "velunor/session/testing/in_memory_field.hpp"
#include "velunor/session/testing/recording_observer.hpp"
#include "velunor/session/testing/test_dictation_server.hpp"

// One dictation session over the in-memory field, the scripted server, the
// fake microphone and the test clock, driven through its handle.
namespace velunor::session::testing {

class FakeDisruptions final : public ports::SystemDisruptions {
 public:
  std::string debug() const override { return "FakeDisruptions"; }
  void start(std::shared_ptr<ports::DisruptionListener> listener) override {
    const std::lock_guard lock(mutex_);
    ++starts_;
    listener_ = std::move(listener);
  }
  void stop() override {
    const std::lock_guard lock(mutex_);
    ++stops_;
    listener_.reset();
  }
  void disrupt(ports::SystemDisruption disruption) {
    std::shared_ptr<ports::DisruptionListener> listener;
    {
      const std::lock_guard lock(mutex_);
      listener = listener_;
    }
    ASSERT_TRUE(listener);
    listener->disrupted(disruption);
  }
  int starts() const {
    const std::lock_guard lock(mutex_);
    return starts_;
  }
  int stops() const {
    const std::lock_guard lock(mutex_);
    return stops_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<ports::DisruptionListener> listener_;
  int starts_ = 0;
  int stops_ = 0;
};

// Keeps the uplink of the latest attempt; a test's waits are told once it
// has taken its capture's start and once it has ended.
class KeptUplink final : public ports::UplinkWatch {
 public:
  std::string debug() const override { return "KeptUplink"; }
  void made(std::shared_ptr<audio::uplink::AudioUplink> uplink) override {
    uplink->listen_changes([] { async::test_changes().notify(); });
    const std::lock_guard lock(mutex_);
    uplink_ = std::move(uplink);
  }
  std::shared_ptr<audio::uplink::AudioUplink> uplink() const {
    const std::lock_guard lock(mutex_);
    return uplink_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<audio::uplink::AudioUplink> uplink_;
};

// A phase of the given case, for waiting on.
template <typename Case>
std::function<bool(const ports::SessionEvent&)> phase_is() {
  return [](const ports::SessionEvent& event) {
    const auto* phase = std::get_if<ports::SessionEvent::Phase>(&event.value);
    return phase != nullptr && std::holds_alternative<Case>(phase->phase.value);
  };
}

inline std::function<bool(const ports::SessionEvent&)> phase_equals(DictationPhase wanted) {
  return [wanted = std::move(wanted)](const ports::SessionEvent& event) {
    const auto* phase = std::get_if<ports::SessionEvent::Phase>(&event.value);
    return phase != nullptr && phase->phase == wanted;
  };
}

inline std::function<bool(const ports::SessionEvent&)> event_equals(ports::SessionEvent::Value wanted) {
  return [wanted = std::move(wanted)](const ports::SessionEvent& event) { return event.value == wanted; };
}

template <typename Case>
std::function<bool(const ports::SessionEvent&)> event_is() {
  return [](const ports::SessionEvent& event) { return std::holds_alternative<Case>(event.value); };
}

inline DictationAttemptId attempt(std::uint64_t value) { return DictationAttemptId{value}; }

inline DictationPhase idle(bool armed) { return DictationPhase{DictationPhase::Idle{armed}}; }
inline DictationPhase failed(std::uint64_t id, DictationFailure failure) {
  return DictationPhase{DictationPhase::Failed{attempt(id), std::move(failure)}};
}
inline DictationPhase cancelled(std::uint64_t id, DictationCancel cancel) {
  return DictationPhase{DictationPhase::Cancelled{attempt(id), cancel}};
}
inline DictationFailure offline() { return DictationFailure{DictationFailure::Offline{}}; }

// Stored preferences with context on for the account, and the style of one
// application when given.
inline protocol::generated::Preferences preferences(
    std::optional<std::pair<std::string, protocol::generated::AppStyle>> application = std::nullopt,
    std::int64_t revision = 7) {
  using protocol::runtime::NativeText;
  std::vector<protocol::generated::AppPreference> apps;
  if (application) {
    apps.push_back(protocol::generated::AppPreference::make(
                       protocol::views::application::legacy_macos(NativeText::from_text(application->first)).value(),
                       application->second, true)
                       .value());
  }
  return protocol::generated::Preferences::make(
             protocol::generated::Locale::britishEnglish,
             protocol::generated::WritingStyle::make(true, true, true, true, true, false,
                                                     protocol::generated::ProfanityHandling::leave)
                 .value(),
             protocol::generated::AppStyle::formal, true, std::move(apps),
             protocol::generated::PreferenceRevision::make(revision).value(),
             protocol::generated::Timestamp::make(NativeText::from_text("2026-01-02T03:04:05Z")).value(), std::nullopt,
             std::nullopt)
      .value();
}
inline DictationFailure stalled() {
  return DictationFailure{DictationMicrophoneFailure{DictationMicrophoneFailure::Stalled{}}};
}

// Waits until the condition holds, re-checking it at each change a fake or
// the observer tells; the safety limit only keeps a broken session from
// hanging its test.
inline void wait_until(const std::function<bool()>& done) {
  ASSERT_TRUE(async::test_changes().wait_until_for(done, RecordingObserver::safety_limit));
}

// Moves the test clock on in steps until the condition holds; false after
// the safety limit. A step that wakes timers returns once their tasks have
// resumed; a step that wakes none changes nothing but the time, so the next
// follows at once. While no timer waits for a time an advance reaches, moving
// the clock cannot help: it waits for the next change a fake or the observer
// tells (a timer's registration is one).
inline bool advance_clock_until(const async::TestClock& clock, async::Duration step,
                                const std::function<bool()>& done) {
  const auto& changes = async::test_changes();
  const auto limit = std::chrono::steady_clock::now() + RecordingObserver::safety_limit;
  for (;;) {
    const std::uint64_t seen = changes.generation();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > limit) return false;
    if (clock.has_reachable_sleeper()) {
      (void)clock.advance_and_settle(step);
    } else if (!changes.wait_past(seen, limit)) {
      return done();
    }
  }
}

inline constexpr std::int64_t policy_now_ms = 1'700'000'000'000;

// A real policy access; with rules, an open view is published that denies
// each listed application the operations of its JSON list.
inline std::shared_ptr<client::policy::ApplicationPolicyAccess> policy_access() {
  return client::policy::ApplicationPolicyAccess::make(std::make_shared<async::TestWallClock>(policy_now_ms));
}
inline void publish(client::policy::ApplicationPolicyAccess& access,
                    const std::vector<std::pair<std::string, std::string>>& rules) {
  std::vector<protocol::generated::ApplicationDenial> denials;
  for (const auto& [bundle_id, operations] : rules) {
    const auto json = protocol::json::scanner::parse(R"({"application":{"platform":"macos","bundleId":")" + bundle_id +
                                                     R"("},"operations":)" + operations + "}");
    denials.push_back(protocol::generated::ApplicationDenial::decode(*json, {}, protocol::runtime::Context{}).value());
  }
  const auto normalized = protocol::views::application_policy::normalized(denials).value();
  access.publish(
      protocol::views::ApplicationRestrictionView::make(std::string(64, 'd'), 0, false, policy_now_ms, normalized),
      access.epoch());
}

// One runtime for every test, alive until the tests have ended: a loop lets
// go of its ports on a worker after the test dropped its handle.
inline const async::RuntimeHandle& session_runtime() {
  static const auto& runtime = client::testing::lasting_runtime(2, "session-test");
  return runtime->handle();
}

class SessionHarness {
 public:
  struct Options {
    SessionTimings timings = SessionTimings::for_tests();
    std::shared_ptr<client::policy::ApplicationPolicyAccess> policy;
    bool with_executor = true;
    // The live side in place of the scripted server's (which stays the account).
    std::shared_ptr<ports::LiveSessionOpening> opening;
    // The session clock, when the live side must share it.
    std::shared_ptr<async::TestClock> clock;
    // Asked by the executor's gate before it claims a write.
    InMemoryExecutor::Policy executor_policy;

    // Wraps the capture controller built over the fake microphone.
    std::function<std::shared_ptr<audio::capture::AudioCapture>(std::shared_ptr<audio::capture::AudioCapture>)>
        capture = nullptr;
    // Wraps the test clock as the session's clock.
    std::function<std::shared_ptr<async::ClientClock>(std::shared_ptr<async::TestClock>)> session_clock = nullptr;
    // The inserter in front of the in-memory executor, when there is one.
    std::function<std::shared_ptr<ports::TextInserter>(std::shared_ptr<InMemoryExecutor>)> inserter = nullptr;
    std::shared_ptr<ports::TemplateLibraryStore> templates;
    // Wraps the recording observer as the session's observer.
    std::function<std::shared_ptr<ports::SessionObserver>(std::shared_ptr<ports::SessionObserver>)> observer = nullptr;
  };

  SessionHarness() : SessionHarness(Options{}) {}
  explicit SessionHarness(Options options)
      : clock(options.clock ? options.clock : std::make_shared<async::TestClock>()),
        field(InMemoryField::make(desktop_target(), protocol::text::utf16_from_utf8("Hello "), {6, 6})),
        executor(std::make_shared<InMemoryExecutor>(field, clock, options.executor_policy)) {
    const auto lent_server = lend(server);
    auto client = SessionClient::make(options.opening ? options.opening : lent_server, lent_server)
                      .with_clock(options.session_clock ? options.session_clock(clock) : clock)
                      .with_wall_clock(wall);
    CaptureSource capture = MicrophoneSource{microphone, capture_clock};
    if (options.capture) {
      capture = options.capture(audio::capture::CaptureController::create(
          session_runtime(), audio::capture::CaptureConfiguration{client.limits(), audio::Duration::from_millis(150)},
          {permission, microphone, capture_clock}));
    }
    auto platform = SessionPlatform::make(std::move(capture), permission, inputs, field)
                        .with_observer(options.observer ? options.observer(lend(observer)) : lend(observer))
                        .with_disruptions(disruptions)
                        .with_uplink_watch(uplinks);
    if (options.inserter) {
      platform = std::move(platform).with_inserter(options.inserter(executor));
    } else if (options.with_executor) {
      platform = std::move(platform).with_inserter(executor);
    }
    if (options.policy) client = std::move(client).with_application_policy(options.policy);
    if (options.templates) client = std::move(client).with_templates(options.templates);
    session.emplace(VelunorSession::make(std::move(platform), std::move(client), options.timings, session_runtime()));
    // The loop's connect view (the preferences it holds) tells no event: its
    // writes are told as changes, so that a wait for it blocks. A write
    // before this is seen by the wait's first check.
    session->shared()->listen_connect_changes([] { async::test_changes().notify(); });
  }

  // Drops the handle and waits until the loop and every task of the session
  // have let go of the ports, so that nothing of the test outlives it.
  ~SessionHarness() {
    session.reset();
    for (const auto& released : released_) released->wait();
  }

  // Waits for the next event at or after the cursor that matches, and moves
  // the cursor past it.
  ports::SessionEvent await(const std::function<bool(const ports::SessionEvent&)>& matches) {
    const auto found = observer->wait_for(matches, cursor_);
    if (!found) {
      ADD_FAILURE() << "no such event after " << cursor_;
      return {};
    }
    cursor_ = *found + 1;
    return observer->events()[*found];
  }
  DictationPhase await_phase(const std::function<bool(const ports::SessionEvent&)>& matches) {
    return std::get<ports::SessionEvent::Phase>(await(matches).value).phase;
  }
  void await_phase(const DictationPhase& phase) { (void)await(phase_equals(phase)); }
  // Waits until a dictation is wholly over. The loop can hear of its write's
  // end after it went idle, and then tells its recovery and template state
  // again; it is over when the loop says it is no longer busy, the last event
  // a dictation makes, so that no later wait takes one of its events.
  void await_dictation_over() {
    await_phase(idle(true));
    (void)await(event_equals(ports::SessionEvent::Busy{false}));
  }
  std::size_t cursor() const { return cursor_; }
  // Waits until the last busy state the loop told, if any, is not busy; the
  // loop tells it at every change, so this is its state now. The cursor
  // stays where it is.
  void await_not_busy() const {
    wait_until([&] {
      const auto events = observer->events();
      for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (const auto* busy = std::get_if<ports::SessionEvent::Busy>(&it->value)) return !busy->busy;
      }
      return true;
    });
  }

  // The last event of the kind told so far.
  template <typename Case>
  std::optional<Case> last() const {
    std::optional<Case> found;
    for (const auto& event : observer->events()) {
      if (const auto* e = std::get_if<Case>(&event.value)) found = *e;
    }
    return found;
  }
  // How many events of the kind were told so far.
  template <typename Case>
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& event : observer->events()) n += std::holds_alternative<Case>(event.value) ? 1 : 0;
    return n;
  }
  // A session failure as the server reports it.
  static protocol::generated::SessionFailure failure(std::string_view json) {
    return protocol::generated::SessionFailure::decode(*protocol::json::scanner::parse(json), {},
                                                       protocol::runtime::Context{})
        .value();
  }
  void fail(TestLiveFailure failure) { ASSERT_TRUE(server->fail(failure).has_value()); }

  void arm() {
    session->registration_changed(TriggerStatus::registered);
    await_phase(idle(true));
  }
  // A hold that reached `Listening`. The loop ignores a hold while it is
  // busy, and after a write it can go idle before it hears that the write's
  // task is over: the hold is made once the loop has said it is not busy.
  void hold(HoldIntent intent = HoldIntent::dictate) {
    await_not_busy();
    session->hold_began(intent, 1);
    (void)await(phase_is<DictationPhase::Listening>());
  }
  // Waits until the live session has started.
  void started() { (void)await(event_is<ports::SessionEvent::SessionStarted>()); }
  // The server accepts the session; returns once the loop has taken the
  // acceptance, so that moving the clock on cannot run the acceptance's
  // deadline out first.
  void accept() {
    emit(R"({"type":"sessionAccepted"})");
    (void)await([](const ports::SessionEvent& event) {
      const auto* progress = std::get_if<ports::SessionEvent::Progress>(&event.value);
      return progress != nullptr && progress->progress.stage == protocol::generated::ReliabilityStage::transcription;
    });
  }
  // A hold the server accepted and heard in full, then let go: the loop is
  // waiting for the server's plan.
  void heard_and_released(std::string_view final_text) {
    hold();
    started();
    emit(R"({"type":"sessionAccepted"})");
    emit(R"({"type":"transcriptFinal","text":")" + std::string(final_text) + "\"}");
    session->hold_ended();
    (void)await(phase_is<DictationPhase::Writing>());
  }

  void emit(std::string_view json) { ASSERT_TRUE(server->emit(json).has_value()) << json; }
  void plan(const protocol::generated::DictationAction& action) {
    emit("{\"type\":\"actionPlanned\",\"action\":" + protocol::json::canonical::serialize(action.canonical_json()) +
         "}");
  }

  // The evidence the loop held after its last turn: absent when never
  // loaded, else the held preferences, if any, and when they were stored.
  std::optional<std::pair<std::optional<target::HeldPreferences>, async::Duration>> held_evidence() const {
    return session->shared()->connect([](const ConnectView& view) { return view.evidence; });
  }
  // Waits until the loop holds preferences of the revision.
  void await_revision(std::int64_t revision) const {
    wait_until([&] {
      const auto held = held_evidence();
      return held && held->first && held->first->revision == revision;
    });
  }

  // Waits until `count` timers sleep on the test clock.
  void await_sleepers(std::uint32_t count) const { clock->wait_for_sleepers(count); }

  // Moves the clock on in small steps until the event comes.
  ports::SessionEvent advance_until(const std::function<bool(const ports::SessionEvent&)>& matches,
                                    async::Duration step = async::Duration::from_millis(10)) {
    std::optional<ports::SessionEvent> found;
    const bool came = advance_clock_until(*clock, step, [&] {
      const auto events = observer->events();
      for (std::size_t i = cursor_; i < events.size(); ++i) {
        if (matches(events[i])) {
          cursor_ = i + 1;
          found = events[i];
          return true;
        }
      }
      return false;
    });
    if (!came) {
      ADD_FAILURE() << "the event never came";
      return {};
    }
    return *found;
  }

  // The action the server plans for the field's caret.
  protocol::generated::DictationAction insert_at_caret(std::string_view text, std::int64_t caret = 6) const {
    return action_at(text, caret, caret);
  }
  // The action the server plans for the range: an insertion at a caret, else
  // the replacement of the selection.
  protocol::generated::DictationAction action_at(
      std::string_view text, std::int64_t start, std::int64_t end,
      std::string_view action_id = "22222222-2222-4222-8222-222222222222") const {
    const protocol::views::action::DictationActionAnchor anchor{
        TestDictationServer::session_id(),
        protocol::generated::ActionId::make(protocol::runtime::NativeText::from_text(action_id)).value(), target_id(1),
        protocol::generated::ActionPrecondition::make(protocol::generated::SelectionRange::make(start, end).value(),
                                                      std::nullopt, std::nullopt, std::nullopt)
            .value()};
    const auto text_value =
        protocol::generated::ActionText::make(protocol::runtime::NativeText::from_text(text)).value();
    return (start == end ? protocol::views::action::insert_text(anchor, text_value)
                         : protocol::views::action::replace_selection(anchor, text_value))
        .value();
  }

  std::shared_ptr<async::TestClock> clock;
  std::shared_ptr<async::TestWallClock> wall = std::make_shared<async::TestWallClock>(1'700'000'000'000);
  std::shared_ptr<audio::testing::FakePermission> permission = std::make_shared<audio::testing::FakePermission>();
  std::shared_ptr<audio::testing::FakeMicrophone> microphone = std::make_shared<audio::testing::FakeMicrophone>();
  std::shared_ptr<audio::testing::FakeCaptureClock> capture_clock =
      std::make_shared<audio::testing::FakeCaptureClock>();
  std::shared_ptr<FakeInputs> inputs = std::make_shared<FakeInputs>();
  std::shared_ptr<FakeDisruptions> disruptions = std::make_shared<FakeDisruptions>();
  std::shared_ptr<KeptUplink> uplinks = std::make_shared<KeptUplink>();
  std::shared_ptr<InMemoryField> field;
  std::shared_ptr<InMemoryExecutor> executor;
  std::shared_ptr<TestDictationServer> server = TestDictationServer::make();
  std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
  std::optional<VelunorSession> session;

 private:
  // The port as the session holds it: when the session's last copy goes, a
  // flag the destructor waits on is raised.
  template <typename T>
  std::shared_ptr<T> lend(const std::shared_ptr<T>& port) {
    auto released = std::make_shared<client::testing::Flag>();
    released_.push_back(released);
    return std::shared_ptr<T>(port.get(), [port, released](T*) { released->raise(); });
  }

  std::vector<std::shared_ptr<client::testing::Flag>> released_;
  std::size_t cursor_ = 0;
};

}  // namespace velunor::session::testing
