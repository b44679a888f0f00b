#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "common/Accessibility/loop_turn.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

namespace VelunorAgent::Linux {

namespace {

constexpr auto busName = "org.a11y.Bus";
constexpr auto busPath = "/org/a11y/bus";
constexpr auto statusInterface = "org.a11y.Status";

// The launcher is the session's own service, answering from what it
// holds, not a program that may hang: a busy machine's late answer is
// waited for longer than a program's.
constexpr float launcherTimeout = 2.0f;

// What the launcher said: yes, no, or nothing within the time-out.
enum class Said : std::uint8_t { yes, no, late };

Said failed(const VelunorPlatform::Linux::GlibError& error) {
  return error.is(G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? Said::late : Said::no;
}

// Whether the toolkits' accessibility switch is on.
Said accessibilityEnabled(GDBusConnection* bus, BusPatience patience) {
  VelunorPlatform::Linux::GlibError error;
  GVariant* reply = g_dbus_connection_call_sync(bus, busName, busPath, "org.freedesktop.DBus.Properties", "Get",
                                                g_variant_new("(ss)", statusInterface, "IsEnabled"),
                                                G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                patience.milliseconds(launcherTimeout), nullptr, error.out());
  if (reply == nullptr) {
    error.report("Reading whether the toolkits' accessibility is on", VelunorPlatform::LogLevel::info);
    return failed(error);
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool enabled = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value) != FALSE;
  g_variant_unref(value);
  g_variant_unref(reply);
  return enabled ? Said::yes : Said::no;
}

bool turnOn(GDBusConnection* bus, BusPatience patience) {
  VelunorPlatform::Linux::GlibError error;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, busName, busPath, "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", statusInterface, "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, patience.milliseconds(launcherTimeout), nullptr, error.out());
  if (reply == nullptr) {
    error.report("Turning the toolkits' accessibility on");
    return false;
  }
  g_variant_unref(reply);
  return true;
}

// Whether the accessibility bus itself answers.
Said busAnswers(GDBusConnection* bus, BusPatience patience) {
  VelunorPlatform::Linux::GlibError error;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, busName, busPath, "org.a11y.Bus", "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                  G_DBUS_CALL_FLAGS_NONE, patience.milliseconds(launcherTimeout), nullptr, error.out());
  if (reply == nullptr) {
    error.report("Asking for the accessibility bus's address", VelunorPlatform::LogLevel::info);
    return failed(error);
  }
  g_variant_unref(reply);
  return Said::yes;
}

}  // namespace

bool isAccessibilityTrusted(bool prompt, BusPatience patience) {
  // Each check is two calls to the bus's launcher, and the checks before
  // one write, the write and its read-back ask it many times over within
  // one turn of the main loop: the answer holds for the turn it was given
  // in. A prompt always asks.
  static std::optional<std::pair<std::uint64_t, bool>> known;
  // A launcher too busy to answer in time has not said no: its last answer
  // stands (a switch turned off is told by its change, which ends the
  // talk key's listening by itself).
  static std::optional<bool> lastSaid;
  const auto turn = loopTurn();
  if (!prompt && turn && known && known->first == *turn) return known->second;
  VelunorPlatform::Linux::GlibError error;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  if (bus == nullptr) {
    error.report("Joining the session bus to ask for accessibility");
    return false;
  }
  auto said = accessibilityEnabled(bus, patience);
  if (said == Said::no && prompt && turnOn(bus, patience)) said = accessibilityEnabled(bus, patience);
  if (said == Said::yes) said = busAnswers(bus, patience);
  g_object_unref(bus);
  if (said != Said::late) lastSaid = said == Said::yes;
  const bool trusted = said == Said::late ? lastSaid.value_or(false) : said == Said::yes;
  if (turn) known.emplace(*turn, trusted);
  return trusted;
}

struct AccessibilityTurnedOff::State {
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
};

AccessibilityTurnedOff::AccessibilityTurnedOff(std::function<void()> told) : state_(std::make_unique<State>()) {
  VelunorPlatform::Linux::GlibError error;
  state_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  if (state_->bus == nullptr) {
    error.report("Joining the session bus to hear accessibility turned off");
    return;
  }
  // The handler is held by the subscription, which GDBus lets go of on the
  // loop after it ended: a change already on its way finds it still there.
  using Held = std::shared_ptr<std::function<void()>>;
  state_->subscription = g_dbus_connection_signal_subscribe(
      state_->bus, busName, "org.freedesktop.DBus.Properties", "PropertiesChanged", busPath, statusInterface,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         gpointer data) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
        GVariant* changed = g_variant_get_child_value(parameters, 1);
        gboolean enabled = TRUE;
        const bool turnedOff = g_variant_lookup(changed, "IsEnabled", "b", &enabled) && enabled == FALSE;
        g_variant_unref(changed);
        // The handler may end this watch: it runs on a copy.
        if (turnedOff) {
          const Held handler = *static_cast<Held*>(data);
          if (*handler) (*handler)();
        }
      },
      new Held(std::make_shared<std::function<void()>>(std::move(told))),
      [](gpointer data) { delete static_cast<Held*>(data); });
}

AccessibilityTurnedOff::~AccessibilityTurnedOff() {
  if (state_->bus == nullptr) return;
  if (state_->subscription != 0) g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
  g_object_unref(state_->bus);
}

}  // namespace VelunorAgent::Linux
