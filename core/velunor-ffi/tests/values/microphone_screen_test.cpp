// The microphone list as the shell holds it: the shell's inputs, meter,
// permission, choice and level observer as C tables registered through the
// real exports, the screen and its level sinks driven through theirs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sample_buffers.hpp"
#include "values/scripted_shell.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/ffi/generated/microphone_ports_converters.hpp"
#include "velunor/ffi/generated/screen_ports_converters.hpp"
#include "velunor/ffi/generated/settings_ports_converters.hpp"
#include "velunor/ffi/generated/setup_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/screens/microphone/microphone_bridges.hpp"
#include "velunor/ffi/screens/microphone/microphone_inputs_screen.hpp"

namespace velunor::ffi::screens::microphone_tests {

namespace gen = generated;
using features::generated::MicrophoneInputsState;
using testing::Bytes;
using testing::bytes;
using testing::i64;
using testing::outcome;
using testing::received;
using testing::shell_buffer;
using testing::tag;
using testing::text;
using testing::text_of;

Bytes be64(std::uint64_t value) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  return out;
}

// One input as the shell lists it, and the list with no system default.
Bytes listed(const std::string& id, const std::string& name, bool built_in) {
  return bytes({text(id), text(name), {static_cast<std::uint8_t>(built_in ? 1 : 0)}});
}
const Bytes one_input = bytes({tag(1), listed("built-in", "Built-in Audio Analog Stereo", true), {0}});

// The shell: its calls in one log, each level it was told with its thread,
// the sink handles its meter was given, and its answers.
struct Shell {
  std::mutex mutex;
  std::condition_variable seen;
  std::vector<std::string> log;
  std::vector<float> levels;
  std::vector<std::thread::id> level_threads;
  std::vector<std::uint64_t> sinks;
  std::vector<std::uint64_t> listeners;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> told;  // observer handle, revision
  Bytes meter_answer{0};
  Bytes chosen{0};

  void add(std::string line) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(line));
    seen.notify_all();
  }
  void wait(const std::function<bool()>& done) {
    std::unique_lock lock(mutex);
    seen.wait(lock, done);
  }
  std::vector<std::string> wait_for(const std::string& line) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return std::find(log.begin(), log.end(), line) != log.end(); });
    return log;
  }
};
Shell* shell = nullptr;

void slot_free(std::uint64_t) {}
std::uint64_t slot_clone(std::uint64_t handle) { return handle; }

const MicrophoneInputsCallbackTable inputs_table{
    slot_free, slot_clone,
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) {
      shell->add("available");
      *result = shell_buffer(one_input);
    },
    [](std::uint64_t, std::uint64_t listener, std::int8_t*, CoreCallStatus*) {
      {
        std::lock_guard lock(shell->mutex);
        shell->listeners.push_back(listener);
      }
      shell->add("inputs start");
    },
    [](std::uint64_t, std::int8_t*, CoreCallStatus*) { shell->add("inputs stop"); }};

const LevelMeterCallbackTable meter_table{
    slot_free, slot_clone,
    [](std::uint64_t, CoreBuffer input, std::uint64_t meter, CoreBuffer* result, CoreCallStatus*) {
      Bytes answer;
      {
        std::lock_guard lock(shell->mutex);
        shell->sinks.push_back(meter);
        answer = shell->meter_answer;
      }
      shell->add("meter start " + text_of(input));
      *result = shell_buffer(answer);
    },
    [](std::uint64_t, std::int8_t*, CoreCallStatus*) { shell->add("meter stop"); }};

const MicrophonePermissionCallbackTable permission_table{
    slot_free, slot_clone,
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) { *result = shell_buffer(tag(2)); },  // authorized
    [](std::uint64_t, std::uint64_t, std::int8_t*, CoreCallStatus*) {}};

const MicrophoneChoiceCallbackTable choice_table{
    slot_free, slot_clone,
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) {
      std::lock_guard lock(shell->mutex);
      *result = shell_buffer(shell->chosen);
    },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) { *result = 0; },
    [](std::uint64_t, CoreBuffer input, std::int8_t*, CoreCallStatus*) {
      const auto chosen = received(input);
      shell->add(chosen == Bytes{0} ? "choose default" : "choose " + std::string(chosen.begin() + 5, chosen.end()));
    }};

