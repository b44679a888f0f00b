// The phone keyboard as an extension holds it: the extension's keyboard
// ports as C tables registered through the real exports, the keyboard driven
// through its exports, and the real session over the scripted server, whose
// events reach the keyboard through the slot as the core's fan-out sends
// them.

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
#include <utility>
#include <vector>

#include "session_harness.hpp"
#include "values/screen_fan_out.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/ffi/generated/bar_and_menu_converters.hpp"
#include "velunor/ffi/generated/bar_ports_converters.hpp"
#include "velunor/ffi/generated/keyboard_screen_converters.hpp"
#include "velunor/ffi/generated/keyboard_screen_ports_converters.hpp"
#include "velunor/ffi/generated/screen_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/screens/keyboard/keyboard_screen.hpp"

namespace velunor::ffi::screens::keyboard::keyboard_screen_test {
namespace {

namespace gen = generated;
using screen_fan_out::drain_into;
using screen_fan_out::ScreenFanOut;
namespace st = session::testing;
using features::bar::BarInput;
using features::keyboard::KeyboardFrameName;
using features::keyboard::KeyboardLocalValues;
using session::DictationPhase;
using session::ports::SessionEvent;
using testing::Bytes;
using testing::bytes;
using testing::lowered;
using testing::outcome;
using testing::shell_buffer;

// The extension: its calls in order, the expiries it was handed, the
// revisions each observer was told.
struct Extension {
  std::mutex mutex;
  std::condition_variable seen;
  std::vector<std::string> log;
  std::vector<std::uint64_t> expiries;
  std::map<std::uint64_t, std::vector<std::uint64_t>> told;

  void add(std::string line) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(line));
    seen.notify_all();
  }
  int count(const std::string& line) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }
  void wait_for(const std::string& line) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return std::find(log.begin(), log.end(), line) != log.end(); });
  }
  std::uint64_t wait_for_revision(std::uint64_t observer, std::uint64_t revision) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return !told[observer].empty() && told[observer].back() >= revision; });
    return told[observer].back();
  }
};
Extension* extension = nullptr;

void slot_free(std::uint64_t handle) {
  if (extension != nullptr) extension->add("free " + std::to_string(handle));
}
std::uint64_t slot_clone(std::uint64_t handle) { return handle + 100; }

const KeyboardChoicesCallbackTable choices_table{
    slot_free, slot_clone,
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) {
      *result = shell_buffer(lowered(KeyboardLocalValues{.sounds = true, .dictations = 0, .shows_words = true}));
    },
    [](std::uint64_t, std::int8_t*, CoreCallStatus*) { extension->add("count"); }};
const KeyboardPressesCallbackTable presses_table{slot_free, slot_clone,
                                                 [](std::uint64_t, CoreBuffer press, std::int8_t*, CoreCallStatus*) {
                                                   (void)testing::received(press);
                                                   extension->add("began");
                                                 }};
const KeyboardFinishTimeCallbackTable finish_table{
    slot_free, slot_clone,
    [](std::uint64_t, std::uint64_t expiry, std::int8_t*, CoreCallStatus*) {
      {
        std::lock_guard lock(extension->mutex);
        extension->expiries.push_back(expiry);
      }
      extension->add("hold");
    },
    [](std::uint64_t, std::int8_t*, CoreCallStatus*) { extension->add("release"); }};
const BarSoundPlayerCallbackTable sounds_table{
    slot_free, slot_clone,
    [](std::uint64_t, CoreBuffer sound, std::int8_t*, CoreCallStatus*) { (void)testing::received(sound); }};
const BarChoicesCallbackTable bar_choices_table{
    slot_free, slot_clone, [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) {
      *result = shell_buffer(lowered(features::bar::BarLocalValues{
          .hold_key = features::context::HoldKey::fn,
          .replacement = features::bar::ReplacementShortcut{features::bar::ReplacementShortcut::unavailable{}},
          .sounds = true,
          .edge = features::bar::BarEdge::bottom,
          .shows_words = true,
          .hides_when_idle = false,
          .clipboard_consent = false,
          .escape_cancels = true}));
    }};
