// The paste keystroke of a KDE session through the desktop portal's remote
// desktop, into the test editor: available once the portal has started its
// session (it asks the person nothing there), then Control-V reaches the
// focused field, and a terminal gets Control-Shift-V. Skipped elsewhere.
// And, against a portal the test plays where the session has none of its
// own: a session refused, revoked or lost with the portal, asked for again
// by the next paste that needs it, and no key left held by the keys of the
// start or of a keystroke, however the portal orders calls it takes at once.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Linux/wayland/Execution/portal_keyboard_paste.hpp"
#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"
#include "bus_stand_in.hpp"
#include "portal_stand_in.hpp"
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
  PortalKeyboardPaste paste([&](std::int32_t) { return application; }, PortalKeyboardPaste::Limits::asLongAsItTakes());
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
// first `refusals` starts it refuses (2: the person said no). It takes
// calls at once, as KDE's does, and so in no set order: a key is taken
// only once its sender has answered a ping sent when the key came, and a
// key that came meanwhile (sent before the first was answered) is taken
// ahead of it.
class RemoteDesktopStandIn {
 public:
  static std::unique_ptr<RemoteDesktopStandIn> start(const std::string& address, int refusals) {
    auto portal = std::unique_ptr<RemoteDesktopStandIn>(new RemoteDesktopStandIn);
    portal->refusals_ = refusals;
    portal->bus_ = BusStandIn::start(
        address, PortalStandIn::name, PortalStandIn::path,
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
  // The keys the desktop took, in its order (key symbol, pressed), since
  // the last look, and those it holds down.
  using Key = std::pair<std::int32_t, bool>;
  std::vector<Key> takeKeys() {
    const std::lock_guard lock(mutex_);
    return std::exchange(taken_, {});
  }
  std::set<std::int32_t> held() const {
    const std::lock_guard lock(mutex_);
    return held_;
  }
  // Closes the session, as revoking remote control in the tray does.
  void close() {
    bus_->signal(nullptr, session(), "org.freedesktop.portal.Session", "Closed",
                 g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
  }
  void stop() { bus_->stop(); }
  // From now on the press of `symbol` is taken but never answered, as a
  // portal that stalls (or takes it later than the caller waits) does.
  void leavePressUnanswered(std::int32_t symbol) { unanswered_ = symbol; }

  ~RemoteDesktopStandIn() {
    bus_.reset();
    for (auto* invocation : unansweredCalls_) g_object_unref(invocation);
  }

 private:
  RemoteDesktopStandIn() = default;

  void answer(BusStandIn& bus, const gchar* sender, const std::string& method, GVariant* parameters,
              GDBusMethodInvocation* invocation) {
    if (method == "NotifyKeyboardKeysym") {
      coming_.push_back(invocation);
      if (coming_.size() == 1)
        g_dbus_connection_call(
            bus.connection(), sender, "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              if (GVariant* pong = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
                g_variant_unref(pong);
              static_cast<RemoteDesktopStandIn*>(data)->takeComing();
            },
            this);
      return;
    }
    GVariant* options = g_variant_get_child_value(parameters, method == "CreateSession" ? 0
                                                              : method == "Start"       ? 2
                                                                                        : 1);
    const char* handle = "none";
    g_variant_lookup(options, "handle_token", "&s", &handle);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    std::uint32_t response = 0;
    if (method == "CreateSession") {
      const char* token = "session";
      g_variant_lookup(options, "session_handle_token", "&s", &token);
      const auto session = PortalStandIn::objectPath("session", sender, token);
      {
        const std::lock_guard lock(mutex_);
        session_ = session;
      }
      g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
    } else if (method == "Start") {
      if (++starts_ <= refusals_)
        response = 2;
      else
        g_variant_builder_add(&results, "{sv}", "devices", g_variant_new_uint32(1));
    }
    PortalStandIn::respond(bus, invocation, sender, handle, response, g_variant_builder_end(&results));
    g_variant_unref(options);
  }

  // The keys that came while the first of them waited, taken last first.
  void takeComing() {
    for (auto key = coming_.rbegin(); key != coming_.rend(); ++key) {
      std::int32_t symbol = 0;
      std::uint32_t pressed = 0;
      g_variant_get(g_dbus_method_invocation_get_parameters(*key), "(&o@a{sv}iu)", nullptr, nullptr, &symbol, &pressed);
      {
        const std::lock_guard lock(mutex_);
        taken_.emplace_back(symbol, pressed != 0);
        if (pressed != 0)
          held_.insert(symbol);
        else
          held_.erase(symbol);
      }
      if (pressed != 0 && symbol == unanswered_)
        unansweredCalls_.push_back(*key);
      else
        g_dbus_method_invocation_return_value(*key, nullptr);
    }
    coming_.clear();
  }

  int refusals_ = 0;
  std::atomic<int> starts_{0};
  mutable std::mutex mutex_;
  std::string session_;
  std::vector<Key> taken_;
  std::set<std::int32_t> held_;
  std::atomic<std::int32_t> unanswered_{0};
  // On the stand-in's thread only.
  std::vector<GDBusMethodInvocation*> coming_;
  std::vector<GDBusMethodInvocation*> unansweredCalls_;
  // Last: it stops, and answers no more, before what it answers with goes.
  std::unique_ptr<BusStandIn> bus_;
};

// A session the portal refused is asked for again by the next paste that
// needs it, once: that paste has the keystroke when the portal now says
// yes, and a paste asks nothing while it has it. So is a session the
// portal closed (remote control revoked), and one lost with the portal
// that ended; a portal that refuses again is asked once per paste, and
// nothing asks between pastes. Only a refusal is the person's to lift: a
// portal that is gone refused nothing, and is said to be gone instead.
TEST(PortalPaste, ASessionRefusedRevokedOrLostIsAskedForAgainByTheNextPasteOnce) {
  using VelunorPlatform::Linux::testing::runMainContextUntil;
  if (PortalStandIn::owned()) GTEST_SKIP() << "the session runs a desktop portal of its own";
  const auto address = desktop().busAddress();
  auto portal = RemoteDesktopStandIn::start(address, 1);
  ASSERT_TRUE(portal);
  PortalKeyboardPaste paste([](std::int32_t) { return PasteProgram{}; },
                            PortalKeyboardPaste::Limits::asLongAsItTakes());
  ASSERT_TRUE(runMainContextUntil([&] { return paste.stage() != PortalKeyboardPaste::Stage::starting; }));
  EXPECT_EQ(paste.stage(), PortalKeyboardPaste::Stage::ended) << "the refusal was not heard";
  EXPECT_TRUE(paste.refused());
  EXPECT_EQ(portal->starts(), 1);
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::available) << "the paste did not ask again";
  EXPECT_FALSE(paste.refused()) << "a session started is still said refused";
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
  EXPECT_FALSE(paste.refused()) << "a portal that ended is said to have refused";
  EXPECT_TRUE(paste.unreachable()) << "a portal that ended is not said to be gone";
  // A paste that asks while no portal is on the bus finds none: the
  // desktop's remote control is missing, which no one refused.
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::unavailable);
  EXPECT_TRUE(paste.unreachable());
  EXPECT_FALSE(paste.refused());
  auto again = RemoteDesktopStandIn::start(address, 2);
  ASSERT_TRUE(again);
  for (int paste_number = 1; paste_number <= 2; ++paste_number) {
    SCOPED_TRACE(paste_number);
    EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::unavailable);
    EXPECT_TRUE(paste.refused());
    EXPECT_FALSE(paste.unreachable()) << "a portal that refused is said to be gone";
    EXPECT_EQ(again->starts(), paste_number) << "a paste asked other than once";
    // Whatever was left to run, nothing asks again on its own.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(again->starts(), paste_number);
  }
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::available) << "the restarted portal was not asked";
  EXPECT_FALSE(paste.unreachable());
  EXPECT_EQ(again->starts(), 3);
}

