#include "bus_peer.hpp"

#include "accessible_lookup.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {

BusPeer::BusPeer() {
  connection_ = g_dbus_connection_new_for_address_sync(
      desktop().busAddress().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

BusPeer::~BusPeer() {
  release();
  for (auto& served : served_) {
    if (served.object != 0) g_dbus_connection_unregister_object(connection_, served.object);
    g_dbus_node_info_unref(served.info);
  }
  if (connection_ == nullptr) return;
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

bool BusPeer::own(const std::string& name) {
  if (connection_ == nullptr) return false;
  acquired_ = false;
  owner_ = g_bus_own_name_on_connection(
      connection_, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr, &acquired_,
      nullptr);
  return runUntil([this] { return acquired_; });
}

void BusPeer::release() {
  if (owner_ == 0) return;
  g_bus_unown_name(owner_);
  owner_ = 0;
  // The bus answers this connection's messages in order: once it answered
  // this one, the release is done.
  GVariant* reply =
      g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

void BusPeer::serve(const char* path, const char* xml, Handler handler) {
  static const GDBusInterfaceVTable table{
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
         GDBusMethodInvocation* invocation,
         gpointer data) { (*static_cast<Handler*>(data))(method, parameters, invocation); },
      nullptr,
      nullptr,
      {}};
  Served served{g_dbus_node_info_new_for_xml(xml, nullptr), 0, std::make_unique<Handler>(std::move(handler))};
  if (connection_ != nullptr && served.info != nullptr)
    served.object = g_dbus_connection_register_object(connection_, path, served.info->interfaces[0], &table,
                                                      served.handler.get(), nullptr, nullptr);
  served_.push_back(std::move(served));
}

std::optional<pid_t> sessionNameOwner(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return std::nullopt;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  if (pid == 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

}  // namespace VelunorPlatform::Linux::tests
