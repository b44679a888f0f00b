// The microphone list: its reducer and state as tables, the level meter
// controller over a shell meter that feeds its sinks from the test's thread,
// the level gate, the spoken level, and the whole host on the real runtime
// and blocking pool.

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

#include "screen_fixture.hpp"
#include "velunor/audio/level/meter_input.hpp"
#include "velunor/audio/microphone/inputs_listener.hpp"
#include "velunor/features/microphone/meter/meter_controller.hpp"
#include "velunor/features/microphone/meter/meter_speech.hpp"
#include "velunor/features/microphone/microphone_inputs_screen.hpp"

namespace velunor::features::microphone::inputs_test {

using audio::level::MeterInput;
using audio::microphone::MicrophoneAuthorization;
using audio::microphone::MicrophoneInput;
using audio::microphone::MicrophoneInputFailure;
using audio::microphone::MicrophoneInputId;
using audio::microphone::MicrophoneInputList;
using audio::microphone::MicrophoneSource;
using Effect = MicrophoneInputsEffect;
using Failure = MicrophoneInputFailure;
using In = MicrophoneInputsInput;
using Intent = MicrophoneInputsIntent;

const MicrophoneInput built_in{{"built-in"}, "MacBook Microphone", true};
const MicrophoneInput usb{{"usb"}, "USB Microphone", false};
const MicrophoneInput headset{{"headset"}, "Headset", false};

MicrophoneInputList list_of(std::vector<MicrophoneInput> inputs, std::optional<std::string> system_default = {}) {
  std::optional<MicrophoneInputId> id;
  if (system_default) id = MicrophoneInputId{*system_default};
  return MicrophoneInputList::create(std::move(inputs), std::move(id));
}

MicrophonePick system_default() { return {MicrophonePick::systemDefault{}}; }
MicrophonePick pick(std::string id) { return {MicrophonePick::input{std::move(id)}}; }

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

const Failure no_input{Failure::NoInputChosen{}};
const Failure chosen_missing{Failure::ChosenInputMissing{}};
const Failure disconnected{Failure::InputDisconnected{}};
const Failure denied{Failure::NotAuthorized{MicrophoneAuthorization::Denied}};
const Failure capture_failed{Failure::CaptureFailed{-50}};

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
       {"System default", "MacBook Microphone"},
       system_default(),
       true,
       std::nullopt},
      {"a system default that is listed names it",
       settings,
       {enter(), listed(list_of({built_in, usb}, "usb"), 1), started(1)},
       {"System default (USB Microphone)", "MacBook Microphone", "USB Microphone"},
       system_default(),
       true,
       std::nullopt},
      {"a system default that names no listed input",
       settings,
       {enter(), listed(list_of({built_in}, "gone"), 1), started(1)},
       {"System default", "MacBook Microphone"},
       system_default(),
       true,
       std::nullopt},
      {"the chosen input missing, no fallback",
       settings,
       {enter(), listed(list_of({built_in}), 1, pick("usb"))},
       {"System default", "MacBook Microphone", "Chosen microphone (not connected) (missing)"},
       pick("usb"),
       false,
       use_default},
      {"the chosen input missing, with fallback",
       settings,
       {enter(), listed(list_of({built_in}), 1, pick("usb"), true), started(1)},
       {"System default", "MacBook Microphone", "Chosen microphone (not connected) (missing)"},
       pick("usb"),
       true,
       Notice{"Your chosen microphone isn't connected. Using MacBook Microphone for now.", "", std::nullopt}},
      {"the chosen input metered",
       setup,
       {enter(), listed(list_of({built_in, usb}), 1, pick("usb")), started(1)},
       {"System default", "MacBook Microphone", "USB Microphone"},
       pick("usb"),
       true,
       std::nullopt},
      {"not authorized in settings",
       settings,
       {enter(), listed(list_of({built_in}), 1), refused(denied, 1)},
       {"System default", "MacBook Microphone"},
       system_default(),
       false,
       Notice{"macOS is blocking the microphone", "microphone.input.notice.openSettings|Open Settings",
              Intent{Intent::openMicrophoneSettings{}}}},
      {"not authorized in setup",
       setup,
       {enter(), listed(list_of({built_in}), 1), refused(denied, 1)},
       {"System default", "MacBook Microphone"},
       system_default(),
       false,
       Notice{"Velunor can't hear MacBook Microphone right now.", "microphone.input.notice.tryAgain|Try again",
              Intent{Intent::tryAgain{}}}},
      {"a capture that failed",
       settings,
       then(metering_built_in(), {ended(capture_failed, 1)}),
       {"System default", "MacBook Microphone"},
       system_default(),
       false,
       Notice{"Velunor can't hear MacBook Microphone right now.", "microphone.input.notice.tryAgain|Try again",
              Intent{Intent::tryAgain{}}}},
      {"the chosen input's start refused as missing",
       settings,
       {enter(), listed(list_of({built_in}), 1), refused(chosen_missing, 1)},
       {"System default", "MacBook Microphone"},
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
class Shell {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(line));
    seen_.notify_all();
  }
  std::vector<std::string> log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // The log once `count` lines equal `line`.
  std::vector<std::string> wait_for(const std::string& line, std::size_t count = 1) const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return static_cast<std::size_t>(std::count(log_.begin(), log_.end(), line)) >= count; });
    return log_;
  }
  std::vector<float> levels() const {
    std::lock_guard lock(mutex_);
    return levels_;
  }
  // The levels once one of them is above 0.
  std::vector<float> wait_for_level() const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return std::any_of(levels_.begin(), levels_.end(), [](float l) { return l > 0.0F; }); });
    return levels_;
  }
  std::size_t stale_levels() const {
    std::lock_guard lock(mutex_);
    return stale_;
  }

  void level(float value) {
    std::lock_guard lock(mutex_);
    if (value == 0.0F) {
      gate_closed_ = true;
    } else if (gate_closed_) {
      ++stale_;
    } else {
      ++fresh_;
    }
    levels_.push_back(value);
    seen_.notify_all();
  }
  std::expected<void, Failure> meter_start(const MicrophoneInputId& input, std::shared_ptr<MeterInput> sink) {
    std::lock_guard lock(mutex_);
    log_.push_back("meter start " + input.value);
    gate_closed_ = false;
    fresh_ = 0;
    sinks_.push_back(std::move(sink));
    seen_.notify_all();
    return meter_answer;
  }
  std::shared_ptr<MeterInput> sink(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return sinks_.at(index);
  }
  std::vector<std::shared_ptr<MeterInput>> sinks() const {
    std::lock_guard lock(mutex_);
    return sinks_;
  }
  void set_list(MicrophoneInputList list) {
    std::shared_ptr<audio::microphone::InputsListener> listener;
    {
      std::lock_guard lock(mutex_);
      list_ = std::move(list);
      listener = listener_;
    }
    // From a thread of the shell's own, as the system reports changes.
    if (listener) std::thread([listener] { listener->changed(); }).join();
  }
  MicrophoneInputList list() {
    std::lock_guard lock(mutex_);
    return list_;
  }
  // The next listing waits until the latch is released.
  void hold_listing(std::shared_ptr<std::latch> hold) {
    std::lock_guard lock(mutex_);
    hold_ = std::move(hold);
  }
  std::shared_ptr<std::latch> take_hold() {
    std::lock_guard lock(mutex_);
    return std::exchange(hold_, nullptr);
  }
  // Returns once a level above 0 came after the latest start of the meter.
  void wait_for_fresh_level() const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return fresh_ > 0; });
  }
  void set_listener(std::shared_ptr<audio::microphone::InputsListener> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
  }

  // Answers, set before use.
  std::expected<void, Failure> meter_answer;
  MicrophoneAuthorization permission = MicrophoneAuthorization::Authorized;
  std::optional<MicrophoneInputId> chosen;
  bool fallback = false;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable seen_;
  std::vector<std::string> log_;
  std::vector<float> levels_;
  std::vector<std::shared_ptr<MeterInput>> sinks_;
  MicrophoneInputList list_ = list_of({built_in});
  std::shared_ptr<audio::microphone::InputsListener> listener_;
  std::shared_ptr<std::latch> hold_;
  bool gate_closed_ = true;
  std::size_t stale_ = 0;
  std::size_t fresh_ = 0;
};

