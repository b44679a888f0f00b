// The hold key in a kwin session, through its global shortcut service and
// through KDE's desktop portal's global shortcuts: the user's keys come
// from kwin's synthetic input, which kwin handles as a keyboard's own.
// Skipped in any other session.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"
#include "VelunorAgent/Linux/kde/Tap/kglobalaccel_hold_keys.hpp"
#include "VelunorAgent/Linux/kde/Shortcuts/kglobalaccel_shortcuts.hpp"
#include "VelunorAgent/Shortcuts/shortcut_conflict_table.hpp"
#include "VelunorAgent/Linux/wayland/Tap/portal_hold_keys.hpp"
#include "VelunorAgent/Linux/wayland/Tap/unoffered_key_input.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/kwin_fake_keyboard.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "VelunorPlatform/Linux/wayland/Workspace/wayland_active_windows.hpp"
#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"
#include "kde/Shortcuts/kglobalaccel_service.hpp"
#include "desktop.hpp"
#include "hold_key_fakes.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using K = HoldToTalkKey;
using Change = HoldKeyChange;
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

// The shortcut each key is registered as, in the service's own code (the
// toolkit's key and modifier bits); the keys it cannot take have none.
TEST(KwinHoldKey, EachKeyTheServiceCanTakeHasItsShortcutCodeAndTheOthersNone) {
  struct Case {
    K key;
    KeyModifiers extra;
    std::optional<int> code;
  };
  const Case cases[] = {
      {K::f1, {}, 0x01000030},
      {K::f12, {}, 0x0100003b},
      {K::f20, {}, 0x01000043},
      {K::optionSpace, {}, 0x08000020},
      {K::controlSpace, {}, 0x04000020},
      {K::shiftSpace, {}, 0x02000020},
      // With the replace-selection shortcut's lead held as well.
      {K::f19, KeyModifiers::option, 0x09000042},
      {K::optionSpace, KeyModifiers::shift, 0x0a000020},
      {K::fn, {}, std::nullopt},
      {K::rightOption, {}, std::nullopt},
      {K::leftCommand, {}, std::nullopt},
      {K::rightShift, KeyModifiers::option, std::nullopt},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(std::string(item.key.rawValue()));
    EXPECT_EQ(KGlobalAccelService::shortcutCode(item.key, item.extra), item.code);
  }
}

// The presses kwin's shortcut service signals for the application's
// shortcuts, counted on the session bus beside the source.
class ServicePresses {
 public:
  ServicePresses() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    id_ = g_dbus_connection_signal_subscribe(
        bus_, nullptr, "org.kde.kglobalaccel.Component", "globalShortcutPressed", nullptr,
        KGlobalAccelService::component, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer count) {
          ++*static_cast<int*>(count);
        },
        &count_, nullptr);
  }
  ~ServicePresses() {
    g_dbus_connection_signal_unsubscribe(bus_, id_);
    g_object_unref(bus_);
  }
  ServicePresses(const ServicePresses&) = delete;
  ServicePresses& operator=(const ServicePresses&) = delete;

  int count() const noexcept { return count_; }

 private:
  GDBusConnection* bus_;
  guint id_ = 0;
  int count_ = 0;
};

