// KDE's global shortcut service as a hold key's source: offered only in
// the session whose compositor feeds it, and followed while it comes and
// goes. The service's coming and going is played by a stand-in of the
// test's own on the session bus, where no compositor owns the name.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorAgent/Linux/kde/Tap/kglobalaccel_hold_keys.hpp"
#include "VelunorAgent/Linux/wayland/System/wayland_desktop_backends.hpp"
#include "VelunorAgent/Linux/wayland/Tap/unoffered_key_input.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "bus_peer.hpp"
#include "desktop.hpp"
#include "bus_stand_in.hpp"
#include "hold_key_fakes.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using K = HoldToTalkKey;
using S = RegistrationStatus;
using VelunorPlatform::Linux::testing::runMainContextUntil;
using VelunorPlatform::Linux::tests::desktop;

constexpr const char* kService = "org.kde.kglobalaccel";

bool owned(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean has = FALSE;
  g_variant_get(reply, "(b)", &has);
  g_variant_unref(reply);
  return has == TRUE;
}

// Whether the session bus has someone at the service's name, the main
// context served until it agrees with `wanted`.
bool serviceOwnedBecomes(bool wanted) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bool now = !wanted;
  const guint watch = g_bus_watch_name_on_connection(
      bus, kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; },
      [](GDBusConnection*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = false; }, &now, nullptr);
  bool told = false;
  const bool met = runMainContextUntil([&] {
    // The watcher's first word is its look at the bus; a change is told later.
    told = told || now == wanted;
    return told && now == wanted;
  });
  g_bus_unwatch_name(watch);
  g_object_unref(bus);
  return met;
}

// The service as kwin's answers an application: the keys asked for are
// given, and presses are signalled on the application's component.
class ShortcutServiceStandIn {
 public:
  static std::unique_ptr<ShortcutServiceStandIn> start(const std::string& address) {
    auto service = std::unique_ptr<ShortcutServiceStandIn>(new ShortcutServiceStandIn);
    service->bus_ = BusStandIn::start(
        address, kService, "/kglobalaccel",
        "<node><interface name='org.kde.KGlobalAccel'>"
        "<method name='doRegister'><arg type='as' direction='in'/></method>"
        "<method name='setShortcut'><arg type='as' direction='in'/><arg type='ai' direction='in'/>"
        "<arg type='u' direction='in'/><arg type='ai' direction='out'/></method>"
        "<method name='unregister'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='b' direction='out'/></method>"
        "</interface></node>",
        [&given = *service](BusStandIn&, const gchar*, const std::string& method, GVariant* parameters,
                            GDBusMethodInvocation* invocation) { given.answer(method, parameters, invocation); });
    if (!service->bus_) return nullptr;
    return service;
  }

  // The actions given a key, in the order asked.
  std::vector<std::string> given() {
    const std::lock_guard lock(mutex_);
    return given_;
  }

  void signal(const char* member, const char* action) {
    bus_->signal(nullptr, "/component/velunor", "org.kde.kglobalaccel.Component", member,
                 g_variant_new("(ssx)", "velunor", action, gint64{0}));
  }

  void stop() { bus_->stop(); }

 private:
  ShortcutServiceStandIn() = default;

  void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (method == "setShortcut") {
      const gchar** id = nullptr;
      GVariant* keys = nullptr;
      guint32 flags = 0;
      g_variant_get(parameters, "(^a&s@aiu)", &id, &keys, &flags);
      {
        const std::lock_guard lock(mutex_);
        given_.emplace_back(id[1]);
      }
      g_free(id);
      g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&keys, 1));
    } else if (method == "unregister") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", TRUE));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::mutex mutex_;
  std::vector<std::string> given_;
  // Last: it stops, and answers no more, before what it answers with goes.
  std::unique_ptr<BusStandIn> bus_;
};

// Whether the session's compositor has the service's name, where no
// stand-in can take it.
bool compositorHasService() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  const bool taken = owned(bus, kService);
  g_object_unref(bus);
  return taken;
}

