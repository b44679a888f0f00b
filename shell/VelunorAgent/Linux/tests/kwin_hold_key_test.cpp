// The hold key in a kwin session, through its global shortcut service:
// the user's keys come from kwin's synthetic input, which kwin handles as a
// keyboard's own. Skipped in any other session.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"
#include "VelunorAgent/Linux/kde/Tap/kglobalaccel_key_tap.hpp"
#include "VelunorAgent/Linux/kde/Shortcuts/kglobalaccel_shortcuts.hpp"
#include "VelunorAgent/Shortcuts/shortcut_conflict_table.hpp"
#include "VelunorAgent/Linux/wayland/Tap/unoffered_key_input.hpp"
#include "VelunorAgent/Matching/hold_to_talk_matcher.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorPlatform/Linux/testing/kwin_fake_keyboard.hpp"
#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"
#include "kde/Shortcuts/shortcut_gestures.hpp"
#include "desktop.hpp"
#include "hold_key_fakes.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using K = HoldToTalkKey;
using Kind = KeyEventSnapshot::Kind;
using S = RegistrationStatus;
using VelunorPlatform::Linux::testing::KwinFakeKeyboard;
using VelunorPlatform::Linux::testing::runMainContextUntil;
using VelunorPlatform::Linux::tests::desktop;

bool isKwin() { return desktop().compositor() == VelunorPlatform::Linux::testing::DesktopSession::Compositor::kwin; }

// Whether the desktop would let another application have the shortcut.
bool shortcutFree(int code) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
                                                "isGlobalShortcutAvailable", g_variant_new("(is)", code, "another"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  gboolean free = FALSE;
  g_variant_get(reply, "(b)", &free);
  g_variant_unref(reply);
  return free == TRUE;
}

// What the shortcut service's presses and releases stand for, read by the
// matchers every tap feeds: one hold from the first press to the release,
// the repeats in between starting nothing. The keys it cannot register
// stand for nothing.
TEST(KwinHoldKey, AShortcutsPressesAndReleaseAreOneHoldToTheMatchers) {
  for (const K key : {K(K::f1), K(K::f12), K(K::f20), K(K::optionSpace), K(K::controlSpace), K(K::shiftSpace)}) {
    SCOPED_TRACE(std::string(key.rawValue()));
    ASSERT_TRUE(ShortcutGestures::shortcutCode(key));
    HoldToTalkMatcher matcher(key, {});
    std::vector<HoldToTalkMatcher::Transition> transitions;
    const auto feed = [&](const std::vector<KeyEventSnapshot>& events) {
      for (const auto& event : events)
        if (const auto transition = matcher.handle(event).transition) transitions.push_back(*transition);
    };
    feed(ShortcutGestures::pressed(key, false));
    feed(ShortcutGestures::pressed(key, true));
    feed(ShortcutGestures::pressed(key, true));
    EXPECT_EQ(transitions, (std::vector{HoldToTalkMatcher::Transition::pressed}));
    feed(ShortcutGestures::released(key));
    EXPECT_EQ(transitions,
              (std::vector{HoldToTalkMatcher::Transition::pressed, HoldToTalkMatcher::Transition::released}));
    EXPECT_FALSE(matcher.isHeld());
  }
  for (const K key : {K(K::fn), K(K::rightOption), K(K::leftCommand), K(K::rightShift)}) {
    SCOPED_TRACE(std::string(key.rawValue()));
    EXPECT_FALSE(ShortcutGestures::shortcutCode(key));
    EXPECT_TRUE(ShortcutGestures::pressed(key, false).empty());
  }
}

// Held past the keyboard's repeat delay, the key is pressed once, however
// often kwin repeats it, and released once.
TEST(KwinHoldKey, AKeyHeldIsOnePressHoweverOftenItRepeatsAndOneRelease) {
  if (!isKwin()) GTEST_SKIP() << "not a kwin session";
  KGlobalAccelKeyTap tap;
  const K keys[] = {K::f12};
  tap.listenFor(keys);
  std::vector<KeyEventSnapshot> seen;
  ASSERT_TRUE(tap.install(
      [&](const KeyEventSnapshot& event) {
        seen.push_back(event);
        return false;
      },
      {}));
  auto keyboard = KwinFakeKeyboard::connect();
  ASSERT_TRUE(keyboard);
  keyboard->key(KEY_F12, true);
  const auto repeats = [&] {
    int count = 0;
    for (const auto& event : seen) count += event.kind == Kind::keyDown && event.isRepeat ? 1 : 0;
    return count;
  };
  ASSERT_TRUE(runMainContextUntil([&] { return repeats() >= 3; }));
  keyboard->key(KEY_F12, false);
  ASSERT_TRUE(runMainContextUntil([&] { return !seen.empty() && seen.back().kind == Kind::keyUp; }));
  const KeyEventSnapshot first{Kind::keyDown, K(K::f12).keyCode(), {}, std::nullopt, false};
  EXPECT_EQ(seen.front(), first);
  int presses = 0, releases = 0;
  for (const auto& event : seen) {
    presses += event.kind == Kind::keyDown && !event.isRepeat ? 1 : 0;
    releases += event.kind == Kind::keyUp ? 1 : 0;
  }
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(releases, 1);
  tap.uninstall();
}

