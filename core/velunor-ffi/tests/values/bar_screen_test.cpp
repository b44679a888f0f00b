// The dictation bar as the shell holds it: the shell's bar ports as C tables
// registered through the real exports, the bar driven through its exports,
// the session's events through the slot as the core's fan-out sends them.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sample_buffers.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/audio/testing/fake_microphone.hpp"
#include "velunor/ffi/generated/bar_and_menu_converters.hpp"
#include "velunor/ffi/generated/bar_ports_converters.hpp"
#include "velunor/ffi/generated/screen_objects_converters.hpp"
#include "velunor/ffi/generated/screen_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/screens/bar/bar_screen.hpp"
#include "velunor/session/testing/fake_inputs.hpp"
#include "velunor/session/testing/test_dictation_server.hpp"

namespace velunor::ffi::screens::bar_tests {
namespace {

using testing::outcome;
using testing::tag;
using testing::text_of;

namespace gen = generated;
using features::bar::BarInput;
using features::bar::BarLocalValues;
using testing::Bytes;
using testing::bytes;
using testing::lowered;
using testing::received;
using testing::shell_buffer;

BarLocalValues values(features::bar::BarEdge edge = features::bar::BarEdge::bottom) {
  return BarLocalValues{
      .hold_key = features::context::HoldKey::fn,
      .replacement = features::bar::ReplacementShortcut{features::bar::ReplacementShortcut::unavailable{}},
      .sounds = true,
      .edge = edge,
      .shows_words = true,
      .hides_when_idle = false,
      .clipboard_consent = false,
      .escape_cancels = true};
}

// The shell: its calls as lines with the thread of each, the values its
// choices answer (switchable), the revisions each observer was told, and a
// latch a sound may wait on.
struct Shell {
  std::mutex mutex;
  std::condition_variable seen;
  std::vector<std::string> log;
  std::vector<std::thread::id> threads;
  std::map<std::uint64_t, std::vector<std::uint64_t>> told;
  BarLocalValues choices = values();
  int reads = 0;
  std::shared_ptr<std::latch> hold_sound;

  void add(std::string line) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(line));
    threads.push_back(std::this_thread::get_id());
    seen.notify_all();
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex);
    return log;
  }
  std::vector<std::string> wait_for(const std::string& line) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return std::find(log.begin(), log.end(), line) != log.end(); });
    return log;
  }
  std::vector<std::uint64_t> wait_for_revision(std::uint64_t observer, std::uint64_t revision) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return !told[observer].empty() && told[observer].back() >= revision; });
    return told[observer];
  }
};
Shell* shell = nullptr;

void slot_free(std::uint64_t) {}
std::uint64_t slot_clone(std::uint64_t handle) { return handle + 100; }

const BarChoicesCallbackTable choices_table{slot_free, slot_clone,
                                            [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) {
                                              BarLocalValues answer;
                                              {
                                                std::lock_guard lock(shell->mutex);
                                                ++shell->reads;
                                                answer = shell->choices;
                                              }
                                              *result = shell_buffer(lowered(answer));
                                            }};
const BarSoundPlayerCallbackTable sounds_table{slot_free, slot_clone,
                                               [](std::uint64_t, CoreBuffer sound, std::int8_t*, CoreCallStatus*) {
                                                 shell->add("play " + std::to_string(int{received(sound).back()}));
                                                 if (shell->hold_sound) shell->hold_sound->wait();
                                                 shell->add("played");
                                               }};
const LevelObserverCallbackTable level_table{slot_free, slot_clone,
                                             [](std::uint64_t, float value, std::int8_t*, CoreCallStatus*) {
                                               shell->add("level " + std::to_string(value).substr(0, 3));
                                             }};
const PlatformSettingsCallbackTable panes_table{
    slot_free, slot_clone, [](std::uint64_t, CoreBuffer pane, std::int8_t* result, CoreCallStatus*) {
      shell->add("pane " + std::to_string(int{received(pane).back()}));
      *result = 1;
    }};
const ScreenObserverCallbackTable observer_table{
    slot_free, slot_clone, [](std::uint64_t handle, std::uint64_t revision, std::int8_t*, CoreCallStatus*) {
      std::lock_guard lock(shell->mutex);
      shell->told[handle].push_back(revision);
      shell->seen.notify_all();
    }};
const NavigatorCallbackTable navigator_table{
    slot_free, slot_clone, [](std::uint64_t, CoreBuffer destination, std::int8_t*, CoreCallStatus*) {
      shell->add("navigate " + std::to_string(int{received(destination).back()}));
    }};
const FormatterCallbackTable formatter_table{slot_free, slot_clone, nullptr, nullptr, nullptr, nullptr, nullptr};
const LinkOpenerCallbackTable link_table{slot_free, slot_clone, nullptr};

Bytes be64(std::uint64_t value) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  return out;
}

BarInput listening(std::uint64_t attempt) {
  return {BarInput::Phase{
      session::DictationPhase{session::DictationPhase::Listening{session::DictationAttemptId{attempt}, u"hi"}}}};
}