// The service's signals for the keys registered, as the holds they are: a
// press begins one and its release ends it, a chord being one shortcut;
// the presses while a key is down are its repeats and say nothing; a
// release never pressed and the signals of a shortcut not registered say
// nothing; two keys each tell their own (which hold counts is the
// registration's to decide). A key pressed and let go after each case's
// signals tells when the source has read them all.
TEST(ShortcutService, ASourcesHoldIsAShortcutsFirstPressToItsRelease) {
  if (compositorHasService()) GTEST_SKIP() << "the session's compositor has the shortcut service";
  auto service = ShortcutServiceStandIn::start(desktop().busAddress());
  ASSERT_TRUE(service);
  using Change = HoldKeyChange;
  constexpr auto began = Change::Kind::began;
  constexpr auto ended = Change::Kind::ended;
  struct Signal {
    bool press;
    K key;
  };
  struct Case {
    const char* name;
    std::vector<K> keys;
    std::vector<Signal> signals;
    std::vector<Change> told;
  };
  const Case cases[] = {
      {"a press and its release", {K::f7}, {{true, K::f7}, {false, K::f7}}, {{began, K::f7}, {ended, K::f7}}},
      {"repeats while held",
       {K::f7},
       {{true, K::f7}, {true, K::f7}, {true, K::f7}, {false, K::f7}},
       {{began, K::f7}, {ended, K::f7}}},
      {"a chord held and repeating",
       {K::optionSpace},
       {{true, K::optionSpace}, {true, K::optionSpace}, {false, K::optionSpace}},
       {{began, K::optionSpace}, {ended, K::optionSpace}}},
      {"a release never pressed", {K::f7}, {{false, K::f7}}, {}},
      {"a shortcut not registered", {K::f7}, {{true, K::f8}, {false, K::f8}}, {}},
      {"two keys held at once",
       {K::f7, K::f8},
       {{true, K::f7}, {true, K::f8}, {true, K::f7}, {false, K::f7}, {false, K::f8}},
       {{began, K::f7}, {began, K::f8}, {ended, K::f7}, {ended, K::f8}}},
  };
  const K last = K::f1;
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    auto keys = item.keys;
    keys.push_back(last);
    KGlobalAccelHoldKeys source;
    source.listenFor(keys);
    std::vector<Change> told;
    bool lastEnded = false;
    ASSERT_TRUE(source.install({.changed = [&](const Change& change) {
      if (change.key != last) told.push_back(change);
      lastEnded = lastEnded || change == Change{ended, last};
    }}));
    for (const auto& signal : item.signals) {
      service->signal(signal.press ? "globalShortcutPressed" : "globalShortcutReleased",
                      std::string(signal.key.rawValue()).c_str());
    }
    service->signal("globalShortcutPressed", std::string(last.rawValue()).c_str());
    service->signal("globalShortcutReleased", std::string(last.rawValue()).c_str());
    ASSERT_TRUE(runMainContextUntil([&] { return lastEnded; }));
    EXPECT_EQ(told, item.told);
    source.uninstall();
  }
  service->stop();
}

// The service going while the key is held (kwin ended) gives no release:
// the hold ends all the same, and once a service is back it is given the
// keys again, whose presses then begin holds as before.
TEST(ShortcutService, AHoldEndsWhenTheServiceGoesAndItsKeysAreRegisteredWhenItIsBack) {
  if (compositorHasService()) GTEST_SKIP() << "the session's compositor has the shortcut service";
  auto first = ShortcutServiceStandIn::start(desktop().busAddress());
  ASSERT_TRUE(first);
  auto holds = std::make_shared<ToldHolds>();
  auto registration =
      HoldToTalkRegistration::create({std::make_shared<Preferences>(std::vector{K(K::f7)}), std::make_shared<Trusted>(),
                                      std::make_shared<UnofferedSystemShortcuts>(), nullptr,
                                      std::make_shared<NoActivations>(), std::make_shared<KGlobalAccelHoldKeys>()},
                                     holds, false);
  registration->sessionChanged(true);
  ASSERT_EQ(registration->status(), (S{S::registered{K::f7}}));
  EXPECT_EQ(first->given(), (std::vector<std::string>{"f7"}));
  first->signal("globalShortcutPressed", "f7");
  ASSERT_TRUE(runMainContextUntil([&] { return holds->told.size() >= 1; }));
  first->stop();
  EXPECT_TRUE(runMainContextUntil([&] { return holds->told.size() >= 2; })) << "the hold outlived the service";
  EXPECT_EQ(holds->told, (std::vector<std::string>{"began", "ended"}));

  auto second = ShortcutServiceStandIn::start(desktop().busAddress());
  ASSERT_TRUE(second);
  EXPECT_TRUE(runMainContextUntil([&] { return !second->given().empty(); }))
      << "the service back was not given the key again";
  EXPECT_EQ(second->given(), (std::vector<std::string>{"f7"}));
  second->signal("globalShortcutPressed", "f7");
  second->signal("globalShortcutReleased", "f7");
  EXPECT_TRUE(runMainContextUntil([&] { return holds->told.size() >= 4; }));
  EXPECT_EQ(holds->told, (std::vector<std::string>{"began", "ended", "began", "ended"}));
  EXPECT_EQ(registration->status(), (S{S::registered{K::f7}}));
  registration.reset();
  second->stop();
}

