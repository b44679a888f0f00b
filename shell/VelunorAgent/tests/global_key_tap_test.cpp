#include <memory>
#include <optional>
#include <vector>

#include "VelunorAgent/Keys/virtual_key.hpp"
#include "VelunorAgent/Tap/event_tap_key_source.hpp"
#include "key_desktop.hpp"
#include "key_streams.hpp"

namespace VelunorAgent::testing::global_key_tap_test {

using VelunorPlatform::EventFlags;
using VelunorPlatform::EventMask;
using VelunorPlatform::EventTap;
using VelunorPlatform::EventTapCallback;
using VelunorPlatform::EventType;
using VelunorPlatform::KeyEvent;
using VelunorPlatform::TapVerdict;

// The desktop's keyboard with a hold on the callback and mask of the last
// tap created, so that a test can hand the callback events the desktop's
// own routing would never deliver.
class WatchedKeyboard final : public VelunorPlatform::KeyboardEvents {
 public:
  explicit WatchedKeyboard(VelunorPlatform::KeyboardEvents& inner) : inner_(&inner) {}

  EventFlags combinedSessionFlags() override { return inner_->combinedSessionFlags(); }
  std::uint32_t eventCounter(EventType type) override { return inner_->eventCounter(type); }
  std::shared_ptr<EventTap> createSessionTap(EventMask mask, EventTapCallback callback) override {
    lastMask = mask;
    lastCallback = callback;
    return inner_->createSessionTap(mask, std::move(callback));
  }
  std::shared_ptr<VelunorPlatform::EventSource> createPrivateSource() override { return inner_->createPrivateSource(); }
  std::shared_ptr<VelunorPlatform::LocalMonitor> addLocalMonitor(
      EventMask mask, VelunorPlatform::LocalMonitorCallback callback) override {
    return inner_->addLocalMonitor(mask, std::move(callback));
  }
  EventFlags applicationModifierFlags() override { return inner_->applicationModifierFlags(); }
  std::shared_ptr<const VelunorPlatform::KeyboardLayout> currentLayout() override { return inner_->currentLayout(); }
  std::expected<VelunorPlatform::PreferenceValue, std::int32_t> symbolicHotKeys() override {
    return inner_->symbolicHotKeys();
  }
  std::optional<VelunorPlatform::PreferenceValue> globeKeyUsage() override { return inner_->globeKeyUsage(); }

  std::optional<EventMask> lastMask;
  EventTapCallback lastCallback;

 private:
  VelunorPlatform::KeyboardEvents* inner_;
};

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

  WatchedKeyboard keyboard_{world_.keyboard()};
  EventTapKeySource tap_{keyboard_, world_.workspace()};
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
  EXPECT_EQ(keyboard_.lastMask, EventMask{7168});
  world_.user().press(VirtualKey::space);
  swallow = false;
  world_.user().type(u"a");
  EXPECT_EQ(field_.text(), u"a");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (KeyEventSnapshot{KeyEventSnapshot::Kind::keyDown, VirtualKey::space, {}, std::nullopt, false}));
  EXPECT_EQ(seen[1].kind, KeyEventSnapshot::Kind::keyUp);
  // A copy drives the same tap: after its uninstall nothing reaches the
  // handler and keys type again.
  EventTapKeySource copy = tap_;
  copy.uninstall();
  swallow = true;
  world_.user().type(u"b");
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(field_.text(), u"ab");
}

TEST_F(GlobalKeyTapTest, EventsThisProcessPostsPassUntouched) {
  std::vector<KeyEventSnapshot> seen;
  ASSERT_TRUE(tap_.install(recordInto(seen, true), {}));
  const auto source = world_.keyboard().createPrivateSource();
  source->postToProcess(editor_.pid(), source->keyboardEvent(letterA, true));
  source->postToProcess(editor_.pid(), source->keyboardEvent(letterA, false));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(field_.text(), u"a");
  tap_.uninstall();
}