const LevelObserverCallbackTable level_table{slot_free, slot_clone,
                                             [](std::uint64_t, float, std::int8_t*, CoreCallStatus*) {}};
const PlatformSettingsCallbackTable panes_table{
    slot_free, slot_clone, [](std::uint64_t, CoreBuffer, std::int8_t* result, CoreCallStatus*) { *result = 1; }};
const ScreenObserverCallbackTable observer_table{
    slot_free, slot_clone, [](std::uint64_t handle, std::uint64_t revision, std::int8_t*, CoreCallStatus*) {
      std::lock_guard lock(extension->mutex);
      extension->told[handle].push_back(revision);
      extension->seen.notify_all();
    }};
const NavigatorCallbackTable navigator_table{slot_free, slot_clone,
                                             [](std::uint64_t, CoreBuffer, std::int8_t*, CoreCallStatus*) {}};
const FormatterCallbackTable formatter_table{slot_free, slot_clone, nullptr, nullptr, nullptr, nullptr, nullptr};
const LinkOpenerCallbackTable link_table{slot_free, slot_clone, nullptr};

Bytes be64(std::uint64_t value) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  return out;
}

class KeyboardScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    extension = &extension_;
    velunor_ffi_fn_init_callback_vtable_keyboardchoices(&choices_table);
    velunor_ffi_fn_init_callback_vtable_keyboardpresses(&presses_table);
    velunor_ffi_fn_init_callback_vtable_keyboardfinishtime(&finish_table);
    velunor_ffi_fn_init_callback_vtable_barsoundplayer(&sounds_table);
    velunor_ffi_fn_init_callback_vtable_barchoices(&bar_choices_table);
    velunor_ffi_fn_init_callback_vtable_levelobserver(&level_table);
    velunor_ffi_fn_init_callback_vtable_platformsettings(&panes_table);
    velunor_ffi_fn_init_callback_vtable_screenobserver(&observer_table);
    velunor_ffi_fn_init_callback_vtable_navigator(&navigator_table);
    velunor_ffi_fn_init_callback_vtable_formatter(&formatter_table);
    velunor_ffi_fn_init_callback_vtable_linkopener(&link_table);
  }
  // The screens and their link go first: they hold the session, which the
  // harness waits to see released.
  void TearDown() override {
    keyboard_.reset();
    slot_.reset();
    runtime_->shutdown_and_join();
    CoreCallStatus status{};
    for (const auto expiry : extension_.expiries) velunor_ffi_fn_free_keyboardfinishexpiry(expiry, &status);
    extension = nullptr;
  }

  ScreenParts parts() {
    auto ports = testing::lift<gen::ScreenPorts>(bytes({be64(1), be64(3), be64(5), {0}}));
    EXPECT_TRUE(ports) << ports.error().display();
    return ScreenParts::make(protocol::generated::Platform::ios, {}, std::nullopt, std::move(*ports));
  }
  BarCoreParts core() {
    return BarCoreParts{*h_.session, [](const std::string&) { return true; }, nullptr, clock_, slot_};
  }
  // A keyboard over the extension's ports 21, 23 and 25.
  std::shared_ptr<KeyboardScreen> spawn(bool set_up = true) {
    auto ports = testing::lift<gen::KeyboardScreenPorts>(bytes({be64(21), be64(23), be64(25)}));
    EXPECT_TRUE(ports) << ports.error().display();
    return KeyboardScreen::spawn(runtime_->handle(), parts_, core(), std::move(*ports),
                                 features::keyboard::KeyboardFacts{set_up});
  }

  // The keyboard's handle as the extension holds it, a fresh one per call.
  std::uint64_t handle() const {
    CoreCallStatus status{};
    return velunor_ffi_fn_clone_keyboardscreen(handle_, &status);
  }
  void press(void (*export_)(std::uint64_t, CoreCallStatus*)) const {
    CoreCallStatus status{};
    export_(handle(), &status);
    EXPECT_EQ(outcome(status), "0");
  }
  void home_up(bool held) const {
    CoreCallStatus status{};
    velunor_ffi_fn_method_keyboardscreen_home_up(handle(), held ? 1 : 0, &status);
    EXPECT_EQ(outcome(status), "0");
  }
  // The extension's finish time is the odd handle 41.
  void home_left() const {
    CoreCallStatus status{};
    velunor_ffi_fn_method_keyboardscreen_home_left(handle(), 41, &status);
    EXPECT_EQ(outcome(status), "0");
  }
  std::shared_ptr<KeyboardScreen> start() {
    keyboard_ = spawn();
    handle_ = Converter<std::shared_ptr<KeyboardScreen>>::lower(keyboard_);
    return keyboard_;
  }
  void stop() {
    CoreCallStatus status{};
    velunor_ffi_fn_free_keyboardscreen(handle_, &status);
    keyboard_.reset();
  }

  // Every input sent so far reduced and its port calls run; then the frame.
  KeyboardFrameName drained_frame() {
    auto done = std::make_shared<std::latch>(1);
    (void)runtime_->handle().spawn(drain_into(*slot_->link(), done));
    done->wait();
    return keyboard_->state().frame.name;
  }
  // The extension's expiry handed over with the held time, as it calls it
  // from a thread of its own.
  std::thread expire() {
    std::uint64_t expiry = 0;
    {
      std::lock_guard lock(extension_.mutex);
      EXPECT_FALSE(extension_.expiries.empty());
      if (!extension_.expiries.empty()) expiry = extension_.expiries.back();
    }
    CoreCallStatus status{};
    const std::uint64_t receiver = velunor_ffi_fn_clone_keyboardfinishexpiry(expiry, &status);
    return std::thread([receiver] {
      CoreCallStatus called{};
      velunor_ffi_fn_method_keyboardfinishexpiry_expired(receiver, &called);
      EXPECT_EQ(outcome(called), "0");
    });
  }
  // A dictation the key started and let go of early: the next tap finishes.
  void tap_to_finish() {
    h_.arm();
    press(velunor_ffi_fn_method_keyboardscreen_home_down);
    (void)h_.await(st::phase_is<DictationPhase::Listening>());
    h_.started();
    home_up(false);
  }

  Extension extension_;
  std::shared_ptr<BarSlot> slot_ = std::make_shared<BarSlot>();
  st::SessionHarness h_{ScreenFanOut::options(slot_)};
  // The keyboard's own clock: its timers and the expiry's limit.
  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
  std::shared_ptr<async::CoreRuntime> runtime_ = async::CoreRuntime::with_workers(2, "keyboard-screen").value();
  ScreenParts parts_ = parts();
  std::shared_ptr<KeyboardScreen> keyboard_;
  std::uint64_t handle_ = 0;
};