boost::asio::awaitable<void> drain_into(SessionScreenLink link, std::shared_ptr<std::latch> done) {
  co_await link.drained();
  done->count_down();
}

class BarScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = &shell_;
    velunor_ffi_fn_init_callback_vtable_barchoices(&choices_table);
    velunor_ffi_fn_init_callback_vtable_barsoundplayer(&sounds_table);
    velunor_ffi_fn_init_callback_vtable_levelobserver(&level_table);
    velunor_ffi_fn_init_callback_vtable_platformsettings(&panes_table);
    velunor_ffi_fn_init_callback_vtable_screenobserver(&observer_table);
    velunor_ffi_fn_init_callback_vtable_navigator(&navigator_table);
    velunor_ffi_fn_init_callback_vtable_formatter(&formatter_table);
    velunor_ffi_fn_init_callback_vtable_linkopener(&link_table);
  }
  void TearDown() override {
    runtime_->shutdown_and_join();
    shell = nullptr;
  }

  // The session over the scripted server; no dictation is started here.
  session::VelunorSession make_session() {
    auto server = session::testing::TestDictationServer::make();
    auto platform = session::SessionPlatform::make(
        session::MicrophoneSource{std::make_shared<audio::testing::FakeMicrophone>(),
                                  std::make_shared<audio::testing::FakeCaptureClock>()},
        std::make_shared<audio::testing::FakePermission>(), std::make_shared<session::testing::FakeInputs>(), nullptr);
    auto client = session::SessionClient::make(server, server).with_clock(clock_);
    return session::VelunorSession::make(std::move(platform), std::move(client), session::SessionTimings::for_tests(),
                                         runtime_->handle());
  }

  ScreenParts parts() {
    auto ports = testing::lift<gen::ScreenPorts>(bytes({be64(1), be64(3), be64(5), {0}}));
    EXPECT_TRUE(ports) << ports.error().display();
    return ScreenParts::make(protocol::generated::Platform::macos, {}, std::nullopt, std::move(*ports));
  }

  // A bar over the shell's ports 21 to 27, its link in the test's slot.
  std::shared_ptr<BarScreen> spawn() {
    auto ports = testing::lift<gen::BarScreenPorts>(bytes({be64(21), be64(23), be64(25), be64(27)}));
    EXPECT_TRUE(ports) << ports.error().display();
    return BarScreen::spawn(runtime_->handle(), parts_,
                            BarCoreParts{session_, [](const std::string&) { return true; }, nullptr, clock_, slot_},
                            std::move(*ports));
  }

  // As the core's fan-out sends a session event.
  void tell_session(BarInput input) {
    auto link = slot_->link();
    ASSERT_TRUE(link);
    std::get<SessionScreenLink::Bar>(link->value).link.send(std::move(input));
  }
  void drain() {
    auto link = slot_->link();
    ASSERT_TRUE(link);
    auto done = std::make_shared<std::latch>(1);
    (void)runtime_->handle().spawn(drain_into(*link, done));
    done->wait();
  }

  static std::uint64_t handle_of(const std::shared_ptr<BarScreen>& bar) {
    return Converter<std::shared_ptr<BarScreen>>::lower(bar);
  }
  static std::uint64_t clone(std::uint64_t handle) {
    CoreCallStatus status{};
    return velunor_ffi_fn_clone_barscreen(handle, &status);
  }

  Shell shell_;
  std::shared_ptr<async::CoreRuntime> runtime_ = async::CoreRuntime::with_workers(2, "velunor-core").value();
  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
  std::shared_ptr<BarSlot> slot_ = std::make_shared<BarSlot>();
  ScreenParts parts_ = parts();
  session::VelunorSession session_ = make_session();
};

