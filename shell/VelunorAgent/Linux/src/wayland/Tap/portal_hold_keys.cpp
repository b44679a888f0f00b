#include "VelunorAgent/Linux/wayland/Tap/portal_hold_keys.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/Tap/accessibility_disruption.hpp"
#include "common/Tap/shortcut_holds.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"
#include "wayland/Portal/portal_request.hpp"

namespace VelunorAgent::Linux {

namespace {

using PortalRequest::portalName;
using PortalRequest::portalPath;
constexpr const char* globalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr int portalCallLimitMilliseconds = 1000;

// The shortcut's trigger in the desktop's shortcut notation (F8,
// CTRL+space), and as the desktop shows it to the person (F8, Ctrl+Space);
// none for a key no desktop takes as a shortcut (a modifier pressed alone,
// fn).
struct Trigger {
  std::string notation;
  std::string shown;
};

std::optional<Trigger> triggerOf(HoldToTalkKey key) {
  if (const auto name = key.functionKeyName()) return Trigger{*name, *name};
  const auto held = key.spaceModifier();
  if (!held) return std::nullopt;
  for (const auto& [modifier, notation, shown] :
       {std::tuple{KeyModifiers::control, "CTRL", "Ctrl"}, std::tuple{KeyModifiers::shift, "SHIFT", "Shift"},
        std::tuple{KeyModifiers::option, "ALT", "Alt"}}) {
    if (held->contains(modifier)) return Trigger{std::string(notation) + "+space", std::string(shown) + "+Space"};
  }
  return std::nullopt;
}

void say(std::string line) {
  VelunorPlatform::Linux::sayInDesktopJournal(VelunorPlatform::LogLevel::error, std::move(line));
}

}  // namespace

struct PortalHoldKeys::State : std::enable_shared_from_this<State> {
  GDBusConnection* bus = nullptr;
  std::vector<HoldToTalkKey> wanted;
  // The keys the portal bound in the session, and their holds.
  std::vector<HoldToTalkKey> registered;
  ShortcutHolds holds;
  TapDisruptionHandler disrupted;
  std::unique_ptr<AccessibilityTurnedOff> accessibilityOff;
  // The portal's session while it is open, and the install's wait for it.
  std::string session;
  enum class Asked { waiting, bound, refused };
  Asked asked = Asked::refused;
  guint responseWatch = 0;
  // The bind's answer on the main context, for a portal that asks the
  // person first (GNOME's shows a dialog) and answers after the install's
  // wait: the keys are bound when it comes, and a refusal then ends the
  // install, whose next try is refused once so that the status says so.
  guint lateBindWatch = 0;
  bool refusedLate = false;
  guint activatedSignal = 0;
  guint deactivatedSignal = 0;
  guint closedSignal = 0;
  // The portal's owner, watched while installed: a portal that ends takes
  // its sessions with it and says nothing of them.
  guint ownerWatch = 0;
  bool portalGone = false;
  // Sessions the portal closed with no key heard since; two in a row and
  // the portal is not asked again until it is back on the bus anew.
  int closedInARow = 0;

  ~State() {
    if (bus != nullptr) g_object_unref(bus);
  }

  bool connect() {
    if (bus != nullptr) return true;
    VelunorPlatform::Linux::GlibError error;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
    error.report("Joining the session bus for the hold key");
    return bus != nullptr;
  }

