// The session's trigger, disruption, preference, copying and practice
// bridges with the test as the shell: real C tables registered through the
// real registration exports, and the hold key's and the system's events
// given through the exports of the C header to a real dictation session
// against the scripted dictation server.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sample_buffers.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/audio/testing/fake_microphone.hpp"
#include "velunor/ffi/generated/session_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/ports/session_bridges.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/session/session/handle.hpp"
#include "velunor/session/testing/fake_inputs.hpp"
#include "velunor/session/testing/in_memory_field.hpp"
#include "velunor/session/testing/recording_observer.hpp"
#include "velunor/session/testing/test_dictation_server.hpp"

namespace velunor::ffi::ports::session_bridges_test {
namespace {

using testing::outcome;
using testing::tag;
using testing::text_of;

namespace gen = generated;
using session::DictationCancel;
using session::DictationPhase;
using testing::Bytes;
using testing::received;
using testing::shell_buffer;
using testing::text_bytes;

constexpr std::uint64_t trigger_handle = 11;
constexpr std::uint64_t disruptions_handle = 13;
constexpr std::uint64_t prefs_handle = 15;
constexpr std::uint64_t copying_handle = 17;
constexpr std::uint64_t practice_handle = 19;

// The shell's side of the session's ports. The session calls the
// preference and disruption ports from its blocking pool.
struct SessionShell {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::optional<std::uint64_t> trigger_listener;
  std::optional<std::uint64_t> disruption_listener;
  std::optional<std::string> chosen_input;
  bool fallback = false;
  bool consent = true;
  std::vector<std::string> copied;
  std::vector<Bytes> progress;

  void note(std::string call) {
    const std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
};
SessionShell* shell = nullptr;

const TriggerCallbackTable trigger_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, std::uint64_t listener, std::int8_t*, CoreCallStatus*) {
      shell->note("trigger start");
      const std::lock_guard lock(shell->mutex);
      shell->trigger_listener = listener;
    },
    [](std::uint64_t, std::int8_t*, CoreCallStatus*) { shell->note("trigger stop"); },
};

const SystemDisruptionsCallbackTable disruptions_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, std::uint64_t listener, std::int8_t*, CoreCallStatus*) {
      shell->note("disruptions start");
      const std::lock_guard lock(shell->mutex);
      shell->disruption_listener = listener;
    },
    [](std::uint64_t, std::int8_t*, CoreCallStatus*) { shell->note("disruptions stop"); },
};

const LocalPrefsCallbackTable prefs_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) {
      const std::lock_guard lock(shell->mutex);
      if (!shell->chosen_input) {
        *result = shell_buffer({0});
        return;
      }
      *result = shell_buffer(testing::bytes(
          {{1}, tag(static_cast<std::int32_t>(shell->chosen_input->size())), text_bytes(*shell->chosen_input)}));
    },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) {
      const std::lock_guard lock(shell->mutex);
      *result = shell->fallback ? 1 : 0;
    },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) {
      const std::lock_guard lock(shell->mutex);
      *result = shell->consent ? 1 : 0;
    },
};

const TextCopyingCallbackTable copying_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer text, std::int8_t* result, CoreCallStatus*) {
      shell->copied.push_back(text_of(text));
      *result = shell->copied.back().empty() ? 0 : 1;
    },
};

const PracticeReportCallbackTable practice_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer progress, std::int8_t*, CoreCallStatus*) {
      shell->progress.push_back(received(progress));
    },
};

template <typename T>
std::shared_ptr<T> shell_port(std::uint64_t handle) {
  return Converter<std::shared_ptr<T>>::lift(handle);
}

class SessionBridges : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = &shell_;
    velunor_ffi_fn_init_callback_vtable_trigger(&trigger_table);
    velunor_ffi_fn_init_callback_vtable_systemdisruptions(&disruptions_table);
    velunor_ffi_fn_init_callback_vtable_localprefs(&prefs_table);
    velunor_ffi_fn_init_callback_vtable_textcopying(&copying_table);
    velunor_ffi_fn_init_callback_vtable_practicereport(&practice_table);
  }
  void TearDown() override { shell = nullptr; }

  void choose(std::optional<std::string> input) {
    const std::lock_guard lock(shell_.mutex);
    shell_.chosen_input = std::move(input);
  }

  SessionShell shell_;
};

