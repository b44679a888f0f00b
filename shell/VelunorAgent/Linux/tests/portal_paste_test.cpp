// The paste keystroke of a KDE session through the desktop portal's remote
// desktop, into the test editor: available once the portal has started its
// session (it asks the person nothing there), then Control-V reaches the
// focused field, and a terminal gets Control-Shift-V. Skipped elsewhere.
// And a session refused, revoked or lost with the portal, asked for again
// by the next paste that needs it, against a portal the test plays where
// the session has none of its own.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "VelunorAgent/Execution/mutation_gate.hpp"
#include "VelunorAgent/Linux/wayland/Execution/portal_keyboard_paste.hpp"
#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"
#include "bus_stand_in.hpp"
#include "paste_keystroke_checks.hpp"
#include "x11_test_client.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using VelunorPlatform::Linux::testing::EditorField;

TEST(PortalPaste, TheKeystrokeReachesTheEditorOnceThePortalHasStarted) {
  if (desktop().compositor() != VelunorPlatform::Linux::testing::DesktopSession::Compositor::kwin)
    GTEST_SKIP() << "not a KDE session";
  auto launched = TestEditor::launch(desktop());
  ASSERT_TRUE(launched) << launched.error();
  auto& editor = **launched;
  ASSERT_TRUE(editor.activate());
  ASSERT_TRUE(editor.focus(EditorField::entry));
  std::string application = "velunor-test-editor";
  PortalKeyboardPaste paste([&](std::int32_t) { return application; });
  const MutationGate gate{std::make_shared<Trusted>(), std::make_shared<ClearTargets>()};
  const auto permit = [&] { return std::move(gate.permit(ClearedTarget{}).value()); };
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::unavailable) << "before the portal has answered";
  EXPECT_FALSE(paste.send(editor.pid(), {}, permit()).has_value());
  ASSERT_TRUE(runUntil([&] { return paste.stage() != PortalKeyboardPaste::Stage::starting; }));
  ASSERT_EQ(paste.stage(), PortalKeyboardPaste::Stage::started);
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::available);

  expectBothKeystrokes(paste, editor, application, "org.kde.konsole");
  EXPECT_EQ(editor.quit().value_or(-1), 0);
}

// The desktop portal's remote desktop as KDE's answers it, each of the
// start's steps answered on its request's Response signal, except that the
// first `refusals` starts it refuses (2: the person said no).
class RemoteDesktopStandIn {
 public:
  static std::unique_ptr<RemoteDesktopStandIn> start(const std::string& address, int refusals) {
    auto portal = std::unique_ptr<RemoteDesktopStandIn>(new RemoteDesktopStandIn);
    portal->refusals_ = refusals;
    portal->bus_ = BusStandIn::start(
        address, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "<node><interface name='org.freedesktop.portal.RemoteDesktop'>"
        "<method name='CreateSession'><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
        "<method name='SelectDevices'><arg type='o' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='o' direction='out'/></method>"
        "<method name='Start'><arg type='o' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
        "<method name='NotifyKeyboardKeysym'><arg type='o' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='i' direction='in'/><arg type='u' direction='in'/></method>"
        "</interface></node>",
        [&portal = *portal](BusStandIn& bus, const gchar* sender, const std::string& method, GVariant* parameters,
                            GDBusMethodInvocation* invocation) {
          portal.answer(bus, sender, method, parameters, invocation);
        });
    if (!portal->bus_) return nullptr;
    return portal;
  }