// The start's throw-away tap of Shift, each keystroke and the tap of a
// session asked for again reach the desktop in the order they are meant,
// and leave no key held (a Shift left held shifts all the person types),
// from a portal that may take a call sent before the one before it was
// answered ahead of it.
TEST(PortalPaste, NoKeyIsLeftHeldByAPortalThatTakesItsCallsInNoSetOrder) {
  using VelunorPlatform::Linux::testing::runMainContextUntil;
  using Key = RemoteDesktopStandIn::Key;
  if (PortalStandIn::owned()) GTEST_SKIP() << "the session runs a desktop portal of its own";
  auto portal = RemoteDesktopStandIn::start(desktop().busAddress(), 0);
  ASSERT_TRUE(portal);
  std::optional<std::string> application;
  PortalKeyboardPaste paste([&](std::int32_t) { return application; }, PortalKeyboardPaste::Limits::asLongAsItTakes());
  const MutationGate gate{std::make_shared<Trusted>(), std::make_shared<ClearTargets>()};
  constexpr std::int32_t shift = 0xffe1, control = 0xffe3, insert = 0xff63;
  const std::vector<Key> tap{{shift, true}, {shift, false}};
  struct Case {
    const char* what;
    std::function<void()> step;
    std::vector<Key> keys;
  };
  const auto pasteInto = [&](std::optional<std::string> target) {
    return [&, target] {
      application = target;
      EXPECT_TRUE(paste.send(0, {}, std::move(gate.permit(ClearedTarget{}).value())).has_value());
    };
  };
  const Case cases[] = {
      {"the start",
       [&] {
         ASSERT_TRUE(runMainContextUntil([&] { return paste.stage() != PortalKeyboardPaste::Stage::starting; }));
         EXPECT_EQ(paste.stage(), PortalKeyboardPaste::Stage::started);
       },
       tap},
      {"Control-V", pasteInto(std::nullopt), {{control, true}, {'v', true}, {'v', false}, {control, false}}},
      {"a terminal's Control-Shift-V",
       pasteInto("org.kde.konsole"),
       {{control, true}, {shift, true}, {'V', true}, {'V', false}, {shift, false}, {control, false}}},
      {"xterm's Shift-Insert",
       pasteInto("linux.xterm"),
       {{shift, true}, {insert, true}, {insert, false}, {shift, false}}},
      {"a session asked for again",
       [&] {
         portal->close();
         ASSERT_TRUE(runMainContextUntil([&] { return paste.stage() == PortalKeyboardPaste::Stage::ended; }));
         EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::available);
       },
       tap},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    item.step();
    if (HasFatalFailure()) return;
    EXPECT_EQ(portal->takeKeys(), item.keys);
    EXPECT_EQ(portal->held(), std::set<std::int32_t>{}) << "a key was left held";
  }
}