const LevelObserverCallbackTable levels_table{slot_free, slot_clone,
                                              [](std::uint64_t, float value, std::int8_t*, CoreCallStatus*) {
                                                std::lock_guard lock(shell->mutex);
                                                shell->levels.push_back(value);
                                                shell->level_threads.push_back(std::this_thread::get_id());
                                                shell->seen.notify_all();
                                              }};

const ScreenObserverCallbackTable observer_table{
    slot_free, slot_clone, [](std::uint64_t handle, std::uint64_t revision, std::int8_t*, CoreCallStatus*) {
      std::lock_guard lock(shell->mutex);
      shell->told.emplace_back(handle, revision);
      shell->seen.notify_all();
    }};

const NavigatorCallbackTable navigator_table{
    slot_free, slot_clone, [](std::uint64_t, CoreBuffer destination, std::int8_t*, CoreCallStatus*) {
      shell->add("navigate " + std::to_string(int{received(destination).back()}));
    }};

// The shell's calls on the core's objects: each takes over the reference of
// the handle it is given, so the shell hands every call a fresh clone.
std::uint64_t screen_ref(std::uint64_t handle) {
  CoreCallStatus status{};
  return velunor_ffi_fn_clone_microphoneinputsscreen(handle, &status);
}
std::uint64_t sink_ref(std::uint64_t handle) {
  CoreCallStatus status{};
  return velunor_ffi_fn_clone_levelsink(handle, &status);
}
// One loud buffer that is due at once.
void feed(std::uint64_t sink) {
  CoreCallStatus status{};
  velunor_ffi_fn_method_levelsink_buffer(sink_ref(sink), 0.5F, 1632, 48'000.0, &status);
  EXPECT_EQ(outcome(status), "0");
}

class MicrophoneScreenObject : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = &shell_;
    velunor_ffi_fn_init_callback_vtable_microphoneinputs(&inputs_table);
    velunor_ffi_fn_init_callback_vtable_levelmeter(&meter_table);
    velunor_ffi_fn_init_callback_vtable_microphonepermission(&permission_table);
    velunor_ffi_fn_init_callback_vtable_microphonechoice(&choice_table);
    velunor_ffi_fn_init_callback_vtable_levelobserver(&levels_table);
    velunor_ffi_fn_init_callback_vtable_screenobserver(&observer_table);
    velunor_ffi_fn_init_callback_vtable_navigator(&navigator_table);
    // The screen parts' other ports, never called here.
    velunor_ffi_fn_init_callback_vtable_formatter(testing::slots_only<FormatterCallbackTable, slot_free, slot_clone>());
    velunor_ffi_fn_init_callback_vtable_linkopener(
        testing::slots_only<LinkOpenerCallbackTable, slot_free, slot_clone>());
  }
  void TearDown() override {
    CoreCallStatus status{};
    if (handle_) velunor_ffi_fn_free_microphoneinputsscreen(handle_, &status);
    runtime_->shutdown_and_join();
    // The shell lets go of the objects the core handed it.
    for (const auto sink : shell_.sinks) velunor_ffi_fn_free_levelsink(sink, &status);
    for (const auto listener : shell_.listeners) velunor_ffi_fn_free_inputslistener(listener, &status);
    shell = nullptr;
  }

  // The screen over the shell's ports 21 to 29, through its handle.
  void spawn(features::generated::MicrophoneInputsHost host = features::generated::MicrophoneInputsHost::settings) {
    auto parts_ports = testing::lift<gen::ScreenPorts>(bytes({be64(1), be64(3), be64(5), {0}}));
    ASSERT_TRUE(parts_ports) << parts_ports.error().display();
    const auto parts =
        ScreenParts::make(protocol::generated::Platform::macos, {}, std::nullopt, std::move(*parts_ports));
    auto ports = testing::lift<gen::MicrophoneInputsPorts>(bytes({be64(21), be64(23), be64(25), be64(27), be64(29)}));
    ASSERT_TRUE(ports) << ports.error().display();
    const std::shared_ptr<gen::MicrophoneInputsScreen> screen =
        MicrophoneInputsScreen::spawn(runtime_->handle(), parts, host, std::move(*ports), nullptr);
    handle_ = Converter<std::shared_ptr<gen::MicrophoneInputsScreen>>::lower(screen);
    CoreCallStatus status{};
    observer_ += 2;
    velunor_ffi_fn_method_microphoneinputsscreen_observe(screen_ref(handle_), observer_, &status);
    ASSERT_EQ(outcome(status), "0");
  }
  std::string send(const Bytes& intent) {
    CoreCallStatus status{};
    velunor_ffi_fn_method_microphoneinputsscreen_send(screen_ref(handle_), shell_buffer(intent), &status);
    return outcome(status);
  }
  MicrophoneInputsState state() {
    CoreCallStatus status{};
    auto state = testing::lift<MicrophoneInputsState>(
        received(velunor_ffi_fn_method_microphoneinputsscreen_state(screen_ref(handle_), &status)));
    EXPECT_TRUE(state) << state.error().display();
    return *state;
  }
  // The state once `done` holds, on the revisions the shell's observer is told.
  MicrophoneInputsState wait_for(const std::function<bool(const MicrophoneInputsState&)>& done) {
    for (;;) {
      CoreCallStatus status{};
      const auto revision = velunor_ffi_fn_method_microphoneinputsscreen_revision(screen_ref(handle_), &status);
      auto now = state();
      if (done(now)) return now;
      shell_.wait([&] {
        return std::any_of(shell_.told.begin(), shell_.told.end(),
                           [&](const auto& told) { return told.first == observer_ && told.second > revision; });
      });
    }
  }
  static bool metering(const MicrophoneInputsState& state) { return state.metering; }
  std::uint64_t sink(std::size_t index) {
    std::lock_guard lock(shell_.mutex);
    return shell_.sinks.at(index);
  }

  Shell shell_;
  std::shared_ptr<async::CoreRuntime> runtime_ = async::CoreRuntime::with_workers(2, "velunor-core").value();
  std::uint64_t handle_ = 0;
  std::uint64_t observer_ = 31;  // the shell's observer of the latest screen
};