  // The shortcuts asked for, one a key, named by the key.
  GVariant* shortcuts() const {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto key : wanted) {
      const auto trigger = triggerOf(key);
      if (!trigger) continue;
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&properties, "{sv}", "description",
                            g_variant_new_string(("Hold to talk (" + trigger->shown + ")").c_str()));
      g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(trigger->notation.c_str()));
      g_variant_builder_add(&list, "(s@a{sv})", std::string(key.rawValue()).c_str(),
                            g_variant_builder_end(&properties));
    }
    return g_variant_builder_end(&list);
  }

  void stopWaiting() {
    if (responseWatch != 0) g_dbus_connection_signal_unsubscribe(bus, responseWatch);
    responseWatch = 0;
  }
  void stopWaitingLate() {
    if (lateBindWatch != 0) g_dbus_connection_signal_unsubscribe(bus, lateBindWatch);
    lateBindWatch = 0;
  }

  void refused(const char* step, std::optional<std::uint32_t> response) {
    asked = Asked::refused;
    if (!response) return;
    say(std::string("The desktop portal refused Velunor the talk key's shortcut (its answer to ") + step + ": " +
        std::to_string(*response) +
        "). Velunor asks again when you choose Try again: allow the shortcut when the desktop asks for it");
  }

  // Asks the portal for a session with the keys wanted, waiting for its
  // answers at most answerLimit on a context of its own, so that nothing
  // else of the application runs meanwhile; whether it bound any key.
  bool ask() {
    GMainContext* own = g_main_context_new();
    g_main_context_push_thread_default(own);
    asked = Asked::waiting;
    registered.clear();
    const auto handle = PortalRequest::newToken();
    // KDE's portal binds only the shortcuts given at the session's
    // creation (its BindShortcuts answers with them and binds nothing new);
    // other portals take them from BindShortcuts and leave this option be.
    responseWatch = PortalRequest::send(
        bus, globalShortcuts, "CreateSession",
        g_variant_new(
            "(@a{sv})",
            PortalRequest::options(
                handle, std::pair{"session_handle_token", g_variant_new_string(PortalRequest::newToken().c_str())},
                std::pair{"shortcuts", shortcuts()})),
        handle, portalCallLimitMilliseconds, "Asking the desktop portal for the talk key's shortcut",
        [weak = weak_from_this()](std::optional<std::uint32_t> response, GVariant* results) {
          if (const auto state = weak.lock()) state->created(response, results);
        });
    PortalRequest::waitOn(own, answerLimit, [this] { return asked != Asked::waiting; });
    stopWaiting();
    g_main_context_pop_thread_default(own);
    // What was left waiting on the install's context goes with it.
    while (g_main_context_iteration(own, FALSE)) {
    }
    g_main_context_unref(own);
    // A session made whose bind is still unanswered: the portal is asking
    // the person, whose answer is taken when it comes.
    if (asked == Asked::waiting && lateBindWatch != 0) return true;
    stopWaitingLate();
    return settled();
  }

  // Says why no key is heard, if none is, and closes the session then;
  // whether a key is heard.
  bool settled() {
    if (asked == Asked::waiting)
      say("The desktop portal did not answer Velunor's request for the talk key's shortcut in time. Velunor asks again "
          "when you choose Try again");
    if (asked == Asked::bound && registered.empty())
      say("The desktop portal bound none of the talk keys Velunor asked for: choose a function key or a Space chord "
          "that no other application has");
    if (asked != Asked::bound || registered.empty()) {
      closeSession();
      registered.clear();
      return false;
    }
    return true;
  }

  // The bind answered after the install's wait.
  void boundLate(std::optional<std::uint32_t> response, GVariant* results) {
    stopWaitingLate();
    if (asked != Asked::waiting) return;
    bound(response, results);
    if (settled()) return;
    // The install ends; the registration installs the source again at
    // once, which is refused this one time, so that the status says the
    // key is not heard and Try again asks the portal anew.
    refusedLate = true;
    lost();
  }

  void created(std::optional<std::uint32_t> response, GVariant* results) {
    if (asked != Asked::waiting) return;
    stopWaiting();
    if (response != 0u) return refused("CreateSession", response);
    GVariant* handle = g_variant_lookup_value(results, "session_handle", nullptr);
    if (handle != nullptr && (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                              g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH)))
      session = g_variant_get_string(handle, nullptr);
    if (handle != nullptr) g_variant_unref(handle);
    if (session.empty()) return refused("CreateSession", std::nullopt);
    const auto token = PortalRequest::newToken();
    // Also listened for on the main context, where an answer after the
    // install's wait is told.
    g_main_context_push_thread_default(nullptr);
    lateBindWatch = PortalRequest::listen(
        bus, token, [weak = weak_from_this()](std::optional<std::uint32_t> answer, GVariant* bound) {
          if (const auto state = weak.lock()) state->boundLate(answer, bound);
        });
    g_main_context_pop_thread_default(nullptr);
    responseWatch = PortalRequest::send(
        bus, globalShortcuts, "BindShortcuts",
        g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), shortcuts(), "", PortalRequest::options(token)), token,
        portalCallLimitMilliseconds, "Binding the talk key's shortcut at the desktop portal",
        [weak = weak_from_this()](std::optional<std::uint32_t> answer, GVariant* bound) {
          if (const auto state = weak.lock()) state->bound(answer, bound);
        });
  }

  // The shortcuts the portal answers with are those bound; one it gave no
  // trigger to (another application has its key) is heard by no press.
  void bound(std::optional<std::uint32_t> response, GVariant* results) {
    if (asked != Asked::waiting) return;
    stopWaiting();
    stopWaitingLate();
    if (response != 0u) return refused("BindShortcuts", response);
    GVariant* list = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (list != nullptr) {
      GVariantIter shortcuts;
      g_variant_iter_init(&shortcuts, list);
      const gchar* id = nullptr;
      GVariant* properties = nullptr;
      while (g_variant_iter_next(&shortcuts, "(&s@a{sv})", &id, &properties)) {
        const auto key = HoldToTalkKey::fromRawValue(id);
        const gchar* trigger = nullptr;
        const bool untriggered =
            g_variant_lookup(properties, "trigger_description", "&s", &trigger) && *trigger == '\0';
        g_variant_unref(properties);
        if (!key || untriggered || std::ranges::find(wanted, *key) == wanted.end()) continue;
        if (std::ranges::find(registered, *key) == registered.end()) registered.push_back(*key);
      }
      g_variant_unref(list);
    }
    asked = Asked::bound;
  }

  // Closes the session, without waiting for the portal's answer.
  void closeSession() {
    if (session.empty()) return;
    g_dbus_connection_call(bus, portalName, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, portalCallLimitMilliseconds, nullptr, nullptr, nullptr);
    session.clear();
  }

  // The session is gone with its keys, and no Deactivated will come for a
  // key active now: the registration installs the source anew, and says
  // what that session gave.
  void lost() {
    session.clear();
    registered.clear();
    holds.endAll();
    const auto current = disrupted;
    if (current) current(TapDisruption::lost);
  }

  static void signalled(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* member,
                        GVariant* parameters, gpointer data) {
    auto& state = *static_cast<State*>(data);
    if (std::string_view(member) == "Closed") {
      if (state.session.empty() || state.session != path) return;
      ++state.closedInARow;
      return state.lost();
    }
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    if (state.session.empty() || state.session != session) return;
    const auto key = HoldToTalkKey::fromRawValue(id);
    if (!key || std::ranges::find(state.registered, *key) == state.registered.end()) return;
    state.closedInARow = 0;
    if (std::string_view(member) == "Activated")
      state.holds.pressed(*key);
    else
      state.holds.released(*key);
  }

  static void vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto& state = *static_cast<State*>(data);
    if (state.portalGone) return;
    state.portalGone = true;
    state.session.clear();
    state.registered.clear();
    state.holds.endAll();
  }

  // A portal back after it went is one that knows no session of ours.
  static void appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto& state = *static_cast<State*>(data);
    if (!state.portalGone) return;
    state.portalGone = false;
    state.closedInARow = 0;
    state.lost();
  }
};

