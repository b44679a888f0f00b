#pragma once

#include <gio/gio.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace VelunorAgent::Linux::tests {

// A desktop service played by the test on the session bus: it owns `name`
// and answers the methods of one interface at one path. It runs on a
// thread of its own, so that a backend's calls, which wait on the main
// thread, are answered; stopped, it leaves the bus, and its name goes with
// its connection, as a service's does when its program ends.
class BusStandIn {
 public:
  // Answers one call, on the stand-in's thread; every call must be
  // answered (g_dbus_method_invocation_return_*).
  using Answer = std::function<void(BusStandIn& service, const gchar* sender, const std::string& method,
                                    GVariant* parameters, GDBusMethodInvocation* invocation)>;

  // The value of one of the interface's properties, on the stand-in's
  // thread; none for a property it does not have.
  using Property = std::function<GVariant*(const std::string& property)>;

  // The interface as introspection XML: one node with one interface.
  static std::unique_ptr<BusStandIn> start(const std::string& address, std::string name, std::string path,
                                           std::string introspection, Answer answer, Property property = {}) {
    auto service = std::unique_ptr<BusStandIn>(new BusStandIn);
    service->name_ = std::move(name);
    service->path_ = std::move(path);
    service->introspection_ = std::move(introspection);
    service->answer_ = std::move(answer);
    service->property_ = std::move(property);
    std::promise<bool> ready;
    auto started = ready.get_future();
    service->thread_ = std::thread([&service = *service, &ready, address] { service.run(address, ready); });
    if (!started.get()) return nullptr;
    return service;
  }

  ~BusStandIn() { stop(); }
  BusStandIn(const BusStandIn&) = delete;
  BusStandIn& operator=(const BusStandIn&) = delete;

  // Sends a signal (to everyone when `destination` is null) and waits until
  // it has left.
  void signal(const char* destination, const std::string& path, const char* interface, const char* member,
              GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, destination, path.c_str(), interface, member, parameters, nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  // Its own connection, for calls of its own on its thread.
  GDBusConnection* connection() const noexcept { return connection_; }

  void stop() {
    if (!thread_.joinable()) return;
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }

 private:
  BusStandIn() = default;

  void run(const std::string& address, std::promise<bool>& ready) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool started = connection_ != nullptr;
    if (started) {
      g_dbus_connection_set_exit_on_close(connection_, FALSE);
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_.c_str(), nullptr);
      static const GDBusInterfaceVTable table{&BusStandIn::called, &BusStandIn::read, nullptr, {}};
      started = node != nullptr && g_dbus_connection_register_object(connection_, path_.c_str(), node->interfaces[0],
                                                                     &table, this, nullptr, nullptr) != 0;
      if (node != nullptr) g_dbus_node_info_unref(node);
      // Flag 4: fail rather than queue behind another owner.
      GVariant* name =
          g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name_.c_str(), 4u),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      guint32 answer = 0;
      if (name != nullptr) {
        g_variant_get(name, "(u)", &answer);
        g_variant_unref(name);
      }
      // 1: the primary owner.
      started = started && answer == 1;
    }
    ready.set_value(started);
    if (started) g_main_loop_run(loop_);
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_unref(context_);
  }

  static void called(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& service = *static_cast<BusStandIn*>(data);
    service.answer_(service, sender, method, parameters, invocation);
  }

  static GVariant* read(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* property,
                        GError** error, gpointer data) {
    auto& service = *static_cast<BusStandIn*>(data);
    GVariant* value = service.property_ ? service.property_(property) : nullptr;
    if (value == nullptr)
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s has no property %s", interface, property);
    return value;
  }

  std::string name_;
  std::string path_;
  std::string introspection_;
  Answer answer_;
  Property property_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
};

}  // namespace VelunorAgent::Linux::tests