const Bytes enter = tag(1);
const Bytes leave = tag(2);

TEST_F(MicrophoneScreenObject, TheShellsMeterAnswerDecidesBetweenMeteringAndTheFailedInputsNotice) {
  struct Row {
    const char* what;
    Bytes answer;
    bool metering;
    std::optional<std::string> notice;
  };
  const std::vector<Row> rows{
      {"no failure", {0}, true, std::nullopt},
      {"captureFailed with a code", bytes({{1}, tag(6), i64(-50)}), false,
       "Velunor can't hear Built-in Audio Analog Stereo right now."},
  };
  for (const auto& row : rows) {
    {
      std::lock_guard lock(shell_.mutex);
      shell_.log.clear();
      shell_.meter_answer = row.answer;
    }
    spawn();
    EXPECT_EQ(send(enter), "0");
    const auto shown = wait_for([](const auto& state) { return state.metering || state.notice; });
    EXPECT_EQ(shown.metering, row.metering) << row.what;
    ASSERT_EQ(shown.notice.has_value(), row.notice.has_value()) << row.what;
    if (row.notice) {
      EXPECT_EQ(shown.notice->message, *row.notice) << row.what;
      ASSERT_TRUE(shown.notice->control) << row.what;
      EXPECT_EQ(shown.notice->control->title, "Try again") << row.what;
    }
    CoreCallStatus status{};
    velunor_ffi_fn_free_microphoneinputsscreen(std::exchange(handle_, 0), &status);
    std::vector<std::string> expected{"inputs start", "available", "meter start built-in", "inputs stop"};
    // A refused start left no run to stop.
    if (row.metering) expected.insert(expected.end() - 1, "meter stop");
    EXPECT_EQ(shell_.wait_for("inputs stop"), expected) << row.what;
  }
}

TEST_F(MicrophoneScreenObject, ASinkOfAStoppedRunForwardsNothingAndLevelsComeFromTheCore) {
  spawn();
  send(enter);
  wait_for(metering);
  feed(sink(0));
  shell_.wait([&] { return !shell_.levels.empty(); });
  send(leave);
  wait_for([](const auto& state) { return !state.metering; });
  shell_.wait_for("inputs stop");
  feed(sink(0));
  CoreCallStatus status{};
  velunor_ffi_fn_method_levelsink_end(sink_ref(sink(0)), shell_buffer(tag(4)), &status);
  EXPECT_EQ(outcome(status), "0");

  // Entering again meters on a new sink; its first level follows the 0.0.
  send(enter);
  wait_for(metering);
  feed(sink(1));
  shell_.wait([&] { return shell_.levels.size() >= 3; });
  std::lock_guard lock(shell_.mutex);
  ASSERT_EQ(shell_.levels.size(), 3u);
  EXPECT_GT(shell_.levels[0], 0.0F);
  EXPECT_EQ(shell_.levels[1], 0.0F);
  EXPECT_GT(shell_.levels[2], 0.0F);
  EXPECT_NE(shell_.level_threads[0], std::this_thread::get_id()) << "forwarded by the core's meter task";
  EXPECT_EQ(std::count(shell_.log.begin(), shell_.log.end(), "available"), 2);
}