// Through the registration the app makes: the function key and the chord
// each begin and end one hold; a modifier pressed alone is no shortcut the
// desktop can take, so the key is not listened for and the app is told.
TEST(KwinHoldKey, TheChosenKeyBeginsAndEndsAHoldAndAModifierAloneIsNotListenedFor) {
  if (!isKwin()) GTEST_SKIP() << "not a kwin session";
  struct Case {
    K key;
    std::vector<std::uint32_t> codes;
  };
  const Case cases[] = {{K::f9, {KEY_F9}}, {K::controlSpace, {KEY_LEFTCTRL, KEY_SPACE}}};
  auto keyboard = KwinFakeKeyboard::connect();
  ASSERT_TRUE(keyboard);
  for (const auto& item : cases) {
    SCOPED_TRACE(std::string(item.key.rawValue()));
    auto holds = std::make_shared<ToldHolds>();
    auto registration =
        HoldToTalkRegistration::create({std::make_shared<Preferences>(std::vector{item.key}),
                                        std::make_shared<Trusted>(), std::make_shared<UnofferedSystemShortcuts>(),
                                        std::make_shared<KGlobalAccelKeyTap>(), std::make_shared<NoActivations>()},
                                       holds, false);
    registration->sessionChanged(true);
    ASSERT_EQ(registration->status(), (S{S::registered{item.key}}));
    for (const auto code : item.codes) keyboard->key(code, true);
    ASSERT_TRUE(runMainContextUntil([&] { return !holds->told.empty(); }));
    for (auto code = item.codes.rbegin(); code != item.codes.rend(); ++code) keyboard->key(*code, false);
    ASSERT_TRUE(runMainContextUntil([&] { return holds->told.size() >= 2; }));
    EXPECT_EQ(holds->told, (std::vector<std::string>{"began", "ended"}));
  }
  auto registration =
      HoldToTalkRegistration::create({std::make_shared<Preferences>(std::vector{K(K::rightOption)}),
                                      std::make_shared<Trusted>(), std::make_shared<UnofferedSystemShortcuts>(),
                                      std::make_shared<KGlobalAccelKeyTap>(), std::make_shared<NoActivations>()},
                                     std::make_shared<ToldHolds>(), false);
  registration->sessionChanged(true);
  EXPECT_EQ(registration->status(), (S{S::failed{K::rightOption, RegistrationFailure::tapUnavailable}}));
}

// Accessibility turned off while the shortcut is registered takes away what
// the key writes with: the registration hears of it at once and says the
// key is untrusted (the status the menu and the lost-access notice follow),
// and gives the shortcut back to the desktop. Turned on again, the next
// look (the menu opened) finds the key trusted but stopped by the system, and
// the person's retry registers it once more.
TEST(KwinHoldKey, AccessibilityTurnedOffMakesTheShortcutUntrustedUntilItIsOnAgain) {
  if (!isKwin()) GTEST_SKIP() << "not a kwin session";
  AccessibilitySwitch toolkits;
  ASSERT_TRUE(toolkits.set(true));
  const int f10 = *ShortcutGestures::shortcutCode(K::f10);
  auto registration = HoldToTalkRegistration::create(
      {std::make_shared<Preferences>(std::vector{K(K::f10)}),
       std::make_shared<SystemAccessibilityPermission>([](bool prompt) { return isAccessibilityTrusted(prompt); }),
       std::make_shared<UnofferedSystemShortcuts>(), std::make_shared<KGlobalAccelKeyTap>(),
       std::make_shared<NoActivations>()},
      std::make_shared<ToldHolds>(), false);
  registration->sessionChanged(true);
  ASSERT_EQ(registration->status(), (S{S::registered{K::f10}}));
  ASSERT_TRUE(toolkits.set(false));
  EXPECT_TRUE(runMainContextUntil([&] { return registration->status() == S{S::untrusted{K::f10}}; }))
      << "the registration did not hear that accessibility went off";
  EXPECT_TRUE(shortcutFree(f10)) << "the shortcut was kept while untrusted";
  ASSERT_TRUE(toolkits.set(true));
  registration->refresh();
  EXPECT_EQ(registration->status(), (S{S::failed{K::f10, RegistrationFailure::disabledBySystem}}));
  registration->retry();
  EXPECT_EQ(registration->status(), (S{S::registered{K::f10}}));
  EXPECT_FALSE(shortcutFree(f10));
}

