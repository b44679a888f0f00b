#include "VelunorAgent/Linux/kde/Tap/kglobalaccel_hold_keys.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Tap/accessibility_disruption.hpp"
#include "common/Tap/shortcut_holds.hpp"
#include "kde/Shortcuts/kglobalaccel_service.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

namespace VelunorAgent::Linux {

namespace {

constexpr const char* kService = "org.kde.kglobalaccel";
constexpr const char* kPath = "/kglobalaccel";
constexpr const char* kInterface = "org.kde.KGlobalAccel";
constexpr const char* kComponentInterface = "org.kde.kglobalaccel.Component";
// The application as the desktop's shortcut settings list it.
constexpr const char* kComponent = KGlobalAccelService::component;
constexpr const char* kComponentName = "Velunor";
constexpr int kCallLimitMilliseconds = KGlobalAccelService::callLimitMilliseconds;
// The flags of setShortcut: make it the shortcut in use now, not the one
// the desktop's saved settings name.
constexpr guint32 kSetPresent = 2;
constexpr guint32 kNoAutoloading = 4;

// The action's identity: component, action, and their readable names.
GVariant* actionId(HoldToTalkKey key) {
  const std::string action(key.rawValue());
  const std::string readable = "Hold to talk (" + std::string(key.rawValue()) + ")";
  const gchar* parts[] = {kComponent, action.c_str(), kComponentName, readable.c_str(), nullptr};
  return g_variant_new_strv(parts, -1);
}

// Calls the service and waits its bounded time; the reply or none.
GVariant* call(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* reply) {
  VelunorPlatform::Linux::GlibError error;
  GVariant* answer =
      g_dbus_connection_call_sync(bus, kService, kPath, kInterface, method, parameters, reply,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallLimitMilliseconds, nullptr, error.out());
  error.report(std::string("Calling KDE's shortcut service (") + method + ")");
  return answer;
}

}  // namespace

struct KGlobalAccelHoldKeys::State {
  GDBusConnection* bus = nullptr;
  std::vector<HoldToTalkKey> wanted;
  // The keys the service took at install, and their holds.
  std::vector<HoldToTalkKey> registered;
  ShortcutHolds holds;
  std::unique_ptr<AccessibilityTurnedOff> accessibilityOff;
  guint pressedSignal = 0;
  guint releasedSignal = 0;
  // The service's owner, watched while installed: it goes when kwin ends
  // (or the service's own program), and a new one knows no key of ours.
  guint ownerWatch = 0;
  bool serviceGone = false;
  // The service's connection now: only its signals are its presses, as any
  // program on the bus could send a signal of that name.
  std::string owner;

  bool connect() {
    if (bus != nullptr) return true;
    VelunorPlatform::Linux::GlibError error;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
    error.report("Joining the session bus for the hold key");
    return bus != nullptr;
  }

  // True when the service made the key's shortcut the key itself.
  bool take(HoldToTalkKey key) {
    const auto code = KGlobalAccelService::shortcutCode(key);
    if (!code) return false;
    GVariant* done = call(bus, "doRegister", g_variant_new("(@as)", actionId(key)), nullptr);
    if (done == nullptr) return false;
    g_variant_unref(done);
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
    g_variant_builder_add(&keys, "i", static_cast<gint32>(*code));
    GVariant* set =
        call(bus, "setShortcut", g_variant_new("(@asaiu)", actionId(key), &keys, kSetPresent | kNoAutoloading),
             G_VARIANT_TYPE("(ai)"));
    if (set == nullptr) return false;
    // The keys it holds now: none when another application's shortcut has them.
    GVariant* given = g_variant_get_child_value(set, 0);
    bool taken = false;
    gsize count = 0;
    const auto* values = static_cast<const gint32*>(g_variant_get_fixed_array(given, &count, sizeof(gint32)));
    for (gsize index = 0; index < count; ++index) taken = taken || values[index] == *code;
    g_variant_unref(given);
    g_variant_unref(set);
    if (!taken) release(key);
    return taken;
  }

