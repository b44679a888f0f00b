#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorAgent/Simulated/Recording/own_windows_key_monitor.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPresentation/sheet_keys.hpp"
#include "heard_sink.hpp"

namespace VelunorPresentation::sheet_keys_test {
namespace {

using VelunorAgent::HoldToTalkKey;
using VelunorAgent::KeyChord;
using VelunorAgent::KeyModifiers;
using VelunorCore::ChordKey;
using VelunorCore::ChordModifier;
using VelunorCore::HoldKey;
using VelunorCore::KeyEvent;
using VelunorCore::KeyPhase;
using VelunorCore::RecordedKey;
using Outcome = VelunorAgent::KeyRecorder::Outcome;
using VelunorPlatform::ModifierFlags;
namespace Flag = VelunorPlatform::ModifierFlag;

KeyEvent holdEvent(HoldKey key, KeyPhase phase) { return {RecordedKey{RecordedKey::hold{key}}, phase}; }
KeyEvent otherEvent(std::vector<ChordModifier> modifiers, std::optional<ChordKey> key) {
  return {RecordedKey{RecordedKey::other{std::move(modifiers), key}}, KeyPhase::down};
}
const KeyEvent escapeDown{RecordedKey{RecordedKey::escape{}}, KeyPhase::down};
const KeyEvent returnDown{RecordedKey{RecordedKey::return_{}}, KeyPhase::down};

Outcome unsupported(KeyModifiers modifiers, std::optional<std::uint16_t> keyCode) {
  return {Outcome::unsupported{KeyChord{modifiers, keyCode}}};
}

TEST(KeyEventMapping, EachOutcomeBecomesTheSheetsEvent) {
  using M = KeyModifiers;
  using C = ChordModifier;
  struct Case {
    const char* name;
    Outcome outcome;
    KeyEvent event;
  };
  const std::vector<Case> cases{
      {"a hold key pressed",
       {Outcome::pressed{HoldToTalkKey::rightCommand}},
       holdEvent(HoldKey::rightCommand, KeyPhase::down)},
      {"a hold key released", {Outcome::released{HoldToTalkKey::f20}}, holdEvent(HoldKey::f20, KeyPhase::up)},
      {"a chord held with space",
       {Outcome::pressed{HoldToTalkKey::optionSpace}},
       holdEvent(HoldKey::optionSpace, KeyPhase::down)},
      {"escape, going down only", {Outcome::escape{}}, escapeDown},
      {"confirm, as return going down only", {Outcome::confirm{}}, returnDown},
      {"command and shift with a letter", unsupported(M{M::command, M::shift}, 0),
       otherEvent({C::shift, C::command}, ChordKey::other)},
      {"option and control alone", unsupported(M{M::option, M::control}, std::nullopt),
       otherEvent({C::control, C::option}, std::nullopt)},
      {"option and control with space", unsupported(M{M::option, M::control}, 49),
       otherEvent({C::control, C::option}, ChordKey::space)},
      {"option and control with escape", unsupported(M{M::option, M::control}, 53),
       otherEvent({C::control, C::option}, ChordKey::escape)},
      {"tab without modifiers", unsupported(M{}, 48), otherEvent({}, ChordKey::tab)},
      {"shift with return", unsupported(M::shift, 36), otherEvent({C::shift}, ChordKey::return_)},
      {"delete without modifiers", unsupported(M{}, 51), otherEvent({}, ChordKey::delete_)},
      {"every modifier, whatever order they went down in",
       unsupported(M{M::function, M::command, M::shift, M::option, M::control}, 122),
       otherEvent({C::control, C::option, C::shift, C::command, C::function}, ChordKey::other)},
  };
  for (const auto& [name, outcome, event] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(KeyEventMapping::event(outcome), event);
  }
}

TEST(KeyEventMapping, AHoldKeyTheBindingDoesNotKnowGivesNoEvent) {
  EXPECT_EQ(KeyEventMapping::hold("f5", KeyPhase::up), holdEvent(HoldKey::f5, KeyPhase::up));
  for (const char* unknown : {"f21", "F5", "", "rightcommand"}) {
    EXPECT_EQ(KeyEventMapping::hold(unknown, KeyPhase::down), std::nullopt) << unknown;
  }
  // Every key of the shell has its counterpart, by stored name.
  for (const auto key : HoldToTalkKey::allCases()) {
    const auto event = KeyEventMapping::event({Outcome::pressed{key}});
    ASSERT_TRUE(event) << key.rawValue();
    EXPECT_EQ(VelunorCore::holdKeyRaw(std::get<RecordedKey::hold>(event->key.value).key), key.rawValue());
  }
}

using Testing::HeardSink;

// The application's own settings window in front with a field focused, on
// a layout where Tab and Escape type a character too, so that any key that
// reaches the window shows in the field. The test's thread is the main
// thread; the setup step's listener shares the one monitor.
class SheetListener : public ::testing::Test {
 protected:
  SheetListener() : field_(world_.own().window("Settings").addTextField("name")) {
    auto layout = VelunorPlatform::Simulated::KeyboardLayoutSetup::standard();
    layout.keys[48] = u"\t";
    layout.keys[53] = u"\x1b";
    world_.setKeyboardLayout(layout);
    queue_.poll();
    world_.user().click(field_);
    queue_.poll();
  }
  ~SheetListener() override { monitor_->stop(); }