TEST_F(MicrophoneScreenObject, ReleasingTheShellsLastHandleStopsTheMeterThenTheObservation) {
  spawn(features::generated::MicrophoneInputsHost::setup);
  send(enter);
  wait_for(metering);
  feed(sink(0));
  shell_.wait([&] { return !shell_.levels.empty(); });
  CoreCallStatus status{};
  velunor_ffi_fn_free_microphoneinputsscreen(std::exchange(handle_, 0), &status);
  EXPECT_EQ(outcome(status), "0");
  const auto log = shell_.wait_for("inputs stop");
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"meter stop", "inputs stop"}));
  std::lock_guard lock(shell_.mutex);
  EXPECT_EQ(shell_.levels.back(), 0.0F);
  EXPECT_EQ(std::count(shell_.levels.begin(), shell_.levels.end(), 0.0F), 1);
}

TEST_F(MicrophoneScreenObject, ArgumentsTheBoundaryCannotReadNameThemselvesAndDoNothing) {
  spawn();
  const auto intent = send(tag(9));
  EXPECT_TRUE(intent.starts_with("2 Failed to convert arg 'intent':")) << intent;
  send(enter);
  wait_for(metering);
  CoreCallStatus status{};
  velunor_ffi_fn_method_levelsink_end(sink_ref(sink(0)), shell_buffer(tag(7)), &status);
  const auto failure = outcome(status);
  EXPECT_TRUE(failure.starts_with("2 Failed to convert arg 'failure':")) << failure;
  status = {};
  velunor_ffi_fn_method_microphonechoice_choose(27, shell_buffer({2}), &status);
  const auto input = outcome(status);
  EXPECT_TRUE(input.starts_with("2 Failed to convert arg 'input':")) << input;
  EXPECT_TRUE(state().metering) << "the run did not end";
}

TEST(MicrophoneBridges, AChosenInputThatIsNoUsableIdentifierMeansTheSystemDefault) {
  Shell local;
  shell = &local;
  velunor_ffi_fn_init_callback_vtable_microphonechoice(&choice_table);
  ChoiceBridge bridge(Converter<std::shared_ptr<gen::MicrophoneChoice>>::lift(27));
  EXPECT_EQ(bridge.debug_form(), "ChoiceBridge");
  struct Row {
    const char* what;
    Bytes answer;
    std::optional<std::string> chosen;
  };
  const std::string longest(512, 'a');
  auto some = [](const std::string& id) {
    return bytes({{1}, tag(static_cast<std::int32_t>(id.size())), Bytes(id.begin(), id.end())});
  };
  const std::vector<Row> rows{
      {"absent", {0}, std::nullopt},
      {"empty", some(""), std::nullopt},
      {"513 bytes", some(std::string(513, 'a')), std::nullopt},
      {"a tab", some("usb\tmic"), std::nullopt},
      {"512 bytes", some(longest), longest},
      {"an id", some("usb"), "usb"},
  };
  for (const auto& row : rows) {
    local.chosen = row.answer;
    const auto chosen = bridge.chosen();
    EXPECT_EQ(chosen ? std::optional(chosen->value) : std::nullopt, row.chosen) << row.what;
  }
  bridge.choose(audio::microphone::MicrophoneInputId{"usb"});
  bridge.choose(std::nullopt);
  EXPECT_EQ(local.log, (std::vector<std::string>{"choose usb", "choose default"}));
  EXPECT_EQ(MeterBridge(nullptr).debug_form(), "MeterBridge");
  shell = nullptr;
}

TEST(MicrophoneMeterSpeech, TheExportReadsTheLevelAloud) {
  struct Row {
    float level;
    const char* value;
  };
  for (const auto& row : {Row{0.0F, "Nothing heard"}, Row{0.35F, "About halfway"},
                          Row{std::numeric_limits<float>::quiet_NaN(), "Loud"}}) {
    CoreCallStatus status{};
    EXPECT_EQ(received(velunor_ffi_fn_func_microphone_meter_speech(row.level, &status)),
              bytes({text("Level"), text(row.value)}))
        << row.level;
  }
}

}  // namespace velunor::ffi::screens::microphone_tests
