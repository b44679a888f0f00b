#include "session_bus.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <optional>

namespace VelunorPlatform::Linux::testing {

namespace {

// GLib takes 0 as "at once" for a timeout source and a call alike.
int millisecondsLeft(Deadline deadline) { return std::max(1, millisecondsUntil(deadline)); }

// A source on the context that marks the wait late at the deadline; the
// caller destroys and drops it.
GSource* lateAt(GMainContext* context, Deadline deadline, bool* late) {
  GSource* limit = g_timeout_source_new(static_cast<guint>(millisecondsLeft(deadline)));
  g_source_set_callback(
      limit,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      late, nullptr);
  g_source_attach(limit, context);
  return limit;
}

std::string takeMessage(GError* error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return message;
}

// A string as a script's literal: each ASCII character other than a letter,
// a digit or a space written as its escape, so that no title ends the
// literal; the bytes of other characters as they are (UTF-8).
std::string scriptLiteral(std::string_view text) {
  std::string literal = "\"";
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c >= 0x80) {
      literal += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      literal += escaped;
    }
  }
  return literal + "\"";
}

constexpr const char* kActivationPath = "/org/velunor/tests/KwinActivation";
constexpr const char* kActivationInterface = "org.velunor.tests.KwinActivation";

}  // namespace

struct SessionBus::State {
  GMainContext* context = nullptr;
  GDBusConnection* connection = nullptr;

  ~State() {
    if (connection != nullptr) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    if (context != nullptr) {
      while (g_main_context_iteration(context, FALSE)) {
      }
      g_main_context_unref(context);
    }
  }

  std::expected<GVariant*, std::string> call(const char* destination, const char* path, const char* interface,
                                             const char* method, GVariant* parameters, const GVariantType* reply,
                                             Deadline deadline) {
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters, reply,
                                                   G_DBUS_CALL_FLAGS_NONE, millisecondsLeft(deadline), nullptr, &error);
    if (result == nullptr) return std::unexpected(std::string(method) + ": " + takeMessage(error));
    return result;
  }
};

SessionBus::SessionBus(std::unique_ptr<State> state) : state_(std::move(state)) {}
SessionBus::SessionBus(SessionBus&&) noexcept = default;
SessionBus& SessionBus::operator=(SessionBus&&) noexcept = default;
SessionBus::~SessionBus() = default;

std::expected<SessionBus, std::string> SessionBus::connect(const std::string& address, Deadline) {
  auto state = std::make_unique<State>();
  state->context = g_main_context_new();
  // The connection delivers its signals to the context that was the
  // thread's default when it was made: ours, iterated only while waiting.
  g_main_context_push_thread_default(state->context);
  GError* error = nullptr;
  state->connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_main_context_pop_thread_default(state->context);
  if (state->connection == nullptr) return std::unexpected("cannot connect to " + address + ": " + takeMessage(error));
  g_dbus_connection_set_exit_on_close(state->connection, FALSE);
  return SessionBus(std::move(state));
}

WaitResult SessionBus::waitForOwner(const std::string& name, const ChildProcess& daemon, Deadline deadline) {
  struct Flags {
    bool owned = false;
    bool exited = false;
    bool late = false;
  } flags;
  // Subscribed before the first look, so that an owner who arrives between
  // the look and the wait is still seen.
  g_main_context_push_thread_default(state_->context);
  const guint subscription = g_dbus_connection_signal_subscribe(
      state_->connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
      name.c_str(), G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         gpointer data) {
        const gchar* owner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &owner);
        if (owner != nullptr && owner[0] != '\0') static_cast<Flags*>(data)->owned = true;
      },
      &flags, nullptr);
  g_main_context_pop_thread_default(state_->context);

  if (auto reply = state_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                                g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), deadline)) {
    gboolean has = FALSE;
    g_variant_get(*reply, "(b)", &has);
    g_variant_unref(*reply);
    flags.owned = has != FALSE;
  }

  GSource* exit = g_unix_fd_source_new(daemon.exitDescriptor(), G_IO_IN);
  g_source_set_callback(exit, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
                          static_cast<Flags*>(data)->exited = true;
                          return G_SOURCE_REMOVE;
                        }),
                        &flags, nullptr);
  g_source_attach(exit, state_->context);
  GSource* limit = lateAt(state_->context, deadline, &flags.late);

  while (!flags.owned && !flags.exited && !flags.late) g_main_context_iteration(state_->context, TRUE);

  g_source_destroy(exit);
  g_source_unref(exit);
  g_source_destroy(limit);
  g_source_unref(limit);
  g_dbus_connection_signal_unsubscribe(state_->connection, subscription);
  if (flags.owned) return WaitResult::ready;
  return flags.exited ? WaitResult::exited : WaitResult::timedOut;
}

