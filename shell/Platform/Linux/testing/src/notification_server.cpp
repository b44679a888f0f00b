#include "VelunorPlatform/Linux/testing/notification_server.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <string_view>

namespace VelunorPlatform::Linux::testing {

struct NotificationServer::State {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool ready = false;
  bool serving = false;
  std::string failure;
  std::vector<Notice> shown;
  std::vector<std::uint32_t> closed;
  std::uint32_t lastId = 0;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  // The server's connection, set before `ready` while it serves.
  GDBusConnection* bus = nullptr;
  std::thread thread;

  void emit(const char* name, GVariant* parameters) const {
    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", name,
                                  parameters, nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }

  static void called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<State*>(data);
    const std::string_view name(method);
    if (name == "Notify") {
      const gchar *application = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      const gchar** actions = nullptr;
      GVariant* hints = nullptr;
      gint32 expiry = 0;
      g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &application, &replaces, nullptr, &summary, &body, &actions,
                    &hints, &expiry);
      Notice notice{0, replaces, application, summary, body, {}, false, expiry};
      for (auto** action = actions; action != nullptr && *action != nullptr; ++action)
        notice.actions.emplace_back(*action);
      g_free(actions);
      gboolean quiet = FALSE;
      notice.suppressesSound = g_variant_lookup(hints, "suppress-sound", "b", &quiet) && quiet;
      g_variant_unref(hints);
      {
        std::lock_guard lock(state->mutex);
        // A replacement keeps the id of the notice it replaces; a new
        // notice is numbered from one, as servers do: zero names none.
        notice.id = replaces != 0 ? replaces : ++state->lastId;
        state->shown.push_back(notice);
      }
      state->changed.notify_all();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", notice.id));
    } else if (name == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      {
        std::lock_guard lock(state->mutex);
        state->closed.push_back(id);
      }
      state->changed.notify_all();
      g_dbus_method_invocation_return_value(invocation, nullptr);
      // Closed by its sender (reason 3), as a server tells every client.
      state->emit("NotificationClosed", g_variant_new("(uu)", id, 3U));
    } else if (name == "GetCapabilities") {
      const gchar* capabilities[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "velunor-test-notices", "Velunor", "1", "1.2"));
    }
  }

  void run(const std::string& address) {
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(R"xml(<node>
      <interface name="org.freedesktop.Notifications">
        <method name="Notify">
          <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
          <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
          <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
        </method>
        <method name="CloseNotification"><arg type="u" direction="in"/></method>
        <method name="GetCapabilities"><arg type="as" direction="out"/></method>
        <method name="GetServerInformation">
          <arg type="s" direction="out"/><arg type="s" direction="out"/>
          <arg type="s" direction="out"/><arg type="s" direction="out"/>
        </method>
        <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
        <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
      </interface></node>)xml",
                                                       nullptr);
    static const GDBusInterfaceVTable vtable{&State::called, nullptr, nullptr, {}};
    guint object = 0;
    std::string failed;
    if (bus == nullptr) {
      failed = std::string("no session bus: ") + (error != nullptr ? error->message : "unknown failure");
      g_clear_error(&error);
    } else {
      object = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                                 this, nullptr, nullptr);
      // Refuses to queue: a server already there would get the notices.
      GVariant* owned =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4U),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
      guint32 reply = 0;
      if (owned != nullptr) {
        g_variant_get(owned, "(u)", &reply);
        g_variant_unref(owned);
      }
      if (object == 0 || reply != 1) failed = "another notification server has the bus's name";
    }
    if (failed.empty()) this->bus = bus;
    {
      std::lock_guard lock(mutex);
      ready = true;
      serving = failed.empty();
      failure = failed;
    }
    changed.notify_all();
    if (failed.empty()) {
      g_main_loop_run(loop);
      // Given back before the server goes, so that a client asking next
      // finds no server rather than one on its way out.
      GVariant* released =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "ReleaseName", g_variant_new("(s)", "org.freedesktop.Notifications"),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
      if (released != nullptr) g_variant_unref(released);
    }
    if (object != 0) g_dbus_connection_unregister_object(bus, object);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context);
  }
};

NotificationServer::NotificationServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

NotificationServer::~NotificationServer() {
  g_main_context_invoke(
      state_->context,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      state_->loop);
  state_->thread.join();
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
}

std::expected<std::unique_ptr<NotificationServer>, std::string> NotificationServer::serve(
    const std::string& busAddress) {
  auto state = std::make_unique<State>();
  state->context = g_main_context_new();
  state->loop = g_main_loop_new(state->context, FALSE);
  state->thread = std::thread([raw = state.get(), busAddress] { raw->run(busAddress); });
  std::unique_ptr<NotificationServer> server(new NotificationServer(std::move(state)));
  std::unique_lock lock(server->state_->mutex);
  server->state_->changed.wait(lock, [&] { return server->state_->ready; });
  if (!server->state_->serving) {
    auto failure = server->state_->failure;
    lock.unlock();
    return std::unexpected("the notification server: " + failure);
  }
  return server;
}

std::expected<std::unique_ptr<NotificationServer>, std::string> NotificationServer::serveOnSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return std::unexpected("the notification server: no session bus named");
  return serve(address);
}

void NotificationServer::emit(const char* name, GVariant* parameters) { state_->emit(name, parameters); }

std::vector<NotificationServer::Notice> NotificationServer::shown() const {
  std::lock_guard lock(state_->mutex);
  return state_->shown;
}

std::vector<std::uint32_t> NotificationServer::closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

std::vector<NotificationServer::Notice> NotificationServer::waitForShown(std::size_t count, Deadline deadline) const {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_until(lock, deadline, [&] { return state_->shown.size() >= count; });
  return state_->shown;
}

std::vector<std::string> NotificationServer::signInCodes() const {
  constexpr std::string_view before = "sign-in code: ";
  std::vector<std::string> codes;
  for (const auto& notice : shown()) {
    const auto at = notice.summary.find(before);
    if (at != std::string::npos) codes.push_back(notice.summary.substr(at + before.size(), 6));
  }
  return codes;
}

}  // namespace VelunorPlatform::Linux::testing