// Held past the keyboard's repeat delay, the key begins one hold, however
// often kwin repeats its press, and ends it once.
TEST(KwinHoldKey, AKeyHeldIsOneHoldHoweverOftenItRepeats) {
  if (!isKwin()) GTEST_SKIP() << "not a kwin session";
  KGlobalAccelHoldKeys source;
  const K keys[] = {K::f12};
  source.listenFor(keys);
  ServicePresses presses;
  std::vector<Change> seen;
  ASSERT_TRUE(source.install({.changed = [&](const Change& change) { seen.push_back(change); }}));
  auto keyboard = KwinFakeKeyboard::connect();
  ASSERT_TRUE(keyboard);
  keyboard->key(KEY_F12, true);
  // The first press and at least three of kwin's repeats.
  ASSERT_TRUE(runMainContextUntil([&] { return presses.count() >= 4; }));
  keyboard->key(KEY_F12, false);
  ASSERT_TRUE(runMainContextUntil([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, (std::vector<Change>{{Change::Kind::began, K::f12}, {Change::Kind::ended, K::f12}}));
  source.uninstall();
}

// The registration the app makes of the key, trusted, over KDE's shortcut
// service, telling the holds it hears.
std::shared_ptr<HoldToTalkRegistration> overTheShortcutService(K key, std::shared_ptr<ToldHolds> holds) {
  return HoldToTalkRegistration::create({std::make_shared<Preferences>(std::vector{key}), std::make_shared<Trusted>(),
                                         std::make_shared<UnofferedSystemShortcuts>(), nullptr,
                                         std::make_shared<NoActivations>(), std::make_shared<KGlobalAccelHoldKeys>()},
                                        std::move(holds), false);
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
    auto registration = overTheShortcutService(item.key, holds);
    registration->sessionChanged(true);
    ASSERT_EQ(registration->status(), (S{S::registered{item.key}}));
    for (const auto code : item.codes) keyboard->key(code, true);
    ASSERT_TRUE(runMainContextUntil([&] { return !holds->told.empty(); }));
    for (auto code = item.codes.rbegin(); code != item.codes.rend(); ++code) keyboard->key(*code, false);
    ASSERT_TRUE(runMainContextUntil([&] { return holds->told.size() >= 2; }));
    EXPECT_EQ(holds->told, (std::vector<std::string>{"began", "ended"}));
  }
  auto registration = overTheShortcutService(K::rightOption, std::make_shared<ToldHolds>());
  registration->sessionChanged(true);
  EXPECT_EQ(registration->status(), (S{S::failed{K::rightOption, RegistrationFailure::tapUnavailable}}));
}

// With a native Wayland terminal in front, one that draws its own window
// with no toolkit (Alacritty), the key is heard as over any other window:
// kwin gives the shortcut to the service before the window sees the key.
TEST(KwinHoldKey, TheKeyIsHeardWithAWaylandTerminalInFront) {
  if (!isKwin()) GTEST_SKIP() << "not a kwin session";
  using VelunorPlatform::DesktopEvent;
  using VelunorPlatform::Linux::DesktopWorkspace;
  using VelunorPlatform::Linux::SessionVariables;
  using VelunorPlatform::Linux::WaylandConnection;
  const auto compositor =
      WaylandConnection::connect(VelunorPlatform::Linux::waylandSocket(SessionVariables::ofThisProcess()).value_or(""));
  DesktopWorkspace workspace([compositor](std::function<void()> activated) {
    return VelunorPlatform::Linux::openWaylandActiveWindow(compositor, std::move(activated));
  });
  std::vector<std::int32_t> activations;
  const auto token = workspace.events().watch(DesktopEvent::applicationActivated, [&] {
    const auto front = workspace.frontmostApplication();
    activations.push_back(front ? front->processIdentifier() : 0);
  });
  auto environment = desktop().childEnvironment();
  environment.erase("DISPLAY");
  auto terminal = VelunorPlatform::Linux::testing::ChildProcess::start(
      {"alacritty", {"/usr/bin/alacritty"}, environment, desktop().logFor("alacritty"), {}});
  ASSERT_TRUE(terminal) << terminal.error();
  ASSERT_TRUE(runMainContextUntil([&] { return !activations.empty() && activations.back() == terminal->pid(); }))
      << terminal->failure("was never in front");
  auto keyboard = KwinFakeKeyboard::connect();
  ASSERT_TRUE(keyboard);
  auto holds = std::make_shared<ToldHolds>();
  auto registration = overTheShortcutService(K::f8, holds);
  registration->sessionChanged(true);
  ASSERT_EQ(registration->status(), (S{S::registered{K::f8}}));
  keyboard->key(KEY_F8, true);
  ASSERT_TRUE(runMainContextUntil([&] { return !holds->told.empty(); })) << "F8 was not heard";
  keyboard->key(KEY_F8, false);
  ASSERT_TRUE(runMainContextUntil([&] { return holds->told.size() >= 2; }));
  EXPECT_EQ(holds->told, (std::vector<std::string>{"began", "ended"}));
  EXPECT_EQ(activations.back(), terminal->pid()) << "the terminal was no longer in front";
  workspace.events().unwatch(token);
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
  const int f10 = *KGlobalAccelService::shortcutCode(K::f10);
  auto registration = HoldToTalkRegistration::create(
      {std::make_shared<Preferences>(std::vector{K(K::f10)}),
       std::make_shared<CheckedAccessibilityPermission>([](bool prompt) { return isAccessibilityTrusted(prompt); }),
       std::make_shared<UnofferedSystemShortcuts>(), nullptr, std::make_shared<NoActivations>(),
       std::make_shared<KGlobalAccelHoldKeys>()},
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

// The shortcut is the app's only while its source is installed: the
// desktop can give the key to another application again afterwards, and
// to the app again at the next install.
TEST(KwinHoldKey, TheShortcutIsHeldOnlyWhileTheSourceIsInstalled) {
  if (!isKwin()) GTEST_SKIP() << "not a kwin session";
  const int f7 = *KGlobalAccelService::shortcutCode(K::f7);
  KGlobalAccelHoldKeys source;
  const K keys[] = {K::f7};
  source.listenFor(keys);
  ASSERT_TRUE(shortcutFree(f7));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(source.install({.changed = [](const Change&) {}}));
    EXPECT_FALSE(shortcutFree(f7)) << round;
    source.uninstall();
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
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", method,
                                    parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(reply, nullptr) << method;
    g_variant_unref(reply);
  };
  // Another application's shortcuts: F6, and Alt+F19 (F19's replace-selection shortcut).
  const struct {
    const char* action;
    int code;
  } others[] = {{"f6", *KGlobalAccelService::shortcutCode(K::f6)},
                {"altf19", *KGlobalAccelService::shortcutCode(K::f19, KeyModifiers::option)}};
  for (const auto& other : others) {
    const gchar* id[] = {"another", other.action, "Another", other.action, nullptr};
    call("doRegister", g_variant_new("(^as)", id));
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
    g_variant_builder_add(&keys, "i", other.code);
    call("setShortcut", g_variant_new("(^asaiu)", id, &keys, 6u));
  }
  KGlobalAccelHoldKeys own;
  const K ownKeys[] = {K::f5};
  own.listenFor(ownKeys);
  ASSERT_TRUE(own.install({.changed = [](const Change&) {}}));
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
                                                  "unregister", g_variant_new("(ss)", "another", other.action), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  g_object_unref(bus);
}

// The application scope this process runs in, as a desktop's launcher
// starts an application (app-ID-....scope, the unit of its control group),
// from which the portal takes the application's id; empty outside one.
std::string applicationScope() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    if (!line.starts_with("0::")) continue;
    const auto unit = line.substr(line.rfind('/') + 1);
    if (unit.starts_with("app-") && unit.ends_with(".scope")) return unit;
  }
  return {};
}