class ShellInputs final : public audio::microphone::MicrophoneInputs {
 public:
  explicit ShellInputs(Shell& shell) : shell_(shell) {}
  std::string debug_form() const override { return "ShellInputs"; }
  MicrophoneInputList available() override {
    shell_.add("available");
    if (auto hold = shell_.take_hold()) hold->wait();
    return shell_.list();
  }
  void start(std::shared_ptr<audio::microphone::InputsListener> listener) override {
    shell_.add("inputs start");
    shell_.set_listener(std::move(listener));
  }
  void stop() override { shell_.add("inputs stop"); }

 private:
  Shell& shell_;
};

class ShellMeter final : public audio::level::LevelMeter {
 public:
  explicit ShellMeter(Shell& shell) : shell_(shell) {}
  std::string debug_form() const override { return "ShellMeter"; }
  std::expected<void, Failure> start(const MicrophoneInputId& input, std::shared_ptr<MeterInput> meter) override {
    return shell_.meter_start(input, std::move(meter));
  }
  void stop() override { shell_.add("meter stop"); }

 private:
  Shell& shell_;
};

class ShellPorts final : public audio::microphone::MicrophonePermission,
                         public MicrophoneChoice,
                         public LevelObserver,
                         public ports::Navigator {
 public:
  explicit ShellPorts(Shell& shell) : shell_(shell) {}
  std::string debug_form() const override { return "ShellPorts"; }
  MicrophoneAuthorization status() override {
    shell_.add("permission");
    return shell_.permission;
  }
  std::optional<MicrophoneInputId> chosen() override { return shell_.chosen; }
  bool switch_back() override { return shell_.fallback; }
  void choose(std::optional<MicrophoneInputId> input) override {
    shell_.add("choose " + (input ? input->value : std::string("default")));
  }
  void level(float value) override { shell_.level(value); }
  void open(ports::ShellDestination destination) override {
    shell_.add(destination == ports::ShellDestination::microphoneSettings ? "open microphone settings" : "open");
  }

 private:
  Shell& shell_;
};