  void settle() {
    while (queue_.poll() > 0) {
    }
  }
  // Tab, Return, Escape and a letter, each pressed and let go.
  void typeTheWindowsKeys() {
    for (const std::uint16_t code : {48, 36, 53, 0}) world_.user().press(code);
  }

  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Simulated::World world_{queue_};
  VelunorPlatform::Simulated::Element& field_;
  std::shared_ptr<VelunorAgent::Simulated::OwnWindowsKeyMonitor> monitor_ =
      std::make_shared<VelunorAgent::Simulated::OwnWindowsKeyMonitor>(world_.keyboard());
  std::shared_ptr<SheetKeys> keys_ = std::make_shared<SheetKeys>(queue_, monitor_);
};

TEST_F(SheetListener, WhileListeningNoKeyReachesTheWindowAndAfterFinishedAllDo) {
  const auto sink = std::make_shared<HeardSink>();
  keys_->listen(sink);
  EXPECT_FALSE(keys_->isListening()) << "the core's call only queues the start";
  settle();
  EXPECT_TRUE(keys_->isListening());
  typeTheWindowsKeys();
  EXPECT_EQ(field_.text(), u"");
  EXPECT_EQ(sink->heard, (std::vector<KeyEvent>{otherEvent({}, ChordKey::tab), returnDown, escapeDown,
                                                otherEvent({}, ChordKey::other)}));

  keys_->finished(HoldKey::fn);
  settle();
  EXPECT_FALSE(keys_->isListening());
  typeTheWindowsKeys();
  EXPECT_EQ(field_.text(),
            u"\t\r\x1b"
            u"a");
  EXPECT_EQ(sink->heard.size(), 4U);
}

TEST_F(SheetListener, ModifiersHeldWhenListeningStartsAreNoPress) {
  const auto shiftDown = Flag::shift | Flag::leftShift;
  struct Case {
    const char* name;
    bool heldBefore;
    std::vector<KeyEvent> heard;
  };
  const std::vector<Case> cases{
      {"held before the sheet opened", true, {}},
      {"pressed once it listens",
       false,
       {holdEvent(HoldKey::leftShift, KeyPhase::down), holdEvent(HoldKey::leftShift, KeyPhase::up)}},
  };
  for (const auto& [name, heldBefore, heard] : cases) {
    SCOPED_TRACE(name);
    const auto sink = std::make_shared<HeardSink>();
    if (heldBefore) world_.user().modifierChanged(56, shiftDown);
    keys_->listen(sink);
    settle();
    if (!heldBefore) world_.user().modifierChanged(56, shiftDown);
    world_.user().modifierChanged(56, 0);
    EXPECT_EQ(sink->heard, heard);
    keys_->finished(std::nullopt);
    settle();
  }
}

TEST_F(SheetListener, AnInactiveSinkStartsNothing) {
  keys_->listen(std::make_shared<HeardSink>(false));
  settle();
  EXPECT_FALSE(keys_->isListening());
  typeTheWindowsKeys();
  EXPECT_EQ(field_.text(),
            u"\t\r\x1b"
            u"a");
}

TEST_F(SheetListener, CallsFromTheCoresThreadsRunOnMainInTheirOrder) {
  const auto sink = std::make_shared<HeardSink>();
  std::thread core([&] {
    keys_->listen(sink);
    keys_->finished(std::nullopt);
    keys_->listen(sink);
  });
  core.join();
  EXPECT_FALSE(keys_->isListening());
  settle();
  EXPECT_TRUE(keys_->isListening());
  world_.user().press(0);
  EXPECT_EQ(sink->heard, std::vector<KeyEvent>{otherEvent({}, ChordKey::other)});
  EXPECT_EQ(field_.text(), u"");
}

// The setup step's listener and this one share the process's monitor.
TEST_F(SheetListener, TheSharedMonitorKeepsTheFirstHandlerAndEitherStopEndsIt) {
  std::vector<std::uint16_t> stepHeard;
  const auto stepListens = [&] {
    monitor_->start([&](const VelunorAgent::KeyEventSnapshot& snapshot) {
      stepHeard.push_back(snapshot.keyCode);
      return true;
    });
  };

  // Finished while idle leaves the step's monitor alone.
  stepListens();
  keys_->finished(std::nullopt);
  settle();
  world_.user().press(0);
  EXPECT_EQ(stepHeard.size(), 2U);
  EXPECT_EQ(field_.text(), u"");

  // A listen while the step's monitor runs installs nothing new: keys go on
  // to the step, not to the sheet's sink.
  const auto sink = std::make_shared<HeardSink>();
  keys_->listen(sink);
  settle();
  EXPECT_TRUE(keys_->isListening());
  world_.user().press(0);
  EXPECT_EQ(stepHeard.size(), 4U);
  EXPECT_TRUE(sink->heard.empty());

  // The sheet finishing ends the monitor for both.
  keys_->finished(std::nullopt);
  settle();
  world_.user().press(0);
  EXPECT_EQ(stepHeard.size(), 4U);
  EXPECT_EQ(field_.text(), u"a");

  // And the step stopping ends the sheet's: the keys reach the window,
  // though the sheet still counts itself listening until finished.
  keys_->listen(sink);
  settle();
  world_.user().press(0);
  EXPECT_EQ(sink->heard.size(), 1U);
  monitor_->stop();
  world_.user().press(0);
  EXPECT_EQ(sink->heard.size(), 1U);
  EXPECT_EQ(field_.text(), u"aa");
  EXPECT_TRUE(keys_->isListening());
}

// Every held and let go the core's preview was told of.
class HeardReport final : public VelunorCore::HeldKeyReport {
 public:
  HeardReport() : HeldKeyReport(NoHandle{}) {}
  void held(bool held) const override { heard.push_back(held); }