TEST_F(GlobalKeyTapTest, FlagsWithoutDeviceBitsGiveNoPhysicalModifiers) {
  std::vector<KeyEventSnapshot> seen;
  ASSERT_TRUE(tap_.install(recordInto(seen, false), {}));
  world_.user().flagsChanged(VirtualKey::command, Flag::command);
  world_.user().flagsChanged(VirtualKey::command, leftCommandHeld);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].modifiers, KeyModifiers::command);
  EXPECT_EQ(seen[0].physicalModifiers, std::nullopt);
  EXPECT_EQ(seen[1].physicalModifiers, PhysicalModifiers::fromEventFlags(leftCommandHeld));
  EXPECT_FALSE(seen[0].isRepeat);
  tap_.uninstall();
}

TEST_F(GlobalKeyTapTest, TheCallbackPassesOtherEventTypesAndTellsDisablingNotifications) {
  std::vector<KeyEventSnapshot> seen;
  std::vector<TapDisruption> disruptions;
  ASSERT_TRUE(tap_.install(recordInto(seen, true), disruptionsInto(disruptions)));
  ASSERT_TRUE(keyboard_.lastCallback);
  const auto& callback = keyboard_.lastCallback;
  struct Row {
    EventType type;
    std::optional<TapDisruption> told;
  };
  for (const auto& row : {Row{EventType::leftMouseDown, std::nullopt}, Row{EventType::otherMouseDown, std::nullopt},
                          Row{EventType::tapDisabledByTimeout, TapDisruption::timeout},
                          Row{EventType::tapDisabledByUserInput, TapDisruption::userInput}}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(row.type));
    disruptions.clear();
    EXPECT_EQ(callback(row.type, KeyEvent{row.type, 0, false, 0, 0}), TapVerdict::keep);
    EXPECT_EQ(disruptions, row.told ? std::vector{*row.told} : std::vector<TapDisruption>{});
  }
  EXPECT_TRUE(seen.empty());
  // After uninstall the old callback reaches nothing.
  tap_.uninstall();
  disruptions.clear();
  EXPECT_EQ(callback(EventType::keyDown, KeyEvent{EventType::keyDown, letterA, false, 0, 0}), TapVerdict::keep);
  EXPECT_EQ(callback(EventType::tapDisabledByTimeout, KeyEvent{}), TapVerdict::keep);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(disruptions.empty());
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
  world_.refuseEventTaps(true);
  EXPECT_FALSE(tap_.install(recordInto(seen, true), {}));
  EXPECT_FALSE(tap_.reenable());
  world_.refuseEventTaps(false);
  EXPECT_TRUE(tap_.install(recordInto(seen, true), {}));
  world_.user().press(letterA);
  EXPECT_EQ(seen.size(), 2u);
  tap_.uninstall();
}

TEST_F(GlobalKeyTapTest, ATimeOutDisablesTheTapUntilItIsReenabled) {
  std::vector<KeyEventSnapshot> seen;
  std::vector<TapDisruption> disruptions;
  ASSERT_TRUE(tap_.install(recordInto(seen, false), disruptionsInto(disruptions)));
  world_.disableTaps(EventType::tapDisabledByTimeout);
  EXPECT_EQ(disruptions, std::vector{TapDisruption::timeout});
  world_.user().press(letterA);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(tap_.reenable());
  world_.user().press(letterA);
  EXPECT_EQ(seen.size(), 2u);
  // Once per notification: a second time-out is told again.
  world_.disableTaps(EventType::tapDisabledByTimeout);
  world_.disableTaps(EventType::tapDisabledByTimeout);
  EXPECT_EQ(disruptions, (std::vector{TapDisruption::timeout, TapDisruption::timeout}));
  EXPECT_TRUE(tap_.reenable());
  world_.disableTaps(EventType::tapDisabledByUserInput);
  EXPECT_EQ(disruptions.back(), TapDisruption::userInput);
  EXPECT_EQ(field_.text(), u"aa");
  tap_.uninstall();
}

}  // namespace VelunorAgent::testing::global_key_tap_test
