#include "accessible_lookup.hpp"

#include <string>

namespace VelunorPlatform::Linux::tests {

AtspiAccessible* findAccessible(AtspiAccessible* object, AtspiRole role, std::string_view name, int depth) {
  if (depth > 12) return nullptr;
  GError* error = nullptr;
  if (atspi_accessible_get_role(object, &error) == role) {
    gchar* label = atspi_accessible_get_name(object, nullptr);
    const bool matches = label != nullptr && name == label;
    g_free(label);
    if (matches) return static_cast<AtspiAccessible*>(g_object_ref(object));
  }
  if (error != nullptr) g_error_free(error);
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    if (child == nullptr) continue;
    AtspiAccessible* found = findAccessible(child, role, name, depth + 1);
    g_object_unref(child);
    if (found != nullptr) return found;
  }
  return nullptr;
}

bool askFocus(AtspiAccessible* accessible) {
  AtspiApplication* application = accessible->parent.app;
  if (application == nullptr || application->bus == nullptr || application->bus_name == nullptr) return false;
  DBusMessage* call = dbus_message_new_method_call(application->bus_name, accessible->parent.path,
                                                   "org.a11y.atspi.Component", "GrabFocus");
  if (call == nullptr) return false;
  DBusPendingCall* pending = nullptr;
  const bool sent =
      dbus_connection_send_with_reply(application->bus, call, &pending, DBUS_TIMEOUT_INFINITE) && pending != nullptr;
  dbus_message_unref(call);
  if (!sent) return false;
  dbus_connection_flush(application->bus);
  bool granted = false;
  if (runUntil([&] { return dbus_pending_call_get_completed(pending) != 0; })) {
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    dbus_bool_t taken = FALSE;
    if (reply != nullptr && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &taken, DBUS_TYPE_INVALID))
      granted = taken != FALSE;
    if (reply != nullptr) dbus_message_unref(reply);
  } else {
    dbus_pending_call_cancel(pending);
  }
  dbus_pending_call_unref(pending);
  return granted;
}

bool applicationOf(pid_t pid, const std::function<bool(AtspiAccessible*)>& answers) {
  AtspiAccessible* root = atspi_get_desktop(0);
  bool found = false;
  const gint count = atspi_accessible_get_child_count(root, nullptr);
  for (gint index = 0; index < count && !found; ++index) {
    AtspiAccessible* application = atspi_accessible_get_child_at_index(root, index, nullptr);
    if (application == nullptr) continue;
    if (atspi_accessible_get_process_id(application, nullptr) == static_cast<guint>(pid)) found = answers(application);
    g_object_unref(application);
  }
  g_object_unref(root);
  return found;
}

}  // namespace VelunorPlatform::Linux::tests
