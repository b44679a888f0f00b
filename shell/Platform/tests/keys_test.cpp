#include "desktop_fixture.hpp"

namespace VelunorPlatform::Simulated::testing {
namespace {

constexpr EventMask keyMask =
    eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp) | eventMaskBit(EventType::flagsChanged);

class KeysAndPaste : public Desktop {
 protected:
  void copyWithEmoji() { world_.user().copy(u"hi \U0001F600"); }
};

TEST_F(KeysAndPaste, ATapThatSwallowsTheSpaceBarKeepsItFromTheField) {
  std::vector<std::pair<EventType, std::uint16_t>> seen;
  const auto tap = world_.keyboard().createSessionTap(keyMask, [&](EventType type, const KeyEvent& event) {
    seen.emplace_back(type, event.keyCode);
    return event.keyCode == 49 ? TapVerdict::swallow : TapVerdict::keep;
  });
  ASSERT_TRUE(tap && tap->isEnabled());
  const auto keyDowns = world_.keyboard().eventCounter(EventType::keyDown);
  body_.select(11, 0);
  world_.user().type(u"a b");
  EXPECT_EQ(body_.text(), u"Hello worldab");
  EXPECT_EQ(world_.keyboard().eventCounter(EventType::keyDown), keyDowns + 3);
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(body_.deliveries().size(), 2u);
  tap->invalidate();
  world_.user().press(49);
  EXPECT_EQ(body_.text(), u"Hello worldab ");
  EXPECT_EQ(seen.size(), 6u);
}

TEST_F(KeysAndPaste, AnEarlierTapSeesOnlyWhatTheNewerOneKeeps) {
  std::vector<int> order;
  const auto older = world_.keyboard().createSessionTap(keyMask, [&](EventType, const KeyEvent&) {
    order.push_back(1);
    return TapVerdict::keep;
  });
  const auto newer = world_.keyboard().createSessionTap(keyMask, [&](EventType, const KeyEvent&) {
    order.push_back(2);
    return TapVerdict::swallow;
  });
  world_.user().keyDown(0);
  EXPECT_EQ(order, std::vector<int>{2});
}

TEST_F(KeysAndPaste, ACommandVPostedByTheShellReachesTheTapAndPastesOverTheSelection) {
  std::vector<std::int64_t> sources;
  const auto tap = world_.keyboard().createSessionTap(keyMask, [&](EventType, const KeyEvent& event) {
    sources.push_back(event.integerField(EventField::sourceProcessId));
    return TapVerdict::keep;
  });
  copyWithEmoji();
  body_.select(6, 5);
  const auto source = world_.keyboard().createPrivateSource();
  for (const bool down : {true, false}) {
    auto event = source->keyboardEvent(9, down);
    event.flags = EventFlag::command;
    source->postToProcess(editor_.pid(), event);
  }
  EXPECT_EQ(sources, (std::vector<std::int64_t>{world_.own().pid(), world_.own().pid()}));
  EXPECT_EQ(body_.text(), u"Hello hi \U0001F600");
  EXPECT_EQ(body_.selection(), (std::vector<AccessibilityRange>{{11, 0}}));
  EXPECT_EQ(body_.deliveries(), (std::vector<Delivery>{{Delivery::Kind::paste, u"hi \U0001F600"}}));
  EXPECT_EQ(world_.keyboard().eventCounter(EventType::keyDown), 0u);
}

TEST_F(KeysAndPaste, AnEnabledPasteItemPastesAndADisabledOneDoesNot) {
  copyWithEmoji();
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    auto& field = window_.addTextField(enabled ? "enabled" : "disabled", u"");
    world_.user().click(field);
    paste_.enabled(enabled);
    const auto bar = ax().copyAttributeValue(ax().application(editor_.pid()), "AXMenuBar").value();
    const auto barItems = ax().copyAttributeValues(*bar->as<AccessibilityElement>(), "AXChildren", 0, 24).value();
    const auto menus =
        ax().copyAttributeValues(*barItems.front().as<AccessibilityElement>(), "AXChildren", 0, 1).value();
    const auto items = ax().copyAttributeValues(*menus.front().as<AccessibilityElement>(), "AXChildren", 0, 96).value();
    const auto item = *items.front().as<AccessibilityElement>();
    EXPECT_EQ(ax().copyAttributeValue(item, "AXMenuItemCmdChar").value(), AccessibilityValue{u"V"});
    EXPECT_EQ(ax().copyAttributeValue(item, "AXMenuItemCmdModifiers").value(), AccessibilityValue{std::int64_t{0}});
    EXPECT_EQ(ax().copyAttributeValue(item, "AXEnabled").value(), AccessibilityValue{enabled});
    EXPECT_EQ(ax().performAction(item, "AXPress"), AccessibilityStatus::success);
    EXPECT_EQ(field.text(), enabled ? u"hi \U0001F600" : u"");
  }
}

TEST_F(KeysAndPaste, BothDisabledNotificationsReachTheTap) {
  std::vector<EventType> seen;
  const auto tap = world_.keyboard().createSessionTap(keyMask, [&](EventType type, const KeyEvent&) {
    seen.push_back(type);
    return TapVerdict::keep;
  });
  for (const auto notification : {EventType::tapDisabledByTimeout, EventType::tapDisabledByUserInput}) {
    world_.disableTaps(notification);
    EXPECT_FALSE(tap->isEnabled());
    world_.user().press(0);
    tap->enable(true);
  }
  EXPECT_EQ(seen, (std::vector<EventType>{EventType::tapDisabledByTimeout, EventType::tapDisabledByUserInput}));
}

TEST_F(KeysAndPaste, ModifiersLayoutAndTheOwnWindowsMonitor) {
  const EventFlags held = EventFlag::command | EventFlag::leftCommand;
  world_.user().flagsChanged(55, held);
  EXPECT_EQ(world_.keyboard().combinedSessionFlags(), held);
  world_.user().flagsChanged(55, 0);

  const auto layout = world_.keyboard().currentLayout();
  EXPECT_EQ(layout->translate(9, 0, layout->keyboardType()).value(), u"v");
  EXPECT_EQ(layout->translate(9, static_cast<std::uint32_t>(EventFlag::shift >> 16), 40).value(), u"V");
  world_.setKeyboardLayout({{}, {}, 0, 40});
  EXPECT_EQ(world_.keyboard().currentLayout()->translate(9, 0, 40).error(), -50);

  std::vector<std::uint16_t> monitored;
  auto& own = world_.own().window("Settings").addTextField("key", u"");
  const auto monitor = world_.keyboard().addLocalMonitor(keyMask, [&](const KeyEvent& event) {
    monitored.push_back(event.keyCode);
    return true;
  });
  world_.user().press(0);
  world_.user().click(own);
  world_.user().press(0);
  EXPECT_EQ(monitored, (std::vector<std::uint16_t>{0, 0}));
  EXPECT_EQ(own.text(), u"");
  const auto table =
      PreferenceValue::array({PreferenceValue::dictionary({{"kHISymbolicHotKeyCode", PreferenceValue::integer(49)}})});
  world_.setSymbolicHotKeys(table);
  world_.setGlobeKeyUsage(PreferenceValue{std::int64_t{2}});
  EXPECT_EQ(world_.keyboard().symbolicHotKeys().value(), table);
  EXPECT_EQ(world_.keyboard().globeKeyUsage(), PreferenceValue{std::int64_t{2}});
}

}  // namespace
}  // namespace VelunorPlatform::Simulated::testing