// One buffer that is due at once: 0.034 s of loud audio.
void feed_buffer(MeterInput& sink) { sink.buffer(0.5F, 1632, 48'000.0); }

// ---- The level meter controller --------------------------------------------

// Records each run's levels and ends.
class RecordingEvents final : public meter::MeterEvents {
 public:
  void level(float value) override {
    std::lock_guard lock(mutex_);
    levels_.push_back(value);
    seen_.notify_all();
  }
  void ended(Failure failure) override {
    std::lock_guard lock(mutex_);
    ends_.push_back(std::move(failure));
    seen_.notify_all();
  }
  std::size_t wait_for_levels(std::size_t count) const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return levels_.size() >= count; });
    return levels_.size();
  }
  std::vector<Failure> wait_for_end() const {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return !ends_.empty(); });
    return ends_;
  }
  std::size_t levels() const {
    std::lock_guard lock(mutex_);
    return levels_.size();
  }
  std::vector<Failure> ends() const {
    std::lock_guard lock(mutex_);
    return ends_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable seen_;
  std::vector<float> levels_;
  std::vector<Failure> ends_;
};

class MeterControllerTest : public features::testing::ScreenTest {
 protected:
  std::shared_ptr<meter::MeterController> controller() {
    return std::make_shared<meter::MeterController>(runtime_->handle(), std::make_shared<ShellMeter>(shell_), ports_);
  }
  Shell shell_;
  std::shared_ptr<ShellPorts> ports_ = std::make_shared<ShellPorts>(shell_);
};

