#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>

#include "bus_stand_in.hpp"

namespace VelunorAgent::Linux::tests::PortalStandIn {

// The desktop portal as the tests play it, where the session has none of
// its own.
inline constexpr const char* name = "org.freedesktop.portal.Desktop";
inline constexpr const char* path = "/org/freedesktop/portal/desktop";

// The path of the request or session object ("request", "session") the
// portal makes for a client's token.
inline std::string objectPath(const char* kind, const gchar* sender, const char* token) {
  std::string client = sender + 1;
  for (auto& character : client)
    if (character == '.') character = '_';
  return std::string(path) + "/" + kind + "/" + client + "/" + token;
}

// Answers a request's call with its object, then the request's Response
// (0 granted, 1 refused by the person, 2 ended otherwise) to the client.
inline void respond(BusStandIn& bus, GDBusMethodInvocation* invocation, const gchar* sender, const char* token,
                    std::uint32_t response, GVariant* results) {
  const auto request = objectPath("request", sender, token);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
  bus.signal(sender, request, "org.freedesktop.portal.Request", "Response",
             g_variant_new("(u@a{sv})", response, results));
}

// Whether someone, the session's own portal, has the portal's name.
inline bool owned() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  gboolean has = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
  }
  return has == TRUE;
}

}  // namespace VelunorAgent::Linux::tests::PortalStandIn