// The shortcut service's keys are offered only in the session whose
// compositor hands it the keys: kwin's. Elsewhere the service may well be
// on the bus (Debian lets the bus start it for any program that asks where
// a KDE program is installed), takes a registration, and tells of no key;
// there no hold key is offered, whatever the desktop calls itself. Where
// the compositor's process cannot be told, the desktop's name decides.
TEST(ShortcutService, OnlyKwinsSessionIsOfferedTheServicesKeys) {
  if (desktop().waylandDisplay().empty()) GTEST_SKIP() << "an X11 session";
  const bool kwin = desktop().compositor() == VelunorPlatform::Linux::testing::DesktopSession::Compositor::kwin;
  const auto socket = VelunorPlatform::Linux::waylandSocket(VelunorPlatform::Linux::SessionVariables::ofThisProcess());
  ASSERT_TRUE(socket);
  // Elsewhere than kwin's session, the service's own program on the bus, as
  // a KDE program would start it there.
  const std::filesystem::path daemon = "/usr/bin/kglobalaccel5";
  bool started = false;
  if (!kwin && std::filesystem::exists(daemon)) {
    const auto script = desktop().directory() / "kglobalaccel-offscreen";
    std::ofstream(script) << "#!/bin/sh\nQT_QPA_PLATFORM=offscreen exec " << daemon.string() << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    ASSERT_TRUE(desktop().offerService(kService, script));
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "StartServiceByName",
        g_variant_new("(su)", kService, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    g_object_unref(bus);
    started = reply != nullptr;
    if (reply != nullptr) g_variant_unref(reply);
    EXPECT_TRUE(started) << "the bus did not start " << daemon;
  }
  struct Case {
    const char* what;
    std::filesystem::path socket;
    std::string names;
    bool heard;
  };
  const Case cases[] = {
      {"the session as it is", *socket, kwin ? "KDE" : "", kwin},
      {"a desktop that calls itself KDE", *socket, "KDE", kwin},
      {"no compositor to ask, KDE's desktop", desktop().directory() / "no-compositor", "KDE", true},
      {"no compositor to ask, another desktop", desktop().directory() / "no-compositor", "sway:wlroots", false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    EXPECT_EQ(WaylandDesktopBackends::hearsHoldKeys(item.socket, item.names), item.heard);
  }
  // The backends the application makes for the session follow it.
  VelunorPlatform::MainQueue queue;
  PulseServer sound(queue);
  VelunorPlatform::Linux::DesktopWorkspace workspace(VelunorPlatform::Linux::DesktopWorkspace::NoActiveWindow{});
  const auto names = desktop().childEnvironment().contains("XDG_CURRENT_DESKTOP")
                         ? desktop().childEnvironment().at("XDG_CURRENT_DESKTOP")
                         : std::string();
  auto backends = WaylandDesktopBackends::make({sound, *socket, workspace, names});
  ASSERT_TRUE(backends) << backends.error();
  EXPECT_EQ(dynamic_cast<UnofferedKeyTap*>(backends->keyTap.get()) == nullptr, kwin);
  EXPECT_EQ(dynamic_cast<KGlobalAccelHoldKeys*>(backends->holdKeys.get()) != nullptr, kwin);
  if (started) {
    // The service's program ends, so that the tests after this one find
    // the bus as the session began.
    const auto owner = VelunorPlatform::Linux::tests::sessionNameOwner(kService);
    ASSERT_TRUE(owner);
    ::kill(*owner, SIGTERM);
    EXPECT_TRUE(serviceOwnedBecomes(false));
  }
  if (!kwin) {
    EXPECT_TRUE(desktop().withdrawService(kService));
  }
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
