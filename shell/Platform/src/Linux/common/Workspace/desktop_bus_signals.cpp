#include "common/Workspace/desktop_bus_signals.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

#include <gio/gio.h>

#include <cstring>
#include <memory>
#include <vector>

namespace VelunorPlatform::Linux {

namespace {

// A signal whose one Boolean argument turned true.
struct TurnedOn {
  const char* sender;
  const char* interface;
  const char* member;
  const char* path;
  DesktopEvent event;
};

// A service's property whose change is an event.
struct PropertyChange {
  const char* sender;
  const char* path;
  const char* property;
  DesktopEvent event;
};

constexpr TurnedOn systemTurnedOn[] = {
    {"org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "/org/freedesktop/login1",
     DesktopEvent::willSleep},
};
constexpr TurnedOn sessionTurnedOn[] = {
    // The screen saver's object is at either path, by desktop.
    {"org.freedesktop.ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", nullptr,
     DesktopEvent::screenLocked},
};
constexpr PropertyChange systemChanges[] = {
    {"org.freedesktop.timedate1", "/org/freedesktop/timedate1", "Timezone", DesktopEvent::timeZoneChanged},
    {"org.freedesktop.locale1", "/org/freedesktop/locale1", "Locale", DesktopEvent::localeChanged},
};

}  // namespace

struct DesktopBusSignals::State {
  DesktopEventHub* events;
  GCancellable* cancellable = g_cancellable_new();
  struct Subscription {
    GDBusConnection* bus;
    guint id;
  };
  std::vector<Subscription> subscriptions;

  ~State() {
    for (const auto& subscription : subscriptions) {
      g_dbus_connection_signal_unsubscribe(subscription.bus, subscription.id);
      g_object_unref(subscription.bus);
    }
    g_object_unref(cancellable);
  }

  // The subscription's data: where its event is told, which event.
  struct Target {
    DesktopEventHub* events;
    DesktopEvent event;
    const char* property;  // for a property change
  };

  void subscribe(GDBusConnection* bus, const char* sender, const char* interface, const char* member, const char* path,
                 const char* firstArgument, Target target, GDBusSignalCallback callback) {
    const guint id = g_dbus_connection_signal_subscribe(bus, sender, interface, member, path, firstArgument,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, callback, new Target(target),
                                                        [](gpointer data) { delete static_cast<Target*>(data); });
    subscriptions.push_back({G_DBUS_CONNECTION(g_object_ref(bus)), id});
  }

  static void turnedOn(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean on = FALSE;
    g_variant_get(parameters, "(b)", &on);
    const auto& target = *static_cast<Target*>(data);
    if (on) target.events->tell(target.event);
  }

  static void propertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    const auto& target = *static_cast<Target*>(data);
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    GVariant* invalidated = g_variant_get_child_value(parameters, 2);
    GVariant* value = g_variant_lookup_value(changed, target.property, nullptr);
    bool named = value != nullptr;
    if (named) {
      g_variant_unref(value);
    } else {
      gsize count = 0;
      const gchar** names = g_variant_get_strv(invalidated, &count);
      for (gsize index = 0; index < count && !named; ++index) named = std::strcmp(names[index], target.property) == 0;
      g_free(names);
    }
    g_variant_unref(changed);
    g_variant_unref(invalidated);
    if (named) target.events->tell(target.event);
  }

  void subscribeSystem(GDBusConnection* bus) {
    for (const auto& signal : systemTurnedOn)
      subscribe(bus, signal.sender, signal.interface, signal.member, signal.path, nullptr,
                {events, signal.event, nullptr}, &State::turnedOn);
    for (const auto& change : systemChanges)
      subscribe(bus, change.sender, "org.freedesktop.DBus.Properties", "PropertiesChanged", change.path, change.sender,
                {events, change.event, change.property}, &State::propertiesChanged);
  }

  void subscribeSession(GDBusConnection* bus) {
    for (const auto& signal : sessionTurnedOn)
      subscribe(bus, signal.sender, signal.interface, signal.member, signal.path, nullptr,
                {events, signal.event, nullptr}, &State::turnedOn);
  }
};

DesktopBusSignals::DesktopBusSignals(DesktopEventHub& events) : state_(std::make_shared<State>()) {
  state_->events = &events;
  // The session's bus is the process's shared connection, already open
  // for the desktop's other services: its subscriptions are in place when
  // this returns.
  GlibError error;
  if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()); session != nullptr) {
    state_->subscribeSession(session);
    g_object_unref(session);
  } else {
    error.report("Joining the session bus for the screen saver's and time zone's signals");
  }
  // The system bus may be missing or slow to answer: it is joined in the
  // background, and nothing waits for it.
  g_bus_get(
      G_BUS_TYPE_SYSTEM, state_->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
        GlibError joining;
        GDBusConnection* bus = g_bus_get_finish(result, joining.out());
        if (bus == nullptr) {
          joining.report("Joining the system bus for sleep's signals", LogLevel::info);
          return;
        }
        if (auto state = weak->lock()) state->subscribeSystem(bus);
        g_object_unref(bus);
      },
      new std::weak_ptr<State>(state_));
}

DesktopBusSignals::~DesktopBusSignals() { g_cancellable_cancel(state_->cancellable); }

}  // namespace VelunorPlatform::Linux