std::expected<std::string, std::string> SessionBus::accessibilityBusAddress(Deadline deadline) {
  auto reply = state_->call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                            G_VARIANT_TYPE("(s)"), deadline);
  if (!reply) return std::unexpected(reply.error());
  const gchar* address = nullptr;
  g_variant_get(*reply, "(&s)", &address);
  std::string text = address;
  g_variant_unref(*reply);
  return text;
}

std::expected<void, std::string> SessionBus::startService(const std::string& name, Deadline deadline) {
  auto reply =
      state_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "StartServiceByName",
                   g_variant_new("(su)", name.c_str(), 0u), G_VARIANT_TYPE("(u)"), deadline);
  if (!reply) return std::unexpected(reply.error());
  g_variant_unref(*reply);
  return {};
}

std::expected<void, std::string> SessionBus::reloadConfiguration(Deadline deadline) {
  auto reply = state_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig",
                            nullptr, G_VARIANT_TYPE("()"), deadline);
  if (!reply) return std::unexpected(reply.error());
  g_variant_unref(*reply);
  return {};
}

std::expected<bool, std::string> SessionBus::defaultCollectionUnlocked(Deadline deadline) {
  auto alias = state_->call("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                            "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), deadline);
  if (!alias) return std::unexpected(alias.error());
  const gchar* path = nullptr;
  g_variant_get(*alias, "(&o)", &path);
  const std::string collection = path;
  g_variant_unref(*alias);
  if (collection == "/") return false;
  auto locked = state_->call("org.freedesktop.secrets", collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                             G_VARIANT_TYPE("(v)"), deadline);
  if (!locked) return std::unexpected(locked.error());
  GVariant* value = nullptr;
  g_variant_get(*locked, "(v)", &value);
  const bool unlocked = g_variant_get_boolean(value) == FALSE;
  g_variant_unref(value);
  g_variant_unref(*locked);
  return unlocked;
}

std::expected<void, std::string> SessionBus::holdMutterKeyboard(Deadline deadline) {
  constexpr const char* service = "org.gnome.Mutter.RemoteDesktop";
  auto created = state_->call(service, "/org/gnome/Mutter/RemoteDesktop", service, "CreateSession", nullptr,
                              G_VARIANT_TYPE("(o)"), deadline);
  if (!created) return std::unexpected(created.error());
  const gchar* path = nullptr;
  g_variant_get(*created, "(&o)", &path);
  const std::string session = path;
  g_variant_unref(*created);
  const std::string interface = std::string(service) + ".Session";
  if (auto started = state_->call(service, session.c_str(), interface.c_str(), "Start", nullptr, nullptr, deadline);
      !started)
    return std::unexpected(started.error());
  else
    g_variant_unref(*started);
  // Left Shift's evdev code, pressed and let go: it types nothing.
  for (const bool down : {true, false}) {
    auto tapped = state_->call(service, session.c_str(), interface.c_str(), "NotifyKeyboardKeycode",
                               g_variant_new("(ub)", 42u, down ? TRUE : FALSE), nullptr, deadline);
    if (!tapped) return std::unexpected(tapped.error());
    g_variant_unref(*tapped);
  }
  return {};
}

