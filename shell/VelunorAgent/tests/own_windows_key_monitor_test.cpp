#include <vector>

#include "VelunorAgent/Recording/key_recorder.hpp"
#include "VelunorAgent/Simulated/Recording/own_windows_key_monitor.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "key_streams.hpp"

namespace VelunorAgent::testing {
namespace {

using M = KeyModifiers;
using VelunorPlatform::MainQueue;
using VelunorPlatform::Simulated::Element;
using VelunorPlatform::Simulated::World;

// The application's own settings window in front, its shortcut field
// focused. The test's own thread is the main thread.
class OwnWindow : public ::testing::Test {
 protected:
  OwnWindow() : field_(world_.own().window("Settings").addTextField("shortcut")) {
    queue_.poll();
    world_.user().click(field_);
    queue_.poll();
  }

  KeySnapshotHandler recordInto(std::vector<KeyEventSnapshot>& seen, bool consume) {
    return [&seen, consume](const KeyEventSnapshot& snapshot) {
      seen.push_back(snapshot);
      return consume;
    };
  }

  MainQueue queue_;
  World world_{queue_};
  Element& field_;
};

TEST_F(OwnWindow, StartKeepsTheFirstHandlerAndStopEndsTheMonitor) {
  VelunorAgent::Simulated::OwnWindowsKeyMonitor monitor(world_.keyboard());
  monitor.stop();
  std::vector<KeyEventSnapshot> first;
  std::vector<KeyEventSnapshot> second;
  monitor.start(recordInto(first, false));
  monitor.start(recordInto(second, false));
  world_.user().type(u"a");
  EXPECT_EQ(first.size(), 2u);
  EXPECT_TRUE(second.empty());
  // A copy drives the same monitor.
  VelunorAgent::Simulated::OwnWindowsKeyMonitor copy = monitor;
  copy.stop();
  monitor.stop();
  world_.user().type(u"a");
  EXPECT_EQ(first.size(), 2u);
  monitor.start(recordInto(second, false));
  world_.user().type(u"a");
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(second.size(), 2u);
  EXPECT_EQ(field_.text(), u"aaa");
  monitor.stop();
}

TEST_F(OwnWindow, AConsumedEventNeverReachesTheWindow) {
  VelunorAgent::Simulated::OwnWindowsKeyMonitor monitor(world_.keyboard());
  std::vector<KeyEventSnapshot> seen;
  monitor.start([&](const KeyEventSnapshot& snapshot) {
    seen.push_back(snapshot);
    return snapshot.keyCode == letterA;
  });
  world_.user().type(u"ab");
  world_.user().modifierChanged(56, leftShiftHeld);
  EXPECT_EQ(monitor.currentModifiers(), M::shift);
  world_.user().modifierChanged(56, 0);
  EXPECT_EQ(field_.text(), u"b");
  using Kind = KeyEventSnapshot::Kind;
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0], (KeyEventSnapshot{Kind::keyDown, letterA, M{}, std::nullopt, false}));
  EXPECT_EQ(seen[1].kind, Kind::keyUp);
  EXPECT_EQ(seen[4], (KeyEventSnapshot{Kind::modifierChanged, 56, M::shift, PhysicalModifiers::leftShift, false}));
  EXPECT_EQ(seen[5], (KeyEventSnapshot{Kind::modifierChanged, 56, M{}, std::nullopt, false}));
  monitor.stop();
}

TEST_F(OwnWindow, TheRecorderHearsTheKeysOfTheOwnWindow) {
  VelunorAgent::Simulated::OwnWindowsKeyMonitor monitor(world_.keyboard());
  KeyRecorder recorder(monitor.currentModifiers());
  std::vector<KeyRecorder::Outcome> answers;
  monitor.start([&](const KeyEventSnapshot& snapshot) {
    if (auto answer = recorder.handle(snapshot)) answers.push_back(*answer);
    return true;
  });
  world_.user().modifierChanged(61, rightOptionHeld);
  world_.user().press(49, rightOptionHeld);
  world_.user().modifierChanged(61, 0);
  world_.user().press(36);
  monitor.stop();
  using Outcome = KeyRecorder::Outcome;
  EXPECT_EQ(answers, (std::vector<Outcome>{{Outcome::pressed{HoldToTalkKey::rightOption}},
                                           {Outcome::pressed{HoldToTalkKey::optionSpace}},
                                           {Outcome::released{HoldToTalkKey::optionSpace}},
                                           {Outcome::confirm{}}}));
  EXPECT_EQ(field_.text(), u"");
}

}  // namespace
}  // namespace VelunorAgent::testing