TEST_F(KeyboardScreenTest, AKeyboardTakesOnlyAnEmptySlotAndLetsGoOfThePortsItWasGiven) {
  auto bar_ports = testing::lift<gen::BarScreenPorts>(bytes({be64(61), be64(63), be64(65), be64(67)}));
  ASSERT_TRUE(bar_ports);
  const auto bar = BarScreen::spawn(runtime_->handle(), parts_, core(), std::move(*bar_ports));
  EXPECT_EQ(spawn(), nullptr);
  for (const char* freed : {"free 21", "free 23", "free 25"}) EXPECT_EQ(extension_.count(freed), 1) << freed;
  ASSERT_TRUE(slot_->link());
  EXPECT_TRUE(std::holds_alternative<SessionScreenLink::Bar>(slot_->link()->value)) << "the bar keeps the slot";

  // A keyboard in a slot of its own; a second keyboard is refused alike.
  slot_ = std::make_shared<BarSlot>();
  const auto first = spawn();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(std::holds_alternative<SessionScreenLink::Keyboard>(slot_->link()->value));
  EXPECT_EQ(spawn(), nullptr);
  EXPECT_EQ(extension_.count("free 21"), 2);
}

TEST_F(KeyboardScreenTest, ThroughItsExportsTheKeyboardIsObservedReadAndRefusesWhatCannotBeLifted) {
  start();
  CoreCallStatus status{};
  velunor_ffi_fn_method_keyboardscreen_observe(handle(), 11, &status);
  EXPECT_EQ(outcome(status), "0");
  (void)extension_.wait_for_revision(11, 1);
  EXPECT_EQ(drained_frame(), KeyboardFrameName::ready);

  // Facts that say the keyboard is not set up: its off frame, published.
  velunor_ffi_fn_method_keyboardscreen_facts(handle(), shell_buffer({0}), &status);
  EXPECT_EQ(outcome(status), "0");
  EXPECT_EQ(drained_frame(), KeyboardFrameName::notSetUp);
  const auto revision = velunor_ffi_fn_method_keyboardscreen_revision(handle(), &status);
  EXPECT_EQ(extension_.wait_for_revision(11, revision), revision);
  EXPECT_EQ(testing::received(velunor_ffi_fn_method_keyboardscreen_state(handle(), &status)),
            lowered(keyboard_->state()));

  struct Row {
    const char* what;
    std::string outcome;
    std::string refusal;
  };
  auto up = [&](std::int8_t held) {
    CoreCallStatus refused{};
    velunor_ffi_fn_method_keyboardscreen_home_up(handle(), held, &refused);
    return outcome(refused);
  };
  auto told = [&](const Bytes& facts) {
    CoreCallStatus refused{};
    velunor_ffi_fn_method_keyboardscreen_facts(handle(), shell_buffer(facts), &refused);
    return outcome(refused);
  };
  // The extension's own presses object, handle 31, called through the
  // export a core implementation would be.
  auto pressed = [](const Bytes& press) {
    CoreCallStatus refused{};
    velunor_ffi_fn_method_keyboardpresses_began(31, shell_buffer(press), &refused);
    return outcome(refused);
  };
  const std::vector<Row> rows{
      {"a held byte of 2", up(2), "2 Failed to convert arg 'held':"},
      {"facts with a set-up byte of 2", told({2}), "2 Failed to convert arg 'facts':"},
      {"facts with a byte too many", told({1, 0}), "2 Failed to convert arg 'facts':"},
      {"a press of source 3", pressed(bytes({testing::tag(3), {0}})), "2 Failed to convert arg 'press':"},
  };
  for (const auto& row : rows) EXPECT_TRUE(row.outcome.starts_with(row.refusal)) << row.what << ": " << row.outcome;
  EXPECT_EQ(drained_frame(), KeyboardFrameName::notSetUp);
  EXPECT_EQ(velunor_ffi_fn_method_keyboardscreen_revision(handle(), &status), revision);
  EXPECT_EQ(extension_.count("began"), 0) << "no press reached the extension";
  stop();
}