  mutable std::vector<bool> heard;
};

// The setup window in front, its step over the same monitor as the
// settings listener.
class StepListener : public SheetListener {
 protected:
  static constexpr ModifierFlags rightCommandDown = Flag::command | Flag::rightCommand;

  void holdRightCommand() { world_.user().modifierChanged(54, rightCommandDown); }
  void letGoRightCommand() { world_.user().modifierChanged(54, 0); }
  void holdAndLetGoRightCommand() {
    holdRightCommand();
    letGoRightCommand();
  }

  std::shared_ptr<HeardReport> report_ = std::make_shared<HeardReport>();
  std::shared_ptr<HeardSink> sink_ = std::make_shared<HeardSink>();
  std::shared_ptr<StepKeys> step_ = std::make_shared<StepKeys>(queue_, monitor_);
};

// The step's life on the shortcut page, call by call. After each call the
// user holds and lets go the chosen key and types a letter: the preview
// hears the hold only while previewing, the sink hears both only while
// recording, and the letter is kept from the window only then.
TEST_F(StepListener, EachCallMovesTheStepAsThePageNeeds) {
  const std::vector<KeyEvent> heldAndLetGo{holdEvent(HoldKey::rightCommand, KeyPhase::down),
                                           holdEvent(HoldKey::rightCommand, KeyPhase::up)};
  const std::vector<KeyEvent> letter{otherEvent({}, ChordKey::other)};
  std::vector<KeyEvent> withLetter = heldAndLetGo;
  withLetter.insert(withLetter.end(), letter.begin(), letter.end());
  enum class State { idle, previewing, recording };
  struct Row {
    const char* call;
    std::function<void()> make;
    State state;
    std::vector<bool> reported;
    std::vector<KeyEvent> recorded;
  };
  const std::vector<Row> rows{
      {"stop while idle", [&] { step_->stop(); }, State::idle, {}, {}},
      {"select while idle", [&] { step_->select(HoldKey::rightCommand); }, State::idle, {}, {}},
      {"start", [&] { step_->start(report_); }, State::previewing, {true, false}, {}},
      {"select while previewing", [&] { step_->select(HoldKey::rightCommand); }, State::previewing, {true, false}, {}},
      {"listen with an active sink", [&] { step_->listen(sink_); }, State::recording, {}, withLetter},
      {"select while recording", [&] { step_->select(HoldKey::rightCommand); }, State::recording, {}, withLetter},
      {"finished", [&] { step_->finished(); }, State::previewing, {true, false}, {}},
      {"a second start", [&] { step_->start(report_); }, State::previewing, {true, false}, {}},
      {"stop while previewing", [&] { step_->stop(); }, State::idle, {}, {}},
      {"start again", [&] { step_->start(report_); }, State::previewing, {true, false}, {}},
      {"listen again", [&] { step_->listen(sink_); }, State::recording, {}, withLetter},
      {"stop while recording", [&] { step_->stop(); }, State::idle, {}, {}},
  };
  std::u16string typed;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    report_->heard.clear();
    sink_->heard.clear();
    row.make();
    settle();
    EXPECT_EQ(step_->isPreviewing(), row.state != State::idle);
    EXPECT_EQ(step_->isRecording(), row.state == State::recording);
    holdAndLetGoRightCommand();
    world_.user().press(0);
    EXPECT_EQ(report_->heard, row.reported);
    EXPECT_EQ(sink_->heard, row.recorded);
    if (row.state != State::recording) typed += u"a";
    EXPECT_EQ(field_.text(), typed);
  }
}

TEST_F(StepListener, CallsFromTheCoresThreadsWaitForMainAndRunInTheirOrder) {
  std::thread core([&] {
    step_->start(report_);
    step_->select(HoldKey::f5);
    step_->listen(sink_);
    step_->finished();
  });
  core.join();
  EXPECT_FALSE(step_->isPreviewing()) << "the core's calls only queue their work";
  EXPECT_EQ(step_->selected(), HoldToTalkKey::fn) << "the step watches fn until told otherwise";
  settle();
  EXPECT_TRUE(step_->isPreviewing());
  EXPECT_FALSE(step_->isRecording());
  EXPECT_EQ(step_->selected(), HoldToTalkKey::f5);
  // A function key is the matcher's to keep from the window, a letter is not.
  world_.user().keyDown(96);
  world_.user().keyUp(96);
  world_.user().press(0);
  EXPECT_EQ(report_->heard, (std::vector<bool>{true, false}));
  EXPECT_EQ(field_.text(), u"a");
}

TEST_F(StepListener, SelectingAnotherKeyMidHoldForgetsTheOldHold) {
  step_->start(report_);
  step_->select(HoldKey::rightCommand);
  settle();
  holdRightCommand();
  EXPECT_EQ(report_->heard, std::vector<bool>{true});
  step_->select(HoldKey::leftOption);
  settle();
  letGoRightCommand();
  EXPECT_EQ(report_->heard, std::vector<bool>{true}) << "no report for the old hold";
  world_.user().modifierChanged(58, Flag::option | Flag::leftOption);
  world_.user().modifierChanged(58, 0);
  EXPECT_EQ(report_->heard, (std::vector<bool>{true, true, false}));
}

TEST_F(StepListener, WhileRecordingEveryKeyGoesToTheSinkAndNoneToTheWindowOrThePreview) {
  step_->start(report_);
  step_->select(HoldKey::rightCommand);
  step_->listen(sink_);
  settle();
  world_.user().press(53);
  holdAndLetGoRightCommand();
  world_.user().press(48);
  EXPECT_EQ(sink_->heard,
            (std::vector<KeyEvent>{escapeDown, holdEvent(HoldKey::rightCommand, KeyPhase::down),
                                   holdEvent(HoldKey::rightCommand, KeyPhase::up), otherEvent({}, ChordKey::tab)}));
  EXPECT_EQ(field_.text(), u"");
  EXPECT_TRUE(report_->heard.empty());
}

TEST_F(StepListener, ModifiersHeldWhenTheRecordingStartsAreNoPressAndThePreviewKeepsItsHold) {
  step_->start(report_);
  step_->select(HoldKey::rightCommand);
  settle();
  holdRightCommand();
  step_->listen(sink_);
  settle();
  letGoRightCommand();
  EXPECT_TRUE(sink_->heard.empty()) << "the command key was down before the sheet opened";
  step_->finished();
  settle();
  // The preview never saw the key go up: its hold still counts.
  EXPECT_EQ(report_->heard, std::vector<bool>{true});
}

TEST_F(StepListener, ListenBeforeStartKeepsTheSinkButHearsNothingUntilStarted) {
  step_->listen(sink_);
  settle();
  EXPECT_TRUE(step_->isRecording());
  EXPECT_FALSE(step_->isPreviewing());
  world_.user().press(0);
  EXPECT_TRUE(sink_->heard.empty());
  EXPECT_EQ(field_.text(), u"a");

  step_->start(report_);
  settle();
  world_.user().press(0);
  EXPECT_EQ(sink_->heard, std::vector<KeyEvent>{otherEvent({}, ChordKey::other)});
  EXPECT_EQ(field_.text(), u"a");
}

TEST_F(StepListener, AnInactiveSinkIsIgnored) {
  step_->start(report_);
  step_->listen(std::make_shared<HeardSink>(false));
  settle();
  EXPECT_FALSE(step_->isRecording());
  world_.user().press(0);
  EXPECT_EQ(field_.text(), u"a");
}

TEST_F(StepListener, StopWhileRecordingEndsBothAndALaterFinishedChangesNothing) {
  step_->start(report_);
  step_->listen(sink_);
  step_->stop();
  step_->finished();
  settle();
  EXPECT_FALSE(step_->isPreviewing());
  EXPECT_FALSE(step_->isRecording());
  holdAndLetGoRightCommand();
  world_.user().press(0);
  EXPECT_TRUE(sink_->heard.empty());
  EXPECT_TRUE(report_->heard.empty());
  EXPECT_EQ(field_.text(), u"a");
}

// The settings sheet listening first holds the one monitor: the step's
// start installs nothing, and its stop ends the sheet's listening too.
TEST_F(StepListener, StopEndsTheSettingsListenersMonitorToo) {
  const auto sheetSink = std::make_shared<HeardSink>();
  keys_->listen(sheetSink);
  step_->start(report_);
  settle();
  world_.user().press(0);
  EXPECT_EQ(sheetSink->heard.size(), 1U) << "the sheet's handler stays";
  EXPECT_TRUE(report_->heard.empty());

  step_->stop();
  settle();
  world_.user().press(0);
  EXPECT_EQ(sheetSink->heard.size(), 1U);
  EXPECT_EQ(field_.text(), u"a");
}

TEST_F(StepListener, OnceTheStepIsGoneEveryKeyPasses) {
  step_->start(report_);
  step_->listen(sink_);
  settle();
  world_.user().press(0);
  EXPECT_EQ(field_.text(), u"");
  // A call queued before the step went finds nothing to run on.
  step_->stop();
  step_.reset();
  settle();
  world_.user().press(0);
  EXPECT_EQ(field_.text(), u"a");
  EXPECT_EQ(sink_->heard.size(), 1U);
}

}  // namespace
}  // namespace VelunorPresentation::sheet_keys_test