// A keystroke the portal does not take within its limit (one of its
// presses never answered) fails, and leaves nothing held: each key it
// pressed, the unanswered one too, is released last first; the next
// keystroke is whole.
TEST(PortalPaste, AKeystrokeThePortalLeavesUnansweredFailsAndReleasesWhatItPressed) {
  using VelunorPlatform::Linux::testing::runMainContextUntil;
  using Key = RemoteDesktopStandIn::Key;
  if (PortalStandIn::owned()) GTEST_SKIP() << "the session runs a desktop portal of its own";
  auto portal = RemoteDesktopStandIn::start(desktop().busAddress(), 0);
  ASSERT_TRUE(portal);
  std::optional<std::string> application = "org.kde.konsole";
  // The start as long as it takes on a loaded machine; a keystroke's limit
  // that the unanswered press reaches, and that the portal's answers to a
  // whole keystroke, in this process, come well within.
  auto limits = PortalKeyboardPaste::Limits::asLongAsItTakes();
  limits.keystroke = std::chrono::seconds(2);
  PortalKeyboardPaste paste([&](std::int32_t) { return application; }, limits);
  ASSERT_TRUE(runMainContextUntil([&] { return paste.stage() != PortalKeyboardPaste::Stage::starting; }));
  ASSERT_EQ(paste.stage(), PortalKeyboardPaste::Stage::started);
  portal->takeKeys();
  const MutationGate gate{std::make_shared<Trusted>(), std::make_shared<ClearTargets>()};
  constexpr std::int32_t shift = 0xffe1, control = 0xffe3;
  portal->leavePressUnanswered('V');
  EXPECT_FALSE(paste.send(0, {}, std::move(gate.permit(ClearedTarget{}).value())).has_value());
  // The releases the portal may take after the paste has given up on them.
  ASSERT_TRUE(runMainContextUntil([&] { return portal->held().empty(); })) << "a key was left held";
  EXPECT_EQ(
      portal->takeKeys(),
      (std::vector<Key>{{control, true}, {shift, true}, {'V', true}, {'V', false}, {shift, false}, {control, false}}));
  portal->leavePressUnanswered(0);
  application = std::nullopt;
  EXPECT_TRUE(paste.send(0, {}, std::move(gate.permit(ClearedTarget{}).value())).has_value());
  EXPECT_EQ(portal->takeKeys(), (std::vector<Key>{{control, true}, {'v', true}, {'v', false}, {control, false}}));
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