  // Gives the key back to the desktop, without waiting for its answer.
  void release(HoldToTalkKey key) {
    const std::string action(key.rawValue());
    g_dbus_connection_call(bus, kService, kPath, kInterface, "unregister",
                           g_variant_new("(ss)", kComponent, action.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           kCallLimitMilliseconds, nullptr, nullptr, nullptr);
  }

  std::optional<HoldToTalkKey> keyOf(const gchar* component, const gchar* action) const {
    if (std::string_view(component) != kComponent) return std::nullopt;
    const auto key = HoldToTalkKey::fromRawValue(action);
    if (!key || std::ranges::find(registered, *key) == registered.end()) return std::nullopt;
    return key;
  }

  // Registers every key wanted that the service gives; the keys it took.
  void takeWanted() {
    registered.clear();
    for (const auto key : wanted) {
      if (take(key)) registered.push_back(key);
    }
  }

  // The service went: no release will come for a key down now.
  static void vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->owner.clear();
    if (state->serviceGone) return;
    state->serviceGone = true;
    state->holds.endAll();
  }

  // A service back after it went is one that knows none of our keys.
  static void appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->owner = owner;
    if (!state->serviceGone) return;
    state->serviceGone = false;
    state->takeWanted();
  }

  static void signalled(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* member,
                        GVariant* parameters, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (sender == nullptr || state->owner.empty() || state->owner != sender) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssx)"))) return;
    const gchar* component = nullptr;
    const gchar* action = nullptr;
    gint64 timestamp = 0;
    g_variant_get(parameters, "(&s&sx)", &component, &action, &timestamp);
    const auto key = state->keyOf(component, action);
    if (!key) return;
    if (std::string_view(member) == "globalShortcutPressed")
      state->holds.pressed(*key);
    else
      state->holds.released(*key);
  }
};

KGlobalAccelHoldKeys::KGlobalAccelHoldKeys() : state_(std::make_unique<State>()) {}

KGlobalAccelHoldKeys::~KGlobalAccelHoldKeys() {
  uninstall();
  if (state_->bus != nullptr) {
    // What was given back is sent before the connection goes.
    VelunorPlatform::Linux::GlibError error;
    if (!g_dbus_connection_flush_sync(state_->bus, nullptr, error.out()))
      error.report("Giving KDE's shortcut service its keys back", VelunorPlatform::LogLevel::info);
    g_object_unref(state_->bus);
  }
}

void KGlobalAccelHoldKeys::listenFor(std::span<const HoldToTalkKey> keys) {
  state_->wanted.assign(keys.begin(), keys.end());
}

bool KGlobalAccelHoldKeys::install(HoldKeyHandlers handlers) {
  if (state_->holds.started()) return true;
  if (!state_->connect()) return false;
  state_->takeWanted();
  if (state_->registered.empty()) return false;
  state_->holds.start(std::move(handlers.changed));
  state_->accessibilityOff = disruptedWhenAccessibilityTurnedOff(std::move(handlers.disrupted));
  for (auto [member, id] : {std::pair{"globalShortcutPressed", &state_->pressedSignal},
                            std::pair{"globalShortcutReleased", &state_->releasedSignal}}) {
    *id = g_dbus_connection_signal_subscribe(state_->bus, nullptr, kComponentInterface, member, nullptr, kComponent,
                                             G_DBUS_SIGNAL_FLAGS_NONE, &State::signalled, state_.get(), nullptr);
  }
  // Who answered, known before any press can come: the signals are taken
  // from that connection alone, and the watch below follows it. Asked after
  // the subscriptions, on the same connection, so that the bus has them by
  // its answer and a press sent at once is not missed.
  GVariant* named =
      g_dbus_connection_call_sync(state_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetNameOwner", g_variant_new("(s)", kService), G_VARIANT_TYPE("(s)"),
                                  G_DBUS_CALL_FLAGS_NONE, kCallLimitMilliseconds, nullptr, nullptr);
  if (named == nullptr) {
    uninstall();
    return false;
  }
  const gchar* owner = nullptr;
  g_variant_get(named, "(&s)", &owner);
  state_->owner = owner;
  g_variant_unref(named);
  state_->serviceGone = false;
  state_->ownerWatch = g_bus_watch_name_on_connection(state_->bus, kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                      &State::appeared, &State::vanished, state_.get(), nullptr);
  return true;
}

void KGlobalAccelHoldKeys::uninstall() {
  if (!state_->holds.started()) return;
  state_->holds.stop();
  state_->accessibilityOff.reset();
  for (auto* id : {&state_->pressedSignal, &state_->releasedSignal}) {
    if (*id != 0) g_dbus_connection_signal_unsubscribe(state_->bus, *id);
    *id = 0;
  }
  if (state_->ownerWatch != 0) g_bus_unwatch_name(state_->ownerWatch);
  state_->ownerWatch = 0;
  for (const auto key : state_->registered) state_->release(key);
  state_->registered.clear();
  state_->owner.clear();
}

}  // namespace VelunorAgent::Linux