TEST_F(BarScreenTest, ThroughItsExportsTheBarIsObservedReadAndRefusesWhatCannotBeLifted) {
  const auto bar = spawn();
  const auto handle = handle_of(bar);
  CoreCallStatus status{};
  velunor_ffi_fn_method_barscreen_observe(clone(handle), 11, &status);
  EXPECT_EQ(outcome(status), "0");
  {
    std::lock_guard lock(shell_.mutex);
    ASSERT_FALSE(shell_.told[11].empty()) << "told the current revision at once";
  }
  {
    std::lock_guard lock(shell_.mutex);
    shell_.choices = values(features::bar::BarEdge::top);
  }
  velunor_ffi_fn_method_barscreen_send(clone(handle), shell_buffer(tag(11)), &status);  // preferencesChanged
  EXPECT_EQ(outcome(status), "0");
  drain();
  const auto revision = velunor_ffi_fn_method_barscreen_revision(clone(handle), &status);
  // The published state, placed as the values read for the intent said.
  EXPECT_EQ(bar->state().edge, features::bar::BarEdge::top);
  EXPECT_EQ(received(velunor_ffi_fn_method_barscreen_state(clone(handle), &status)), lowered(bar->state()));
  EXPECT_EQ(shell_.wait_for_revision(11, revision).back(), revision);

  struct Row {
    const char* what;
    std::string outcome;
    std::string refusal;
  };
  auto send = [&](const Bytes& intent) {
    CoreCallStatus sent{};
    velunor_ffi_fn_method_barscreen_send(clone(handle), shell_buffer(intent), &sent);
    return outcome(sent);
  };
  auto clipboard = [&](const Bytes& report) {
    CoreCallStatus sent{};
    velunor_ffi_fn_method_barscreen_clipboard(clone(handle), shell_buffer(report), &sent);
    return outcome(sent);
  };
  const int reads = shell_.reads;
  const std::vector<Row> rows{
      {"intent case 0", send(tag(0)), "2 Failed to convert arg 'intent':"},
      {"intent case 7, a gap", send(tag(7)), "2 Failed to convert arg 'intent':"},
      {"intent case 17, past the end", send(tag(17)), "2 Failed to convert arg 'intent':"},
      {"a report one byte short", clipboard({1, 0, 0}), "2 Failed to convert arg 'report':"},
  };
  for (const auto& row : rows) EXPECT_TRUE(row.outcome.starts_with(row.refusal)) << row.what << ": " << row.outcome;
  drain();
  EXPECT_EQ(shell_.reads, reads) << "nothing was stamped, so nothing reached the model";
  EXPECT_EQ(velunor_ffi_fn_method_barscreen_revision(clone(handle), &status), revision);
  velunor_ffi_fn_free_barscreen(handle, &status);
}

TEST_F(BarScreenTest, ASecondBarTakesTheSlotAndTheFirstHearsNoMoreOfTheSession) {
  const auto first = spawn();
  const auto second = spawn();
  tell_session(listening(1));
  drain();
  const auto drawn = [](const std::shared_ptr<BarScreen>& bar) {
    return std::holds_alternative<features::generated::BarFrame::listening>(bar->state().frame.value);
  };
  EXPECT_TRUE(drawn(second));
  EXPECT_FALSE(drawn(first));
  // The first still answers its own shell.
  first->send(features::bar::BarIntent{features::bar::BarIntent::signIn{}});
  shell_.wait_for("navigate 1");
  // One start sound, from the second bar, on a thread of the core's pool.
  const auto lines = shell_.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "play 1"), 1);
  EXPECT_NE(shell_.threads.front(), std::this_thread::get_id());
}

TEST_F(BarScreenTest, ADrainWaitsForAHungSoundAndCompletesAtOnceOnAnEndedPump) {
  shell_.hold_sound = std::make_shared<std::latch>(1);
  const auto bar = spawn();
  tell_session(listening(1));
  auto done = std::make_shared<std::latch>(1);
  (void)runtime_->handle().spawn(drain_into(*slot_->link(), done));
  shell_.wait_for("play 1");
  EXPECT_FALSE(done->try_wait()) << "the sound call has not returned";
  shell_.hold_sound->count_down();
  done->wait();
  EXPECT_EQ(shell_.lines().back(), "played");

  runtime_->shutdown_and_join();  // the pump ends with the runtime
  runtime_ = async::CoreRuntime::with_workers(2, "velunor-core").value();
  drain();  // returns
  // And a report for a bar whose host is gone does nothing.
  const int reads = shell_.reads;
  bar->clipboard(features::bar::BarClipboardReport{true, true, false, true});
  EXPECT_EQ(shell_.reads, reads);
}

TEST_F(BarScreenTest, SessionBridgesAnswerForAStoppedSessionAndAnEndWithoutRecorderGoesNowhere) {
  TemplatesBridge templates(session_, [](const std::string&) { return true; });
  RecoveryBridge recovery(session_, [](const std::string&) { return true; });
  EXPECT_EQ(templates.held(), std::nullopt);
  EXPECT_FALSE(recovery.copy()) << "no text to copy";
  EXPECT_FALSE(templates.copy_alternative());
  auto done = std::make_shared<std::latch>(1);
  std::optional<session::SwitchOutcome> outcome;
  auto stop_then_switch = [](session::VelunorSession session, TemplatesBridge* bridge,
                             std::optional<session::SwitchOutcome>* out,
                             std::shared_ptr<std::latch> finished) -> boost::asio::awaitable<void> {
    co_await session.shutdown_and_wait();
    *out = co_await bridge->switch_();  // the ended loop drops the reply
    finished->count_down();
  };
  (void)runtime_->handle().spawn(stop_then_switch(session_, &templates, &outcome, done));
  done->wait();
  EXPECT_EQ(outcome, session::SwitchOutcome::unavailable);
  AttemptsBridge({}).ended({}, {});
  EXPECT_EQ(templates.debug_form(), "TemplatesBridge");
  EXPECT_EQ(AttemptsBridge({}).debug_form(), "AttemptsBridge");
}

}  // namespace
}  // namespace velunor::ffi::screens::bar_tests