std::expected<bool, std::string> SessionBus::activateKwinWindow(const std::filesystem::path& folder, pid_t pid,
                                                                std::string_view title, Deadline deadline) {
  static int scripts = 0;
  const std::string plugin = "velunor-activation-" + std::to_string(::getpid()) + "-" + std::to_string(++scripts);
  const auto script = folder / (plugin + ".js");
  {
    std::ofstream file(script);
    file << "const wanted = " << scriptLiteral(title) << ";\n"
         << "let found = false;\n"
         << "for (const window of workspace.clientList()) {\n"
         << "  if (window.pid !== " << pid << " || !window.normalWindow) continue;\n"
         << "  if (wanted !== \"\" && window.caption !== wanted) continue;\n"
         << "  workspace.activeClient = window;\n"
         // A window not yet shown is not made active: the caller asks again.
         << "  found = workspace.activeClient === window;\n"
         << "  break;\n"
         << "}\n"
         << "callDBus(" << scriptLiteral(g_dbus_connection_get_unique_name(state_->connection)) << ", \""
         << kActivationPath << "\", \"" << kActivationInterface << "\", \"Done\", found);\n";
    if (!file) return std::unexpected("cannot write " + script.string());
  }

  // The script's answer: a call of Done(found) on this connection, found
  // once the window is the active one.
  struct Answer {
    std::optional<bool> found;
    bool late = false;
  } answer;
  static const gchar* const introspection =
      "<node><interface name='org.velunor.tests.KwinActivation'>"
      "<method name='Done'><arg type='b' direction='in'/></method></interface></node>";
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  static const GDBusInterfaceVTable vtable{[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                                             gboolean found = FALSE;
                                             g_variant_get(parameters, "(b)", &found);
                                             static_cast<Answer*>(data)->found = found != FALSE;
                                             g_dbus_method_invocation_return_value(invocation, nullptr);
                                           },
                                           nullptr,
                                           nullptr,
                                           {}};
  g_main_context_push_thread_default(state_->context);
  const guint object = g_dbus_connection_register_object(state_->connection, kActivationPath, node->interfaces[0],
                                                         &vtable, &answer, nullptr, nullptr);
  g_main_context_pop_thread_default(state_->context);
  g_dbus_node_info_unref(node);
  const auto unregister = [&] {
    g_dbus_connection_unregister_object(state_->connection, object);
    if (auto unloaded = state_->call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                                     g_variant_new("(s)", plugin.c_str()), G_VARIANT_TYPE("(b)"), deadline))
      g_variant_unref(*unloaded);
    std::error_code ignored;
    std::filesystem::remove(script, ignored);
  };

  auto loaded = state_->call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                             g_variant_new("(ss)", script.c_str(), plugin.c_str()), G_VARIANT_TYPE("(i)"), deadline);
  if (!loaded) {
    unregister();
    return std::unexpected(loaded.error());
  }
  gint id = -1;
  g_variant_get(*loaded, "(i)", &id);
  g_variant_unref(*loaded);
  if (id < 0) {
    unregister();
    return std::unexpected("kwin did not load the script " + script.string());
  }
  const std::string path = "/" + std::to_string(id);
  if (auto ran = state_->call("org.kde.KWin", path.c_str(), "org.kde.kwin.Script", "run", nullptr, nullptr, deadline);
      !ran) {
    unregister();
    return std::unexpected(ran.error());
  } else {
    g_variant_unref(*ran);
  }

  GSource* limit = lateAt(state_->context, deadline, &answer.late);
  while (!answer.found && !answer.late) g_main_context_iteration(state_->context, TRUE);
  g_source_destroy(limit);
  g_source_unref(limit);
  unregister();
  if (!answer.found) return std::unexpected("kwin's script did not answer");
  return *answer.found;
}

}  // namespace VelunorPlatform::Linux::testing