TEST_F(MeterControllerTest, AStartWhileARunIsCurrentStopsItFirstAndSilencesIt) {
  auto meter = controller();
  auto first = std::make_shared<RecordingEvents>();
  auto second = std::make_shared<RecordingEvents>();
  ASSERT_TRUE(meter->start(usb.id, first));
  feed_buffer(*shell_.sink(0));
  first->wait_for_levels(1);

  ASSERT_TRUE(meter->start(built_in.id, second));
  EXPECT_EQ(shell_.log(), (std::vector<std::string>{"permission", "meter start usb", "meter stop", "permission",
                                                    "meter start built-in"}));
  feed_buffer(*shell_.sink(0));  // the old run's sink, still held by the shell
  feed_buffer(*shell_.sink(1));
  second->wait_for_levels(1);
  EXPECT_EQ(first->levels(), 1u) << "nothing of the replaced run";
  meter->stop();
}

TEST_F(MeterControllerTest, PermissionNotGrantedRefusesWithItsAnswerAndTheShellMeterIsNotAsked) {
  for (const auto status :
       {MicrophoneAuthorization::Denied, MicrophoneAuthorization::Restricted, MicrophoneAuthorization::NotDetermined}) {
    Shell shell;
    auto ports = std::make_shared<ShellPorts>(shell);
    meter::MeterController meter(runtime_->handle(), std::make_shared<ShellMeter>(shell), ports);
    ASSERT_TRUE(meter.start(usb.id, std::make_shared<RecordingEvents>()));
    shell.permission = status;
    const auto refused = meter.start(built_in.id, std::make_shared<RecordingEvents>());
    EXPECT_EQ(refused, std::unexpected(Failure{Failure::NotAuthorized{status}}));
    EXPECT_EQ(shell.log(), (std::vector<std::string>{"permission", "meter start usb", "meter stop", "permission"}))
        << "the run before stays stopped";
  }
}

TEST_F(MeterControllerTest, TheShellsRefusalIsReturnedAsItsOwnAndItsSinkFeedsNothing) {
  auto meter = controller();
  shell_.meter_answer = std::unexpected(Failure{Failure::CaptureFailed{7}});
  auto events = std::make_shared<RecordingEvents>();
  EXPECT_EQ(meter->start(usb.id, events), std::unexpected(Failure{Failure::CaptureFailed{7}}));
  feed_buffer(*shell_.sink(0));
  shell_.sink(0)->end(capture_failed);
  meter->stop();
  EXPECT_EQ(shell_.log(), (std::vector<std::string>{"permission", "meter start usb"})) << "no run to stop";
  EXPECT_EQ(events->levels(), 0u);
  EXPECT_TRUE(events->ends().empty());
}

TEST_F(MeterControllerTest, ACaptureEndingByItselfIsReportedOnceAndOnlyForTheCurrentRun) {
  auto meter = controller();
  auto first = std::make_shared<RecordingEvents>();
  ASSERT_TRUE(meter->start(usb.id, first));
  shell_.sink(0)->end(capture_failed);
  EXPECT_EQ(first->wait_for_end(), std::vector<Failure>{capture_failed});
  EXPECT_EQ(shell_.wait_for("meter stop"), (std::vector<std::string>{"permission", "meter start usb", "meter stop"}))
      << "the ended run was retired";

  // A run stopped before its end reports nothing; the next run's end is its own.
  auto stopped = std::make_shared<RecordingEvents>();
  auto last = std::make_shared<RecordingEvents>();
  ASSERT_TRUE(meter->start(usb.id, stopped));
  meter->stop();
  shell_.sink(1)->end(disconnected);
  ASSERT_TRUE(meter->start(built_in.id, last));
  shell_.sink(2)->end(disconnected);
  EXPECT_EQ(last->wait_for_end(), std::vector<Failure>{disconnected});
  shell_.sink(0)->end(disconnected);  // a second end of the first run
  meter->stop();
  EXPECT_EQ(first->ends(), std::vector<Failure>{capture_failed});
  EXPECT_TRUE(stopped->ends().empty());
}

