#include "desktop_fixture.hpp"

namespace VelunorPlatform::Simulated::testing {
namespace {

using Change = SessionKey::Change;

class KeysAndPaste : public Desktop {
 protected:
  void copyWithEmoji() { world_.user().copy(u"hi \U0001F600"); }
};

TEST_F(KeysAndPaste, AListenerThatKeepsTheSpaceBarKeepsItFromTheField) {
  std::vector<std::pair<Change, std::uint16_t>> seen;
  const auto listening = world_.keyboard().listen(
      [&](const SessionKey& key) {
        seen.emplace_back(key.change, key.keyCode);
        return key.keyCode == 49;
      },
      {});
  ASSERT_TRUE(listening && listening->isOn());
  const auto keyPresses = world_.keyboard().presses().keys;
  body_.select(11, 0);
  world_.user().type(u"a b");
  EXPECT_EQ(body_.text(), u"Hello worldab");
  EXPECT_EQ(world_.keyboard().presses().keys, keyPresses + 3);
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(body_.deliveries().size(), 2u);
  listening->end();
  world_.user().press(49);
  EXPECT_EQ(body_.text(), u"Hello worldab ");
  EXPECT_EQ(seen.size(), 6u);
}

TEST_F(KeysAndPaste, AnEarlierListenerHearsOnlyWhatTheNewerOneLetsBy) {
  std::vector<int> order;
  const auto older = world_.keyboard().listen(
      [&](const SessionKey&) {
        order.push_back(1);
        return false;
      },
      {});
  const auto newer = world_.keyboard().listen(
      [&](const SessionKey&) {
        order.push_back(2);
        return true;
      },
      {});
  world_.user().keyDown(0);
  EXPECT_EQ(order, std::vector<int>{2});
}

TEST_F(KeysAndPaste, ACommandVTheShellSendsReachesTheListenerAndPastesOverTheSelection) {
  std::vector<std::int32_t> senders;
  const auto listening = world_.keyboard().listen(
      [&](const SessionKey& key) {
        senders.push_back(key.sender);
        return false;
      },
      {});
  copyWithEmoji();
  body_.select(6, 5);
  for (const bool down : {true, false}) world_.keyboard().send(editor_.pid(), 9, down, ModifierFlag::command);
  EXPECT_EQ(senders, (std::vector<std::int32_t>{world_.own().pid(), world_.own().pid()}));
  EXPECT_EQ(body_.text(), u"Hello hi \U0001F600");
  EXPECT_EQ(body_.selection(), (std::vector<UTF16Span>{{11, 11}}));
  EXPECT_EQ(body_.deliveries(), (std::vector<Delivery>{{Delivery::Kind::paste, u"hi \U0001F600"}}));
  EXPECT_EQ(world_.keyboard().presses().keys, 0u);
}

TEST_F(KeysAndPaste, AnEnabledPasteItemPastesAndADisabledOneDoesNot) {
  copyWithEmoji();
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    auto& field = window_.addTextField(enabled ? "enabled" : "disabled", u"");
    world_.user().click(field);
    paste_.enabled(enabled);
    // The menu bar, its first item, that item's menu and the menu's first
    // item, one message each.
    const auto firstChild = [&](const AccessibilityElement& of) {
      return world_.handle(*world_.ask(of, Ask::children).value()->shownChildren().front());
    };
    const auto* bar = world_.ask(world_.application(editor_.pid()), Ask::menuBar).value()->application().shownMenuBar();
    ASSERT_NE(bar, nullptr);
    const auto item = firstChild(firstChild(firstChild(world_.handle(*bar))));
    EXPECT_EQ(world_.ask(item, Ask::commandCharacter).value()->commandCharacter(), u'V');
    EXPECT_EQ(world_.ask(item, Ask::commandModifiers).value()->commandModifiers(), 0);
    EXPECT_EQ(world_.ask(item, Ask::enabled).value()->isEnabled(), enabled);
    EXPECT_TRUE(world_.ask(item, Ask::press).value()->press());
    EXPECT_EQ(field.text(), enabled ? u"hi \U0001F600" : u"");
  }
}

TEST_F(KeysAndPaste, BothReasonsForStoppingReachTheListener) {
  std::vector<KeysStopped> told;
  const auto listening =
      world_.keyboard().listen([](const SessionKey&) { return false; }, [&](KeysStopped why) { told.push_back(why); });
  for (const auto why : {KeysStopped::slowListener, KeysStopped::accessibilityTurnedOff}) {
    world_.stopKeyListening(why);
    EXPECT_FALSE(listening->isOn());
    world_.user().press(0);
    EXPECT_TRUE(listening->resume());
  }
  EXPECT_EQ(told, (std::vector<KeysStopped>{KeysStopped::slowListener, KeysStopped::accessibilityTurnedOff}));
  // An ended listener is told nothing and cannot be resumed.
  listening->end();
  world_.stopKeyListening(KeysStopped::slowListener);
  EXPECT_FALSE(listening->resume());
  EXPECT_EQ(told.size(), 2u);
  world_.refuseKeyListening(true);
  EXPECT_EQ(world_.keyboard().listen([](const SessionKey&) { return false; }, {}), nullptr);
}

TEST_F(KeysAndPaste, ModifiersLayoutShortcutsAndTheOwnWindowsListener) {
  const ModifierFlags held = ModifierFlag::command | ModifierFlag::leftCommand;
  world_.user().modifierChanged(55, held);
  EXPECT_EQ(world_.keyboard().held(), held);
  world_.user().modifierChanged(55, 0);

  EXPECT_EQ(world_.keyboard().keysTyping(u'v'), std::vector<std::uint16_t>{9});
  EXPECT_EQ(world_.keyboard().keysTyping(u'V'), std::vector<std::uint16_t>{9});
  world_.setKeyboardLayout({});
  EXPECT_TRUE(world_.keyboard().keysTyping(u'v').empty());
  world_.setKeyboardLayout(KeyboardLayoutSetup::standard());

  std::vector<std::uint16_t> heard;
  auto& own = world_.own().window("Settings").addTextField("key", u"");
  const auto listening = world_.keyboard().listenToOwnWindows([&](const SessionKey& key) {
    heard.push_back(key.keyCode);
    return true;
  });
  world_.user().press(0);
  world_.user().click(own);
  world_.user().press(0);
  EXPECT_EQ(heard, (std::vector<std::uint16_t>{0, 0}));
  EXPECT_EQ(own.text(), u"");

  EXPECT_FALSE(world_.keyboard().seesFnKey());
  world_.setSeesFnKey(true);
  world_.reserveShortcuts({{49, ModifierFlag::control}});
  EXPECT_TRUE(world_.keyboard().seesFnKey());
  EXPECT_EQ(world_.keyboard().reservedShortcuts(), (std::vector<SessionShortcut>{{49, ModifierFlag::control}}));
}

}  // namespace
}  // namespace VelunorPlatform::Simulated::testing
