#include <memory>
#include <optional>
#include <vector>

#include "VelunorAgent/Keys/virtual_key.hpp"
#include "VelunorAgent/Simulated/Tap/session_key_tap.hpp"
#include "key_desktop.hpp"
#include "key_streams.hpp"

namespace VelunorAgent::testing::global_key_tap_test {

using VelunorPlatform::Simulated::KeysStopped;

class GlobalKeyTapTest : public KeyDesktop {
 protected:
  // A handler that records what it saw and answers `swallow`.
  KeySnapshotHandler recordInto(std::vector<KeyEventSnapshot>& seen, bool swallow) {
    return [&seen, swallow](const KeyEventSnapshot& snapshot) {
      seen.push_back(snapshot);
      return swallow;
    };
  }
  TapDisruptionHandler disruptionsInto(std::vector<TapDisruption>& seen) {
    return [&seen](TapDisruption disruption) { seen.push_back(disruption); };
  }

  VelunorAgent::Simulated::SessionKeyTap tap_{world_};
};

TEST_F(GlobalKeyTapTest, TheHandlerDecidesWhetherAKeyReachesTheFocusedField) {
  std::vector<KeyEventSnapshot> seen;
  bool swallow = true;
  ASSERT_TRUE(tap_.install(
      [&](const KeyEventSnapshot& snapshot) {
        seen.push_back(snapshot);
        return swallow;
      },
      {}));
  world_.user().press(VirtualKey::space);
  swallow = false;
  world_.user().type(u"a");
  EXPECT_EQ(field_.text(), u"a");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (KeyEventSnapshot{KeyEventSnapshot::Kind::keyDown, VirtualKey::space, {}, std::nullopt, false}));
  EXPECT_EQ(seen[1].kind, KeyEventSnapshot::Kind::keyUp);
  // A copy drives the same tap: after its uninstall nothing reaches the
  // handler and keys type again.
  VelunorAgent::Simulated::SessionKeyTap copy = tap_;
  copy.uninstall();
  swallow = true;
  world_.user().type(u"b");
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(field_.text(), u"ab");
}

TEST_F(GlobalKeyTapTest, EventsThisProcessPostsPassUntouched) {
  std::vector<KeyEventSnapshot> seen;
  ASSERT_TRUE(tap_.install(recordInto(seen, true), {}));
  world_.keyboard().send(editor_.pid(), letterA, true, 0);
  world_.keyboard().send(editor_.pid(), letterA, false, 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(field_.text(), u"a");
  tap_.uninstall();
}

TEST_F(GlobalKeyTapTest, FlagsWithoutDeviceBitsGiveNoPhysicalModifiers) {
  std::vector<KeyEventSnapshot> seen;
  ASSERT_TRUE(tap_.install(recordInto(seen, false), {}));
  world_.user().modifierChanged(VirtualKey::command, Flag::command);
  world_.user().modifierChanged(VirtualKey::command, leftCommandHeld);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].modifiers, KeyModifiers::command);
  EXPECT_EQ(seen[0].physicalModifiers, std::nullopt);
  EXPECT_EQ(seen[1].physicalModifiers, VelunorAgent::Simulated::physicalModifiersOf(leftCommandHeld));
  EXPECT_FALSE(seen[0].isRepeat);
  tap_.uninstall();
}

TEST_F(GlobalKeyTapTest, AfterUninstallNothingReachesTheReleasedHandlers) {
  std::vector<KeyEventSnapshot> seen;
  std::vector<TapDisruption> disruptions;
  ASSERT_TRUE(tap_.install(recordInto(seen, true), disruptionsInto(disruptions)));
  tap_.uninstall();
  world_.stopKeyListening(KeysStopped::slowListener);
  world_.user().press(letterA);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(disruptions.empty());
  EXPECT_EQ(field_.text(), u"a");
}

TEST_F(GlobalKeyTapTest, AHandlerMayUninstallTheTapItRunsIn) {
  std::vector<KeyEventSnapshot> seen;
  ASSERT_TRUE(tap_.install(
      [&](const KeyEventSnapshot& snapshot) {
        seen.push_back(snapshot);
        tap_.uninstall();
        return true;
      },
      {}));
  world_.user().press(letterA);
  // The key down was kept; its key up reached the field's application.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(field_.text(), u"");
}

TEST_F(GlobalKeyTapTest, InstallKeepsTheFirstHandlersUntilUninstalled) {
  std::vector<KeyEventSnapshot> first;
  std::vector<KeyEventSnapshot> second;
  EXPECT_FALSE(tap_.reenable());
  tap_.uninstall();
  EXPECT_TRUE(tap_.install(recordInto(first, false), {}));
  EXPECT_TRUE(tap_.install(recordInto(second, false), {}));
  EXPECT_EQ(tapsCreated(), 1u);
  world_.user().press(letterA);
  EXPECT_EQ(first.size(), 2u);
  EXPECT_TRUE(second.empty());
  tap_.uninstall();
  EXPECT_FALSE(tap_.reenable());
  EXPECT_TRUE(tap_.install(recordInto(second, false), {}));
  world_.user().press(letterA);
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(second.size(), 2u);
  tap_.uninstall();
}

TEST_F(GlobalKeyTapTest, ARefusedTapIsNotInstalled) {
  std::vector<KeyEventSnapshot> seen;
  world_.refuseKeyListening(true);
  EXPECT_FALSE(tap_.install(recordInto(seen, true), {}));
  EXPECT_FALSE(tap_.reenable());
  world_.refuseKeyListening(false);
  EXPECT_TRUE(tap_.install(recordInto(seen, true), {}));
  world_.user().press(letterA);
  EXPECT_EQ(seen.size(), 2u);
  tap_.uninstall();
}

TEST_F(GlobalKeyTapTest, ATimeOutDisablesTheTapUntilItIsReenabled) {
  std::vector<KeyEventSnapshot> seen;
  std::vector<TapDisruption> disruptions;
  ASSERT_TRUE(tap_.install(recordInto(seen, false), disruptionsInto(disruptions)));
  world_.stopKeyListening(KeysStopped::slowListener);
  EXPECT_EQ(disruptions, std::vector{TapDisruption::timeout});
  world_.user().press(letterA);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(tap_.reenable());
  world_.user().press(letterA);
  EXPECT_EQ(seen.size(), 2u);
  // Once per notification: a second time-out is told again.
  world_.stopKeyListening(KeysStopped::slowListener);
  world_.stopKeyListening(KeysStopped::slowListener);
  EXPECT_EQ(disruptions, (std::vector{TapDisruption::timeout, TapDisruption::timeout}));
  EXPECT_TRUE(tap_.reenable());
  world_.stopKeyListening(KeysStopped::accessibilityTurnedOff);
  EXPECT_EQ(disruptions.back(), TapDisruption::userInput);
  EXPECT_EQ(field_.text(), u"aa");
  tap_.uninstall();
}

}  // namespace VelunorAgent::testing::global_key_tap_test