TEST(LevelGateTest, OnlyTheOpenGenerationPassesAndClosingAnOpenGateSendsOneSilence) {
  class Levels final : public LevelObserver {
   public:
    std::string debug_form() const override { return "Levels"; }
    void level(float value) override { told.push_back(value); }
    std::vector<float> told;
  };
  auto levels = std::make_shared<Levels>();
  LevelGate gate(levels);
  gate.level(0.5F, 0);  // closed at start
  gate.set(true, 2);
  gate.level(0.6F, 1);  // another run
  gate.level(0.7F, 2);
  gate.set(true, 3);
  gate.level(0.8F, 2);  // the gate moved on
  gate.set(false, 0);
  gate.set(false, 0);  // already closed: no second silence
  gate.level(0.9F, 3);
  EXPECT_EQ(levels->told, (std::vector<float>{0.7F, 0.0F}));
}

// ---- The host ---------------------------------------------------------------

class MicrophoneHostTest : public features::testing::ScreenTest {
 protected:
  MicrophoneInputsScreenHost spawn_host(MicrophoneInputsHost kind = MicrophoneInputsHost::settings) {
    auto hook = std::make_shared<const ChoiceChangedHook>([this] { shell_.add("choice changed"); });
    return MicrophoneInputsScreenHost::spawn(
        runtime_->handle(),
        {std::make_shared<ShellInputs>(shell_), std::make_shared<ShellMeter>(shell_), ports_, ports_, ports_}, kind,
        kind == MicrophoneInputsHost::settings ? hook : nullptr, ports_, context_.subscribe());
  }
  // The state once `done` holds for it, told by the host's own revisions.
  MicrophoneInputsState wait_for(const MicrophoneInputsScreenHost& host,
                                 const std::function<bool(const MicrophoneInputsState&)>& done) {
    auto observer = std::make_shared<features::testing::RecordingObserver>();
    host.observe(observer);
    for (;;) {
      const auto revision = host.revision();
      auto state = host.state();
      if (done(state)) return state;
      EXPECT_TRUE(observer->wait_for(revision + 1));
    }
  }
  static bool is_metering(const MicrophoneInputsState& state) { return state.metering; }
  static bool is_idle(const MicrophoneInputsState& state) { return !state.metering && !state.notice; }

  Shell shell_;
  std::shared_ptr<ShellPorts> ports_ = std::make_shared<ShellPorts>(shell_);
};

TEST_F(MicrophoneHostTest, ASelectBeforeEnterDoesNothingAndEnteringTwiceObservesAndListsOnce) {
  auto host = spawn_host();
  host.send({Intent::select{pick("usb")}});
  host.send({Intent::enter{}});
  host.send({Intent::enter{}});
  const auto state = wait_for(host, is_metering);
  EXPECT_EQ(state.selection, system_default());
  // Every job queued before it has run once the settings open.
  host.send({Intent::openMicrophoneSettings{}});
  EXPECT_EQ(shell_.wait_for("open microphone settings"),
            (std::vector<std::string>{"inputs start", "available", "permission", "meter start built-in",
                                      "open microphone settings"}));
}

