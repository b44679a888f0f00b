#include "notice_server.hpp"

namespace VelunorPlatform::Linux::tests {

NoticeServer::NoticeServer() {
  static constexpr const char* xml = R"xml(<node>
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
    </interface>
  </node>)xml";
  peer_.serve("/org/freedesktop/Notifications", xml,
              [this](std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                answer(method, parameters, invocation);
              });
}

bool NoticeServer::start() { return peer_.own("org.freedesktop.Notifications"); }

void NoticeServer::emit(const char* name, GVariant* parameters) {
  g_dbus_connection_emit_signal(peer_.connection(), nullptr, "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", name, parameters, nullptr);
  g_dbus_connection_flush_sync(peer_.connection(), nullptr, nullptr);
}

void NoticeServer::answer(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  if (method == "Notify") {
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    guint32 replaces = 0;
    gchar** actions = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&s^as@a{sv}i)", nullptr, &replaces, nullptr, &summary, &body, &actions,
                  &hints, nullptr);
    Shown notice{replaces, summary, body, {}, false};
    for (auto** action = actions; action != nullptr && *action != nullptr; ++action) notice.actions.emplace_back(*action);
    gboolean quiet = FALSE;
    notice.suppressesSound = g_variant_lookup(hints, "suppress-sound", "b", &quiet) && quiet;
    g_strfreev(actions);
    g_variant_unref(hints);
    shown.push_back(notice);
    const auto id = replaces != 0 ? replaces : next_++;
    ids.push_back(id);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (method == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    closed.push_back(id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    emit("NotificationClosed", g_variant_new("(uu)", id, 3));
  } else if (method == "GetCapabilities") {
    const gchar* capabilities[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "velunor", "1", "1.2"));
  }
}

}  // namespace VelunorPlatform::Linux::tests