// The shortcut is the app's only while its tap is installed: the desktop
// can give the key to another application again afterwards, and to the
// app again at the next install.
TEST(KwinHoldKey, TheShortcutIsHeldOnlyWhileTheTapIsInstalled) {
  if (!isKwin()) GTEST_SKIP() << "not a kwin session";
  const int f7 = *ShortcutGestures::shortcutCode(K::f7);
  KGlobalAccelKeyTap tap;
  const K keys[] = {K::f7};
  tap.listenFor(keys);
  ASSERT_TRUE(shortcutFree(f7));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(tap.install([](const KeyEventSnapshot&) { return false; }, {}));
    EXPECT_FALSE(shortcutFree(f7)) << round;
    tap.uninstall();
    EXPECT_TRUE(shortcutFree(f7)) << round;
  }
}

// Another application's shortcut on a talk key (or on its replace-selection
// shortcut) is a system shortcut in the way; a modifier pressed alone is
// refused as one the desktop passes on to no application; a free key is
// free, and the app's own shortcut is no conflict with itself.
TEST(KwinHoldKey, TheKeysTheShortcutServiceCannotGiveAreRefusedWithTheirReason) {
  if (!isKwin()) GTEST_SKIP() << "not a kwin session";
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  const auto call = [&](const char* method, GVariant* parameters) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
                                                  method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                  nullptr);
    ASSERT_NE(reply, nullptr) << method;
    g_variant_unref(reply);
  };
  // Another application's shortcuts: F6, and Alt+F19 (F19's replace-selection shortcut).
  const struct {
    const char* action;
    int code;
  } others[] = {{"f6", *ShortcutGestures::shortcutCode(K::f6)},
                {"altf19", *ShortcutGestures::shortcutCode(K::f19, KeyModifiers::option)}};
  for (const auto& other : others) {
    const gchar* id[] = {"another", other.action, "Another", other.action, nullptr};
    call("doRegister", g_variant_new("(^as)", id));
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
    g_variant_builder_add(&keys, "i", other.code);
    call("setShortcut", g_variant_new("(^asaiu)", id, &keys, 6u));
  }
  KGlobalAccelKeyTap own;
  const K ownKeys[] = {K::f5};
  own.listenFor(ownKeys);
  ASSERT_TRUE(own.install([](const KeyEventSnapshot&) { return false; }, {}));
  const auto readings = KGlobalAccelShortcuts().readings();
  struct Case {
    K key;
    std::optional<ShortcutConflict> conflict;
    std::optional<ShortcutConflict> replacing;
  };
  const Case cases[] = {
      {K::f6, ShortcutConflict::systemShortcut, std::nullopt},
      {K::f19, std::nullopt, ShortcutConflict::systemShortcut},
      {K::f5, std::nullopt, std::nullopt},
      {K::controlSpace, std::nullopt, std::nullopt},
      {K::rightControl, ShortcutConflict::onlyWithAnotherKey, ShortcutConflict::onlyWithAnotherKey},
      {K::leftShift, ShortcutConflict::onlyWithAnotherKey, ShortcutConflict::onlyWithAnotherKey},
      {K::fn, ShortcutConflict::globeUnknown, ShortcutConflict::globeUnknown},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(std::string(item.key.rawValue()));
    EXPECT_EQ(ShortcutConflictTable::conflict(item.key, readings), item.conflict);
    EXPECT_EQ(ShortcutConflictTable::conflict(ReplaceSelectionShortcut{item.key}, readings), item.replacing);
  }
  own.uninstall();
  for (const auto& other : others) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
                                                  "unregister", g_variant_new("(ss)", "another", other.action),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  g_object_unref(bus);
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