// KDE's portal binds the key as a shortcut of the application whose id it
// takes from the scope, in kwin's shortcut service: the key held begins one
// hold, however often kwin repeats it, and its release ends it.
TEST(KwinHoldKey, ThePortalsShortcutBeginsAndEndsAHoldInAnApplicationScope) {
  if (!isKwin()) GTEST_SKIP() << "not a kwin session";
  if (applicationScope().empty()) GTEST_SKIP() << "not in an application scope, so the portal knows no application id";
  ASSERT_TRUE(PortalHoldKeys::offered("KDE"));
  PortalHoldKeys source;
  const K keys[] = {K::f11};
  source.listenFor(keys);
  std::vector<Change> seen;
  ASSERT_TRUE(source.install({.changed = [&](const Change& change) { seen.push_back(change); }}))
      << "the portal bound no key in " << applicationScope();
  auto keyboard = KwinFakeKeyboard::connect();
  ASSERT_TRUE(keyboard);
  keyboard->key(KEY_F11, true);
  ASSERT_TRUE(runMainContextUntil([&] { return !seen.empty(); }));
  keyboard->key(KEY_F11, false);
  ASSERT_TRUE(runMainContextUntil([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, (std::vector<Change>{{Change::Kind::began, K::f11}, {Change::Kind::ended, K::f11}}));
  source.uninstall();
  // KDE's portal keeps a closed session's shortcuts in the service, each
  // session a component of the application's: they are given back, so that
  // the tests after this one find the key free.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* components =
      g_dbus_connection_call_sync(bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", "allComponents",
                                  nullptr, G_VARIANT_TYPE("(ao)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(components, nullptr);
  GVariant* list = g_variant_get_child_value(components, 0);
  GVariantIter paths;
  g_variant_iter_init(&paths, list);
  const gchar* path = nullptr;
  while (g_variant_iter_next(&paths, "&o", &path)) {
    GVariant* named =
        g_dbus_connection_call_sync(bus, "org.kde.kglobalaccel", path, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.kde.kglobalaccel.Component", "uniqueName"),
                                    G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (named == nullptr) continue;
    GVariant* name = nullptr;
    g_variant_get(named, "(v)", &name);
    const std::string unique = g_variant_get_string(name, nullptr);
    g_variant_unref(name);
    g_variant_unref(named);
    if (!unique.starts_with("org.velunor.Velunor")) continue;
    GVariant* freed = g_dbus_connection_call_sync(bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
                                                  "unregister", g_variant_new("(ss)", unique.c_str(), "f11"), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (freed != nullptr) g_variant_unref(freed);
  }
  g_variant_unref(list);
  g_variant_unref(components);
  g_object_unref(bus);
  EXPECT_TRUE(shortcutFree(*KGlobalAccelService::shortcutCode(K::f11)));
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