TEST_F(MicrophoneHostTest, LeavingWhileMeteringSilencesOnceStopsInOrderAndIgnoresTheListingInFlight) {
  auto host = spawn_host();
  host.send({Intent::enter{}});
  wait_for(host, is_metering);
  feed_buffer(*shell_.sink(0));
  shell_.wait_for_level();

  // A listing held in the shell while the screen leaves.
  auto release = std::make_shared<std::latch>(1);
  shell_.hold_listing(release);
  shell_.set_list(list_of({usb}));
  shell_.wait_for("available", 2);
  host.send({Intent::leave{}});
  wait_for(host, is_idle);
  release->count_down();
  // The fallback hook runs after the held listing; the second after its
  // answer was reduced.
  host.send({Intent::fallbackChanged{}});
  shell_.wait_for("choice changed");
  host.send({Intent::fallbackChanged{}});
  const auto log = shell_.wait_for("choice changed", 2);
  EXPECT_EQ(log,
            (std::vector<std::string>{"inputs start", "available", "permission", "meter start built-in", "available",
                                      "meter stop", "inputs stop", "choice changed", "choice changed"}));
  const auto levels = shell_.levels();
  EXPECT_EQ(std::count(levels.begin(), levels.end(), 0.0F), 1);
  EXPECT_EQ(levels.back(), 0.0F);
}

TEST_F(MicrophoneHostTest, DroppingTheHostWhileMeteringSilencesOnceAndStopsTheMeterBeforeObservation) {
  std::optional<MicrophoneInputsScreenHost> host(spawn_host(MicrophoneInputsHost::setup));
  host->send({Intent::enter{}});
  wait_for(*host, is_metering);
  feed_buffer(*shell_.sink(0));
  shell_.wait_for_level();
  host.reset();
  EXPECT_EQ(shell_.levels().back(), 0.0F) << "silenced at once, on the dropping thread";
  const auto log = shell_.wait_for("inputs stop");
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"meter stop", "inputs stop"}));
  feed_buffer(*shell_.sink(0));
  const auto levels = shell_.levels();
  EXPECT_EQ(std::count(levels.begin(), levels.end(), 0.0F), 1);
  EXPECT_EQ(levels.back(), 0.0F);
}

TEST_F(MicrophoneHostTest, TheMeteredInputDisconnectingRelistsWithoutItAndTheNextListingRoutesToItAgain) {
  shell_.set_list(list_of({built_in, usb}));
  shell_.chosen = usb.id;
  shell_.fallback = true;
  auto host = spawn_host();
  host.send({Intent::enter{}});
  wait_for(host, is_metering);
  shell_.sink(0)->end(disconnected);  // the system still lists it
  const auto fallback = wait_for(host, [](const auto& state) { return state.metering && state.notice; });
  EXPECT_EQ(fallback.notice->message, "Your chosen microphone isn't connected. Using MacBook Microphone for now.");
  host.send({Intent::recheck{}});
  wait_for(host, [](const auto& state) { return state.metering && !state.notice; });
  const auto log = shell_.log();
  std::vector<std::string> starts;
  std::copy_if(log.begin(), log.end(), std::back_inserter(starts),
               [](const std::string& line) { return line.starts_with("meter start"); });
  EXPECT_EQ(starts, (std::vector<std::string>{"meter start usb", "meter start built-in", "meter start usb"}));
}

TEST_F(MicrophoneHostTest, ALevelOfAStoppedRunNeverReachesTheShellWhileTheScreenComesAndGoes) {
  auto host = spawn_host();
  std::atomic<bool> done{false};
  // The shell's audio thread feeds every sink it was ever given.
  std::thread audio([&] {
    while (!done.load()) {
      for (const auto& sink : shell_.sinks()) feed_buffer(*sink);
      std::this_thread::yield();
    }
  });
  constexpr int rounds = 40;
  for (int round = 0; round < rounds; ++round) {
    host.send({Intent::enter{}});
    wait_for(host, is_metering);
    shell_.wait_for_fresh_level();
    host.send({Intent::leave{}});
    wait_for(host, is_idle);
  }
  done = true;
  audio.join();
  EXPECT_EQ(shell_.stale_levels(), 0u);
  const auto levels = shell_.levels();
  EXPECT_GT(std::count_if(levels.begin(), levels.end(), [](float l) { return l > 0.0F; }), 0);
}

}  // namespace velunor::features::microphone::inputs_test