TEST_F(SessionBridges, AChosenInputIsKeptOnlyWhenItIsAUsableIdentifier) {
  PrefsBridge prefs(shell_port<gen::LocalPrefs>(prefs_handle));
  struct Row {
    const char* what;
    std::optional<std::string> answered;
    std::optional<std::string> chosen;
  };
  const std::string longest(512, 'u');
  const std::vector<Row> rows{
      {"none", std::nullopt, std::nullopt},
      {"usb", "usb", "usb"},
      {"512 bytes", longest, longest},
      {"513 bytes", longest + "u", std::nullopt},
      {"empty", "", std::nullopt},
      {"a line feed", "usb\nmic", std::nullopt},
      {"a format character", "usb\u200d", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    choose(row.answered);
    const auto chosen = prefs.microphone_input();
    EXPECT_EQ(chosen.has_value(), row.chosen.has_value());
    if (chosen && row.chosen) {
      EXPECT_EQ(chosen->value, *row.chosen);
    }
  }
  shell_.fallback = true;
  shell_.consent = false;
  EXPECT_TRUE(prefs.microphone_fallback());
  EXPECT_FALSE(prefs.clipboard_fallback_consent());
}

TEST_F(SessionBridges, CopyingAndPracticeReachTheShellAsTheyAre) {
  CopyingBridge copying(shell_port<gen::TextCopying>(copying_handle));
  EXPECT_TRUE(copying.copy("héllo"));
  EXPECT_FALSE(copying.copy(""));
  EXPECT_EQ(shell_.copied, (std::vector<std::string>{"héllo", ""}));

  PracticeBridge practice(shell_port<gen::PracticeReport>(practice_handle));
  using session::practice::PracticeProgress;
  practice.progress(PracticeProgress{PracticeProgress::Listening{}});
  practice.progress(PracticeProgress{PracticeProgress::Cancelled{}});
  EXPECT_EQ(shell_.progress, (std::vector<Bytes>{tag(1), tag(3)}));
}

// A dictation session over the fake microphone and the scripted server,
// with the shell's preference and disruption ports behind their bridges.
class TriggeredSession : public SessionBridges {
 protected:
  TriggeredSession() {
    auto platform = session::SessionPlatform::make(
                        session::MicrophoneSource{microphone_, capture_clock_}, permission_, inputs_,
                        session::testing::InMemoryField::make(session::testing::desktop_target(),
                                                              protocol::text::utf16_from_utf8("Hello "), {6, 6}))
                        .with_observer(observer_)
                        .with_prefs(std::make_shared<PrefsBridge>(shell_port<gen::LocalPrefs>(prefs_handle)))
                        .with_disruptions(std::make_shared<DisruptionsBridge>(
                            shell_port<gen::SystemDisruptions>(disruptions_handle)));
    session_ = std::make_shared<session::VelunorSession>(session::VelunorSession::make(
        std::move(platform), session::SessionClient::make(server_, server_).with_clock(clock_),
        session::SessionTimings::for_tests(), runtime_->handle()));
  }
  ~TriggeredSession() override {
    session_.reset();
    runtime_->shutdown_and_join();
  }

  // Waits for the next phase after the cursor that matches.
  DictationPhase await_phase(const std::function<bool(const DictationPhase&)>& matches) {
    const auto found = observer_->wait_for(
        [&](const session::ports::SessionEvent& event) {
          const auto* phase = std::get_if<session::ports::SessionEvent::Phase>(&event.value);
          return phase != nullptr && matches(phase->phase);
        },
        cursor_);
    if (!found) {
      ADD_FAILURE() << "no such phase after event " << cursor_;
      return {};
    }
    cursor_ = *found + 1;
    return std::get<session::ports::SessionEvent::Phase>(observer_->events()[*found].value).phase;
  }
  template <typename Case>
  static std::function<bool(const DictationPhase&)> is() {
    return [](const DictationPhase& phase) { return std::holds_alternative<Case>(phase.value); };
  }
  static std::function<bool(const DictationPhase&)> equals(DictationPhase wanted) {
    return [wanted](const DictationPhase& phase) { return phase == wanted; };
  }
  static DictationPhase idle(bool armed) { return DictationPhase{DictationPhase::Idle{armed}}; }
  static DictationPhase cancelled(std::uint64_t attempt, DictationCancel cancel) {
    return DictationPhase{DictationPhase::Cancelled{session::DictationAttemptId{attempt}, cancel}};
  }

  std::uint64_t listener() {
    const std::lock_guard lock(shell_.mutex);
    return shell_.trigger_listener.value_or(0);
  }
  // The listener's exports as the shell calls them, each with a fresh clone.
  std::string call(const std::function<void(std::uint64_t, CoreCallStatus*)>& method) {
    CoreCallStatus status{};
    method(velunor_ffi_fn_clone_triggerlistener(listener(), &status), &status);
    return outcome(status);
  }
  std::string hold_began(std::int32_t intent, std::uint32_t presses) {
    return call([&](std::uint64_t h, CoreCallStatus* s) {
      velunor_ffi_fn_method_triggerlistener_hold_began(h, shell_buffer(tag(intent)), presses, s);
    });
  }
  std::string registration_changed(std::int32_t status) {
    return call([&](std::uint64_t h, CoreCallStatus* s) {
      velunor_ffi_fn_method_triggerlistener_registration_changed(h, shell_buffer(tag(status)), s);
    });
  }
  bool claims_escape() {
    CoreCallStatus status{};
    const auto claimed = velunor_ffi_fn_method_triggerlistener_claims_escape(
        velunor_ffi_fn_clone_triggerlistener(listener(), &status), &status);
    EXPECT_EQ(outcome(status), "0");
    return claimed == 1;
  }

  std::shared_ptr<async::CoreRuntime> runtime_ = *async::CoreRuntime::with_workers(2, "session-bridges");
  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
  std::shared_ptr<audio::testing::FakePermission> permission_ = std::make_shared<audio::testing::FakePermission>();
  std::shared_ptr<audio::testing::FakeMicrophone> microphone_ = std::make_shared<audio::testing::FakeMicrophone>();
  std::shared_ptr<audio::testing::FakeCaptureClock> capture_clock_ =
      std::make_shared<audio::testing::FakeCaptureClock>();
  std::shared_ptr<session::testing::FakeInputs> inputs_ = std::make_shared<session::testing::FakeInputs>();
  std::shared_ptr<session::testing::TestDictationServer> server_ = session::testing::TestDictationServer::make();
  std::shared_ptr<session::testing::RecordingObserver> observer_ =
      std::make_shared<session::testing::RecordingObserver>();
  std::shared_ptr<session::VelunorSession> session_;
  std::size_t cursor_ = 0;
};

TEST_F(TriggeredSession, TheHoldKeysEventsReachTheSessionInOrderAndAfterItsShutDownAreDropped) {
  // The chosen input is no usable identifier and falling back is off: only
  // if the session sees no chosen input does a hold reach Listening.
  choose(std::string(513, 'u'));
  TriggerBridge trigger(shell_port<gen::Trigger>(trigger_handle));
  trigger.start(session_);
  ASSERT_NE(listener(), 0u);
  EXPECT_EQ(listener() % 2, 0u) << "a core object";
  EXPECT_FALSE(claims_escape()) << "no dictation runs";

  EXPECT_TRUE(registration_changed(4).starts_with("2 Failed to convert arg 'status':"));
  EXPECT_EQ(registration_changed(1), "0");
  (void)await_phase(equals(idle(true)));
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"trigger start", "disruptions start"}));

  EXPECT_TRUE(hold_began(3, 1).starts_with("2 Failed to convert arg 'intent':"));
  EXPECT_EQ(hold_began(1, 1), "0");
  const auto listening = await_phase(is<DictationPhase::Listening>());
  EXPECT_EQ(std::get<DictationPhase::Listening>(listening.value).attempt, session::DictationAttemptId{1})
      << "the call that did not lift started no attempt";
  EXPECT_EQ(call(velunor_ffi_fn_method_triggerlistener_hold_ended), "0");
  (void)await_phase(is<DictationPhase::Writing>());
  EXPECT_TRUE(claims_escape());
  EXPECT_EQ(call(velunor_ffi_fn_method_triggerlistener_escape_pressed), "0");
  (void)await_phase(equals(cancelled(1, DictationCancel::User)));
  (void)await_phase(equals(idle(true)));
  EXPECT_FALSE(claims_escape());

  // A hold the shell cancels, and a system disruption mid-hold.
  EXPECT_EQ(hold_began(1, 2), "0");
  (void)await_phase(is<DictationPhase::Listening>());
  EXPECT_EQ(call(velunor_ffi_fn_method_triggerlistener_hold_cancelled), "0");
  (void)await_phase(equals(cancelled(2, DictationCancel::HoldCancelled)));
  EXPECT_EQ(hold_began(1, 1), "0");
  (void)await_phase(is<DictationPhase::Listening>());
  std::uint64_t disruption = 0;
  {
    const std::lock_guard lock(shell_.mutex);
    disruption = shell_.disruption_listener.value_or(0);
  }
  ASSERT_NE(disruption, 0u);
  CoreCallStatus status{};
  velunor_ffi_fn_method_disruptionlistener_disrupted(velunor_ffi_fn_clone_disruptionlistener(disruption, &status),
                                                     shell_buffer(tag(3)), &status);
  EXPECT_TRUE(outcome(status).starts_with("2 Failed to convert arg 'disruption':"));
  CoreCallStatus disrupted{};
  velunor_ffi_fn_method_disruptionlistener_disrupted(velunor_ffi_fn_clone_disruptionlistener(disruption, &disrupted),
                                                     shell_buffer(tag(1)), &disrupted);
  EXPECT_EQ(outcome(disrupted), "0");
  (void)await_phase(equals(cancelled(3, DictationCancel::Sleep)));

  // A hold whose key the shell lost track of ends as a release does: the
  // audio so far goes on to be heard.
  EXPECT_EQ(hold_began(1, 1), "0");
  (void)await_phase(is<DictationPhase::Listening>());
  EXPECT_EQ(call(velunor_ffi_fn_method_triggerlistener_hold_lost), "0");
  (void)await_phase(is<DictationPhase::Writing>());
  EXPECT_EQ(call(velunor_ffi_fn_method_triggerlistener_escape_pressed), "0");
  (void)await_phase(equals(cancelled(4, DictationCancel::User)));

  EXPECT_EQ(registration_changed(2), "0");
  (void)await_phase(equals(idle(false)));

  // Once the session's loop has ended with the core's runtime, the shell's
  // calls are dropped without a failure.
  EXPECT_TRUE(runtime_->shutdown_and_join());
  const auto events = observer_->events().size();
  EXPECT_EQ(registration_changed(1), "0");
  EXPECT_EQ(hold_began(1, 1), "0");
  EXPECT_EQ(call(velunor_ffi_fn_method_triggerlistener_escape_pressed), "0");
  EXPECT_FALSE(claims_escape());
  EXPECT_EQ(observer_->events().size(), events);

  trigger.stop();
  EXPECT_EQ(shell_.calls.back(), "trigger stop");
  velunor_ffi_fn_free_triggerlistener(listener(), &status);
  velunor_ffi_fn_free_disruptionlistener(disruption, &status);
}

TEST(SessionBridgeDebugForms, NameOnlyTheBridge) {
  std::ostringstream out;
  out << TriggerBridge(nullptr).debug() << ' ' << DisruptionsBridge(nullptr).debug() << ' '
      << PrefsBridge(nullptr).debug() << ' ' << CopyingBridge(nullptr).debug() << ' ' << PracticeBridge(nullptr);
  EXPECT_EQ(out.str(), "TriggerBridge DisruptionsBridge PrefsBridge CopyingBridge PracticeBridge");
}

}  // namespace
}  // namespace velunor::ffi::ports::session_bridges_test