PortalHoldKeys::PortalHoldKeys() : state_(std::make_shared<State>()) {}

PortalHoldKeys::~PortalHoldKeys() {
  uninstall();
  if (state_->bus != nullptr) {
    // The session's close is sent before the connection goes.
    VelunorPlatform::Linux::GlibError error;
    if (!g_dbus_connection_flush_sync(state_->bus, nullptr, error.out()))
      error.report("Closing the desktop portal's session of the talk key", VelunorPlatform::LogLevel::info);
  }
}

void PortalHoldKeys::listenFor(std::span<const HoldToTalkKey> keys) { state_->wanted.assign(keys.begin(), keys.end()); }

bool PortalHoldKeys::install(HoldKeyHandlers handlers) {
  auto& state = *state_;
  if (state.holds.started()) return true;
  if (std::exchange(state.refusedLate, false)) return false;
  if (state.closedInARow >= 2 || !state.connect()) return false;
  // Listened for before the session exists, so that no activation passes
  // by; on the main context, where they are told.
  for (auto [member, interface, id] : {std::tuple{"Activated", globalShortcuts, &state.activatedSignal},
                                       std::tuple{"Deactivated", globalShortcuts, &state.deactivatedSignal},
                                       std::tuple{"Closed", "org.freedesktop.portal.Session", &state.closedSignal}}) {
    *id = g_dbus_connection_signal_subscribe(state.bus, portalName, interface, member, nullptr, nullptr,
                                             G_DBUS_SIGNAL_FLAGS_NONE, &State::signalled, state_.get(), nullptr);
  }
  state.portalGone = false;
  state.ownerWatch = g_bus_watch_name_on_connection(state.bus, portalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    &State::appeared, &State::vanished, state_.get(), nullptr);
  if (!state.ask()) {
    uninstall();
    return false;
  }
  state.holds.start(std::move(handlers.changed));
  state.disrupted = handlers.disrupted;
  state.accessibilityOff = disruptedWhenAccessibilityTurnedOff(std::move(handlers.disrupted));
  return true;
}