  // How many starts were asked for, and the last session's path.
  int starts() const { return starts_; }
  std::string session() const {
    const std::lock_guard lock(mutex_);
    return session_;
  }
  // Closes the session, as revoking remote control in the tray does.
  void close() {
    bus_->signal(nullptr, session(), "org.freedesktop.portal.Session", "Closed",
                 g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
  }
  void stop() { bus_->stop(); }

 private:
  RemoteDesktopStandIn() = default;

  static std::string objectPath(const char* kind, const gchar* sender, const char* token) {
    std::string name = sender + 1;
    for (auto& character : name)
      if (character == '.') character = '_';
    return std::string("/org/freedesktop/portal/desktop/") + kind + "/" + name + "/" + token;
  }

  void answer(BusStandIn& bus, const gchar* sender, const std::string& method, GVariant* parameters,
              GDBusMethodInvocation* invocation) {
    if (method == "NotifyKeyboardKeysym") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    GVariant* options = g_variant_get_child_value(parameters, method == "CreateSession" ? 0 : method == "Start" ? 2 : 1);
    const char* handle = "none";
    g_variant_lookup(options, "handle_token", "&s", &handle);
    const auto request = objectPath("request", sender, handle);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    std::uint32_t response = 0;
    if (method == "CreateSession") {
      const char* token = "session";
      g_variant_lookup(options, "session_handle_token", "&s", &token);
      const auto session = objectPath("session", sender, token);
      {
        const std::lock_guard lock(mutex_);
        session_ = session;
      }
      g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
    } else if (method == "Start") {
      if (++starts_ <= refusals_) response = 2;
      else g_variant_builder_add(&results, "{sv}", "devices", g_variant_new_uint32(1));
    }
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    bus.signal(sender, request, "org.freedesktop.portal.Request", "Response",
               g_variant_new("(u@a{sv})", response, g_variant_builder_end(&results)));
  }

  int refusals_ = 0;
  std::atomic<int> starts_{0};
  mutable std::mutex mutex_;
  std::string session_;
  // Last: it stops, and answers no more, before what it answers with goes.
  std::unique_ptr<BusStandIn> bus_;
};

bool portalOwned() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned == TRUE;
}

// A session the portal refused is asked for again by the next paste that
// needs it, once: that paste has the keystroke when the portal now says
// yes, and a paste asks nothing while it has it. So is a session the
// portal closed (remote control revoked), and one lost with the portal
// that ended; a portal that refuses again is asked once per paste, and
// nothing asks between pastes.
TEST(PortalPaste, ASessionRefusedRevokedOrLostIsAskedForAgainByTheNextPasteOnce) {
  using VelunorPlatform::Linux::testing::runMainContextUntil;
  if (portalOwned()) GTEST_SKIP() << "the session runs a desktop portal of its own";
  const auto address = desktop().busAddress();
  auto portal = RemoteDesktopStandIn::start(address, 1);
  ASSERT_TRUE(portal);
  PortalKeyboardPaste paste([](std::int32_t) { return std::nullopt; });
  ASSERT_TRUE(runMainContextUntil([&] { return paste.stage() != PortalKeyboardPaste::Stage::starting; }));
  EXPECT_EQ(paste.stage(), PortalKeyboardPaste::Stage::ended) << "the refusal was not heard";
  EXPECT_EQ(portal->starts(), 1);
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::available) << "the paste did not ask again";
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::available);
  EXPECT_EQ(portal->starts(), 2);

  portal->close();
  ASSERT_TRUE(runMainContextUntil([&] { return paste.stage() == PortalKeyboardPaste::Stage::ended; }))
      << "the closed session was not heard";
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::available) << "a revoked session was not asked again";
  EXPECT_EQ(portal->starts(), 3);

  portal->stop();
  ASSERT_TRUE(runMainContextUntil([&] { return paste.stage() == PortalKeyboardPaste::Stage::ended; }))
      << "the portal's end was not heard";
  auto again = RemoteDesktopStandIn::start(address, 2);
  ASSERT_TRUE(again);
  for (int paste_number = 1; paste_number <= 2; ++paste_number) {
    SCOPED_TRACE(paste_number);
    EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::unavailable);
    EXPECT_EQ(again->starts(), paste_number) << "a paste asked other than once";
    // Whatever was left to run, nothing asks again on its own.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(again->starts(), paste_number);
  }
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::available) << "the restarted portal was not asked";
  EXPECT_EQ(again->starts(), 3);
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