TEST_F(KeyboardScreenTest, ADictationFromTheKeyIsListenedToWrittenInsertedAndThenReady) {
  start();
  CoreCallStatus status{};
  velunor_ffi_fn_method_keyboardscreen_observe(handle(), 11, &status);
  std::vector<KeyboardFrameName> frames;
  h_.arm();
  press(velunor_ffi_fn_method_keyboardscreen_home_down);
  (void)h_.await(st::phase_is<DictationPhase::Listening>());
  h_.started();
  h_.emit(R"({"type":"sessionAccepted"})");
  h_.microphone->push(audio::testing::quiet_tone_tenths(3));
  h_.emit(R"({"type":"transcriptPartial","text":"hello"})");
  (void)h_.await_phase(st::phase_is<DictationPhase::Listening>());
  frames.push_back(drained_frame());

  h_.clock->advance(async::Duration::from_millis(500));
  home_up(true);
  ASSERT_TRUE(h_.microphone->await_closes(1));
  h_.microphone->drained();
  h_.emit(R"({"type":"transcriptFinal","text":"hello world"})");
  (void)h_.await_phase(st::phase_is<DictationPhase::Writing>());
  frames.push_back(drained_frame());
  EXPECT_FALSE(keyboard_->state().frame.button) << "no Cancel before writing has lasted";

  h_.plan(h_.insert_at_caret("hello world"));
  (void)h_.await_phase(st::phase_is<DictationPhase::Executing>());
  (void)h_.advance_until([&](const SessionEvent&) { return !h_.server->action_results().empty(); });
  (void)h_.await(st::event_is<SessionEvent::Template>());
  h_.emit(R"({"type":"sessionCompleted","outcome":"applied","actionId":"22222222-2222-4222-8222-222222222222"})");
  h_.await_dictation_over();
  frames.push_back(drained_frame());
  EXPECT_FALSE(keyboard_->state().frame.button) << "the dictation came from the home key: no Undo";

  // The cancel offer's timer, now stale, and the notice's both run out.
  const auto revision = keyboard_->revision();
  clock_->wait_for_sleepers(2);
  clock_->advance(async::Duration::from_seconds(3));
  (void)extension_.wait_for_revision(11, revision + 1);
  frames.push_back(drained_frame());
  EXPECT_EQ(frames, (std::vector<KeyboardFrameName>{KeyboardFrameName::listening, KeyboardFrameName::writing,
                                                    KeyboardFrameName::inserted, KeyboardFrameName::ready}));
  EXPECT_EQ(protocol::text::utf8_from_utf16(h_.field->units()), "Hello hello world");
  EXPECT_EQ(extension_.count("began"), 1);
  EXPECT_EQ(extension_.count("count"), 1);
  EXPECT_EQ(extension_.count("hold"), 0) << "the key's screen was never left";
  stop();
}