void PortalHoldKeys::uninstall() {
  auto& state = *state_;
  state.holds.stop();
  state.disrupted = nullptr;
  state.accessibilityOff.reset();
  for (auto* id : {&state.activatedSignal, &state.deactivatedSignal, &state.closedSignal}) {
    if (*id != 0) g_dbus_connection_signal_unsubscribe(state.bus, *id);
    *id = 0;
  }
  if (state.ownerWatch != 0) g_bus_unwatch_name(state.ownerWatch);
  state.ownerWatch = 0;
  state.stopWaitingLate();
  if (state.asked == State::Asked::waiting) state.asked = State::Asked::refused;
  state.closeSession();
  state.registered.clear();
}

namespace {

// Whether a backend of the portal's whose UseIn names one of the desktops
// implements global shortcuts, as the portal reads its backends' files
// (from XDG_DESKTOP_PORTAL_DIR where that is set, as the portal does).
bool desktopsOwnBackendHasGlobalShortcuts(std::string_view desktopNames) {
  std::vector<std::string> desktops;
  for (std::string_view rest = desktopNames; !rest.empty();) {
    const auto colon = rest.find(':');
    if (const auto name = rest.substr(0, colon); !name.empty()) desktops.emplace_back(name);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  if (desktops.empty()) return false;
  const char* overridden = std::getenv("XDG_DESKTOP_PORTAL_DIR");
  const std::string folder =
      overridden != nullptr && *overridden != '\0' ? overridden : "/usr/share/xdg-desktop-portal/portals";
  GDir* listing = g_dir_open(folder.c_str(), 0, nullptr);
  if (listing == nullptr) return false;
  bool found = false;
  while (const char* entry = g_dir_read_name(listing)) {
    if (found || !g_str_has_suffix(entry, ".portal")) continue;
    GKeyFile* file = g_key_file_new();
    const std::string path = folder + "/" + entry;
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
      gchar** interfaces = g_key_file_get_string_list(file, "portal", "Interfaces", nullptr, nullptr);
      gchar** useIn = g_key_file_get_string_list(file, "portal", "UseIn", nullptr, nullptr);
      const bool implements =
          interfaces != nullptr && g_strv_contains(interfaces, "org.freedesktop.impl.portal.GlobalShortcuts");
      for (gchar** one = useIn; implements && one != nullptr && *one != nullptr && !found; ++one)
        found = std::ranges::any_of(
            desktops, [&](const std::string& desktop) { return g_ascii_strcasecmp(desktop.c_str(), *one) == 0; });
      g_strfreev(interfaces);
      g_strfreev(useIn);
    }
    g_key_file_free(file);
  }
  g_dir_close(listing);
  return found;
}

}  // namespace

bool PortalHoldKeys::offered(std::string_view desktopNames) {
  if (!desktopsOwnBackendHasGlobalShortcuts(desktopNames)) return false;
  VelunorPlatform::Linux::GlibError error;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  if (bus == nullptr) {
    error.report("Joining the session bus for the hold key");
    return false;
  }
  // The bus may start the portal for the question, as for any of its calls.
  GVariant* version =
      g_dbus_connection_call_sync(bus, portalName, portalPath, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", globalShortcuts, "version"), G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NONE, static_cast<int>(answerLimit.count()), nullptr, error.out());
  g_object_unref(bus);
  if (version == nullptr) {
    error.report("Asking the desktop portal whether it offers global shortcuts", VelunorPlatform::LogLevel::debug);
    return false;
  }
  g_variant_unref(version);
  return true;
}

}  // namespace VelunorAgent::Linux
