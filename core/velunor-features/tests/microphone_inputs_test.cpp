// The microphone list: its reducer and state as tables, and the spoken
// level.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "microphone_inputs_cases.hpp"
#include "screen_fixture.hpp"
#include "velunor/audio/level/meter_input.hpp"
#include "velunor/audio/microphone/inputs_listener.hpp"
#include "velunor/features/microphone/meter/meter_controller.hpp"
#include "velunor/features/microphone/meter/meter_speech.hpp"
#include "velunor/features/microphone/microphone_inputs_screen.hpp"

namespace velunor::features::microphone::inputs_test {

In intent(Intent value) { return {In::Intent{std::move(value)}}; }
In enter() { return intent({Intent::enter{}}); }
In leave() { return intent({Intent::leave{}}); }
In listed(MicrophoneInputList list, std::uint64_t generation, MicrophonePick chosen = system_default(),
          bool fallback = false) {
  return {In::Listed{std::move(list), std::move(chosen), generation, fallback}};
}
In started(std::uint64_t generation) { return {In::MeterStarted{{}, generation}}; }
In refused(Failure failure, std::uint64_t generation) {
  return {In::MeterStarted{std::unexpected(std::move(failure)), generation}};
}
In ended(Failure failure, std::uint64_t generation) { return {In::MeterEnded{std::move(failure), generation}}; }

Effect list(std::uint64_t generation) { return {Effect::List{generation}}; }
Effect start(const MicrophoneInput& input, std::uint64_t generation) {
  return {Effect::StartMeter{input.id, generation}};
}
Effect gate(bool on, std::uint64_t generation = 0) { return {Effect::Gate{on, generation}}; }
const Effect stop_meter{Effect::StopMeter{}};
const Effect observe{Effect::StartObserving{}};
const Effect unobserve{Effect::StopObserving{}};
const Effect choice_changed{Effect::ChoiceChanged{}};

MicrophonePhase metering(const MicrophoneInput& input, MicrophoneSource source) {
  return {MicrophonePhase::Metering{{input, source}}};
}

// A model fed the steps before the last; the last step's effects are what a
// row checks, unless it checks them all.
struct Fed {
  MicrophoneInputsModel model;
  std::vector<Effect> effects;  // of every step, in order
};
Fed feed(MicrophoneInputsHost host, std::vector<In> steps) {
  Fed fed{MicrophoneInputsModel(host), {}};
  for (auto& step : steps) {
    auto effects = fed.model.reduce(std::move(step));
    fed.effects.insert(fed.effects.end(), effects.begin(), effects.end());
  }
  return fed;
}

// Entered and metering `input` (the system default) with meter generation 1.
std::vector<In> metering_built_in() { return {enter(), listed(list_of({built_in}), 1), started(1)}; }
std::vector<In> then(std::vector<In> steps, std::vector<In> more) {
  for (auto& step : more) steps.push_back(std::move(step));
  return steps;
}

TEST(MicrophoneInputsModelTest, EachSequenceGivesExactlyItsEffectsAndPhase) {
  using enum MicrophoneInputsHost;
  const std::string long_id(513, 'x');
  struct Row {
    const char* what;
    MicrophoneInputsHost host;
    std::vector<In> steps;
    std::vector<Effect> effects;  // of all steps
    MicrophonePhase phase;
  };
  const MicrophonePhase idle{MicrophonePhase::Idle{}};
  const MicrophonePhase listing{MicrophonePhase::Listing{}};
  const std::vector<Effect> to_meter_built_in{observe,      list(1), stop_meter, gate(false), start(built_in, 1),
                                              gate(true, 1)};
  auto after_meter = [&](std::vector<Effect> more) {
    auto all = to_meter_built_in;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const std::vector<Row> rows{
      {"a select before enter", settings, {intent({Intent::select{pick("usb")}})}, {}, idle},
      {"every intent but enter before enter",
       settings,
       {leave(),
        intent({Intent::recheck{}}),
        intent({Intent::tryAgain{}}),
        intent({Intent::openMicrophoneSettings{}}),
        {In::InputsChanged{}}},
       {},
       idle},
      {"enter twice", settings, {enter(), enter()}, {observe, list(1)}, listing},
      {"an empty list",
       settings,
       {enter(), listed(list_of({}), 1)},
       {observe, list(1), stop_meter, gate(false)},
       {MicrophonePhase::Unavailable{no_input}}},
      {"a route starts and its start opens the gate", settings, metering_built_in(), to_meter_built_in,
       metering(built_in, MicrophoneSource::SystemDefault)},
      {"a listing of an older generation",
       settings,
       {enter(), intent({Intent::recheck{}}), listed(list_of({built_in}), 1)},
       {observe, list(1), list(2)},
       listing},
      {"an older start's answer after a newer start",
       settings,
       {enter(), listed(list_of({built_in}), 1), intent({Intent::recheck{}}), listed(list_of({usb}), 2), started(1),
        started(2)},
       {observe, list(1), stop_meter, gate(false), start(built_in, 1), list(2), stop_meter, gate(false), start(usb, 2),
        gate(true, 2)},
       metering(usb, MicrophoneSource::SystemDefault)},
      {"a refused start",
       setup,
       {enter(), listed(list_of({built_in}), 1), refused(denied, 1)},
       {observe, list(1), stop_meter, gate(false), start(built_in, 1)},
       {MicrophonePhase::Failed{built_in, denied}}},
      {"leave while metering, then the listing that was in flight", settings,
       then(metering_built_in(), {intent({Intent::recheck{}}), leave(), listed(list_of({usb}), 2)}),
       after_meter({list(2), stop_meter, gate(false), unobserve}), idle},
      {"the same input relisted under a new name", settings,
       then(metering_built_in(),
            {intent({Intent::recheck{}}), listed(list_of({{built_in.id, "Renamed", true}, usb}), 2)}),
       after_meter({list(2)}), metering({built_in.id, "Renamed", true}, MicrophoneSource::SystemDefault)},
      {"the pending input relisted keeps its start",
       settings,
       {enter(), listed(list_of({built_in}), 1), intent({Intent::recheck{}}),
        listed(list_of({{built_in.id, "Renamed", true}}), 2), started(1)},
       {observe, list(1), stop_meter, gate(false), start(built_in, 1), list(2), gate(true, 1)},
       metering({built_in.id, "Renamed", true}, MicrophoneSource::SystemDefault)},
      {"the metered input disconnects", settings, then(metering_built_in(), {ended(disconnected, 1)}),
       after_meter({stop_meter, gate(false), list(2)}), listing},
      {"the disconnected input is left out of the next routing only", settings,
       then(metering_built_in(), {ended(disconnected, 1), listed(list_of({built_in, usb}), 2), started(3),
                                  intent({Intent::recheck{}}), listed(list_of({built_in, usb}), 3)}),
       after_meter({stop_meter, gate(false), list(2), stop_meter, gate(false), start(usb, 3), gate(true, 3), list(3),
                    stop_meter, gate(false), start(built_in, 4)}),
       metering(usb, MicrophoneSource::SystemDefault)},
      {"the meter fails while metering",
       settings,
       then(metering_built_in(), {ended(capture_failed, 1)}),
       after_meter({stop_meter, gate(false)}),
       {MicrophonePhase::Failed{built_in, capture_failed}}},
      {"an end of an older run", settings,
       then(metering_built_in(), {intent({Intent::recheck{}}), listed(list_of({usb}), 2), ended(capture_failed, 1)}),
       after_meter({list(2), stop_meter, gate(false), start(usb, 2)}),
       metering(built_in, MicrophoneSource::SystemDefault)},
      {"a try again after a failure restarts the meter",
       settings,
       {enter(), listed(list_of({built_in}), 1), refused(capture_failed, 1), intent({Intent::tryAgain{}}),
        listed(list_of({built_in}), 2)},
       {observe, list(1), stop_meter, gate(false), start(built_in, 1), list(2), stop_meter, gate(false),
        start(built_in, 2)},
       {MicrophonePhase::Failed{built_in, capture_failed}}},
      {"fallback changed in settings",
       settings,
       {intent({Intent::fallbackChanged{}}), enter(), intent({Intent::fallbackChanged{}})},
       {choice_changed, observe, list(1), choice_changed, list(2)},
       listing},
      {"fallback changed in setup",
       setup,
       {enter(), intent({Intent::fallbackChanged{}})},
       {observe, list(1), list(2)},
       listing},
      {"a select in settings",
       settings,
       {enter(), intent({Intent::select{pick("usb")}})},
       {observe, list(1), {Effect::Choose{pick("usb")}}, choice_changed, list(2)},
       listing},
      {"a select of the system default in setup",
       setup,
       {enter(), intent({Intent::select{system_default()}})},
       {observe, list(1), {Effect::Choose{system_default()}}, list(2)},
       listing},
      {"selects of unusable ids",
       settings,
       {enter(), intent({Intent::select{pick("")}}), intent({Intent::select{pick(long_id)}}),
        intent({Intent::select{pick("usb\tmic")}}), intent({Intent::select{pick("usb\u200Bmic")}})},
       {observe, list(1)},
       listing},
      {"open settings in settings",
       settings,
       {enter(), intent({Intent::openMicrophoneSettings{}})},
       {observe, list(1), {Effect::OpenSettings{}}},
       listing},
      {"open settings in setup",
       setup,
       {enter(), intent({Intent::openMicrophoneSettings{}})},
       {observe, list(1)},
       listing},
      {"a list change while entered", setup, {enter(), {In::InputsChanged{}}}, {observe, list(1), list(2)}, listing},
  };
  for (const auto& row : rows) {
    const auto fed = feed(row.host, row.steps);
    EXPECT_EQ(fed.effects, row.effects) << row.what;
    EXPECT_EQ(fed.model.phase(), row.phase) << row.what;
  }
}

TEST(MicrophoneInputsModelTest, ASelectIsKeptAsTheChoiceUntilAListingAnswersAnother) {
  auto fed = feed(MicrophoneInputsHost::settings, {enter(), intent({Intent::select{pick("usb")}})});
  EXPECT_EQ(fed.model.state().selection, pick("usb"));
  fed.model.reduce(listed(list_of({built_in}), 2, pick("headset")));
  EXPECT_EQ(fed.model.state().selection, pick("headset")) << "the stored choice wins";
}

// The options as "title" or "title (missing)".
std::vector<std::string> titles(const MicrophoneInputsState& state) {
  std::vector<std::string> out;
  for (const auto& option : state.options) out.push_back(option.title + (option.missing ? " (missing)" : ""));
  return out;
}

TEST(MicrophoneInputsModelTest, TheStateShowsTheOptionsAndTheNoticeOfEachPhaseAndHost) {
  using enum MicrophoneInputsHost;
  struct Notice {
    std::string message;
    std::string control;  // "id|title", empty for none
    std::optional<Intent> intent;
  };
  struct Row {
    const char* what;
    MicrophoneInputsHost host;
    std::vector<In> steps;
    std::vector<std::string> options;
    MicrophonePick selection;
    bool metering;
    std::optional<Notice> notice;
  };
  const Notice use_default{"Your chosen microphone isn't connected.",
                           "microphone.input.notice.useDefault|Use the system default",
                           Intent{Intent::select{system_default()}}};
  const std::vector<Row> rows{
      {"not entered", settings, {}, {"System default"}, system_default(), false, std::nullopt},
      {"listing", settings, {enter()}, {"System default"}, system_default(), false, std::nullopt},
      {"no input at all",
       settings,
       {enter(), listed(list_of({}), 1)},
       {"System default"},
       system_default(),
       false,
       Notice{"No microphone is connected.", "", std::nullopt}},
      {"a listed system default",
       settings,
       then(metering_built_in(), {}),
       {"System default", "Built-in Audio Analog Stereo"},
       system_default(),
       true,
       std::nullopt},
      {"a system default that is listed names it",
       settings,
       {enter(), listed(list_of({built_in, usb}, "usb"), 1), started(1)},
       {"System default (USB Microphone)", "Built-in Audio Analog Stereo", "USB Microphone"},
       system_default(),
       true,
       std::nullopt},
      {"a system default that names no listed input",
       settings,
       {enter(), listed(list_of({built_in}, "gone"), 1), started(1)},
       {"System default", "Built-in Audio Analog Stereo"},
       system_default(),
       true,
       std::nullopt},
      {"the chosen input missing, no fallback",
       settings,
       {enter(), listed(list_of({built_in}), 1, pick("usb"))},
       {"System default", "Built-in Audio Analog Stereo", "Chosen microphone (not connected) (missing)"},
       pick("usb"),
       false,
       use_default},
      {"the chosen input missing, with fallback",
       settings,
       {enter(), listed(list_of({built_in}), 1, pick("usb"), true), started(1)},
       {"System default", "Built-in Audio Analog Stereo", "Chosen microphone (not connected) (missing)"},
       pick("usb"),
       true,
       Notice{"Your chosen microphone isn't connected. Using Built-in Audio Analog Stereo for now.", "", std::nullopt}},
      {"the chosen input metered",
       setup,
       {enter(), listed(list_of({built_in, usb}), 1, pick("usb")), started(1)},
       {"System default", "Built-in Audio Analog Stereo", "USB Microphone"},
       pick("usb"),
       true,
       std::nullopt},
      {"not authorized in settings",
       settings,
       {enter(), listed(list_of({built_in}), 1), refused(denied, 1)},
       {"System default", "Built-in Audio Analog Stereo"},
       system_default(),
       false,
       Notice{"macOS is blocking the microphone", "microphone.input.notice.openSettings|Open Settings",
              Intent{Intent::openMicrophoneSettings{}}}},
      {"not authorized in setup",
       setup,
       {enter(), listed(list_of({built_in}), 1), refused(denied, 1)},
       {"System default", "Built-in Audio Analog Stereo"},
       system_default(),
       false,
       Notice{"Velunor can't hear Built-in Audio Analog Stereo right now.",
              "microphone.input.notice.tryAgain|Try again", Intent{Intent::tryAgain{}}}},
      {"a capture that failed",
       settings,
       then(metering_built_in(), {ended(capture_failed, 1)}),
       {"System default", "Built-in Audio Analog Stereo"},
       system_default(),
       false,
       Notice{"Velunor can't hear Built-in Audio Analog Stereo right now.",
              "microphone.input.notice.tryAgain|Try again", Intent{Intent::tryAgain{}}}},
      {"the chosen input's start refused as missing",
       settings,
       {enter(), listed(list_of({built_in}), 1), refused(chosen_missing, 1)},
       {"System default", "Built-in Audio Analog Stereo"},
       system_default(),
       false,
       use_default},
  };
  for (const auto& row : rows) {
    const auto state = feed(row.host, row.steps).model.state();
    EXPECT_EQ(state.use_label, "Use") << row.what;
    EXPECT_EQ(state.level_label, "Level") << row.what;
    EXPECT_EQ(state.level_hint, "Say something \u2014 the bars should reach halfway.") << row.what;
    EXPECT_EQ(titles(state), row.options) << row.what;
    EXPECT_EQ(state.selection, row.selection) << row.what;
    EXPECT_EQ(state.metering, row.metering) << row.what;
    ASSERT_EQ(state.notice.has_value(), row.notice.has_value()) << row.what;
    if (!row.notice) continue;
    EXPECT_EQ(state.notice->message, row.notice->message) << row.what;
    ASSERT_EQ(state.notice->control.has_value(), !row.notice->control.empty()) << row.what;
    if (!state.notice->control) continue;
    const auto& control = *state.notice->control;
    EXPECT_EQ(control.id + "|" + control.title, row.notice->control) << row.what;
    EXPECT_EQ(control.intent, *row.notice->intent) << row.what;
    EXPECT_EQ(control.role, generated::ControlRole{generated::ControlRole::secondary{}}) << row.what;
    EXPECT_TRUE(control.enabled && !control.busy) << row.what;
  }
}

TEST(MeterSpeechTest, EachLevelReadsAsItsBand) {
  struct Row {
    float level;
    const char* value;
  };
  const std::vector<Row> rows{
      {0.0F, "Nothing heard"},  {0.049F, "Nothing heard"},
      {0.05F, "Quiet"},         {0.35F, "About halfway"},
      {0.69F, "About halfway"}, {0.7F, "Loud"},
      {1.0F, "Loud"},           {std::numeric_limits<float>::quiet_NaN(), "Loud"},
  };
  for (const auto& row : rows) {
    const auto speech = meter::meter_speech(row.level);
    EXPECT_EQ(speech.label, "Level");
    EXPECT_EQ(speech.value, row.value) << row.level;
  }
  EXPECT_EQ(meter::meter_speech(std::nextafter(0.05F, 0.0F)).value, "Nothing heard") << "just below the threshold";
}

// ---- The shell ------------------------------------------------------------

// What the shell was asked, in one log, and every level it was told; a
// level observer that checks no reading arrives between the 0.0 of a closed
// gate and the next start of the meter.

}  // namespace velunor::features::microphone::inputs_test