TEST_F(KeyboardScreenTest, ALetGoKeyKeepsDictatingAndLeavingHoldsTheTimeUntilTheSessionLetsGo) {
  start();
  tap_to_finish();
  EXPECT_EQ(drained_frame(), KeyboardFrameName::listening);
  EXPECT_EQ(keyboard_->state().frame.key.label, "Finish dictating");
  EXPECT_EQ(keyboard_->state().frame.hint, "Tap to finish");
  EXPECT_TRUE(std::holds_alternative<DictationPhase::Listening>(h_.session->phase().value))
      << "letting go of the key did not end the hold";
  EXPECT_TRUE(h_.microphone->closes().empty());

  // Leaving ends the hold and keeps the extension's time.
  home_left();
  ASSERT_TRUE(h_.microphone->await_closes(1));
  extension_.wait_for("hold");
  EXPECT_EQ(extension_.count("hold"), 1);
  // The time runs out: the session winds up, and only then the call returns.
  auto extension_thread = expire();
  extension_thread.join();
  EXPECT_EQ(extension_.count("release"), 0) << "run out, not released";
  // The expiry again, now for a time no longer held: at once.
  expire().join();
  stop();
}

TEST_F(KeyboardScreenTest, DroppingTheKeyboardReleasesTheHeldTimeAndAnExpiryAfterItReturnsAtOnce) {
  start();
  tap_to_finish();
  home_left();
  extension_.wait_for("hold");
  // The extension lets go of the keyboard; the core's slot does too.
  stop();
  slot_ = std::make_shared<BarSlot>();
  extension_.wait_for("release");
  EXPECT_EQ(extension_.count("release"), 1);
  expire().join();
}

}  // namespace
}  // namespace velunor::ffi::screens::keyboard::keyboard_screen_test
