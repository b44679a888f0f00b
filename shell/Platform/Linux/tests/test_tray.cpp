#include "test_tray.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"

namespace VelunorPlatform::Linux::tests {

namespace {

constexpr const char* trayItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* trayMenuInterface = "com.canonical.dbusmenu";

// A call through the peer, answered while the main context runs (the item
// answers on this same thread); null when it failed. The item may be a
// program that a busy machine keeps waiting: it is given the desktop tests'
// answer limit, and the bus's time-out ends the wait.
GVariant* callAndWait(GDBusConnection* connection, const std::string& destination, const char* path,
                      const char* interface, const char* method, GVariant* parameters) {
  struct Answer {
    bool done = false;
    GVariant* reply = nullptr;
  } answer;
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(testing::TestEditor::answerLimit);
  g_dbus_connection_call(
      connection, destination.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
      static_cast<int>(limit.count()), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& got = *static_cast<Answer*>(data);
        got.reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        got.done = true;
      },
      &answer);
  while (!answer.done) g_main_context_iteration(nullptr, TRUE);
  return answer.reply;
}

TrayRow trayRow(GVariant* layout) {
  TrayRow row;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(layout, "(i@a{sv}@av)", &row.id, &properties, &children);
  GVariantIter iter;
  g_variant_iter_init(&iter, properties);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    gchar* printed = g_variant_print(value, FALSE);
    row.properties[key] = printed;
    g_free(printed);
    g_variant_unref(value);
  }
  g_variant_iter_init(&iter, children);
  GVariant* child = nullptr;
  while (g_variant_iter_next(&iter, "v", &child)) {
    row.children.push_back(trayRow(child));
    g_variant_unref(child);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
  return row;
}

}  // namespace

std::string TrayRow::property(const std::string& name) const {
  const auto found = properties.find(name);
  return found == properties.end() ? std::string() : found->second;
}

const TrayRow* TrayRow::labelled(const std::string& label) const {
  for (const auto& row : children)
    if (row.property("label") == "'" + label + "'") return &row;
  return nullptr;
}

TestTray::TestTray() {
  static constexpr const char* xml = R"xml(<node>
    <interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
      <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
    </interface>
  </node>)xml";
  peer_.serve("/StatusNotifierWatcher", xml,
              [this](std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                if (method == "RegisterStatusNotifierItem") {
                  const gchar* service = nullptr;
                  g_variant_get(parameters, "(&s)", &service);
                  registered.emplace_back(service);
                }
                g_dbus_method_invocation_return_value(invocation, nullptr);
              });
  subscriptions_.push_back(subscribe(trayItemInterface, "NewIcon", &newIcons));
  subscriptions_.push_back(subscribe(trayMenuInterface, "LayoutUpdated", &layoutUpdates));
}

TestTray::~TestTray() {
  for (const auto id : subscriptions_) g_dbus_connection_signal_unsubscribe(peer_.connection(), id);
}

bool TestTray::start() { return peer_.own("org.kde.StatusNotifierWatcher"); }

void TestTray::leave() { peer_.release(); }

GVariant* TestTray::itemProperty(const std::string& service, const char* name) {
  GVariant* reply = callAndWait(peer_.connection(), service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                "Get", g_variant_new("(ss)", trayItemInterface, name));
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

std::vector<TrayPixmap> TestTray::icon(const std::string& service) {
  std::vector<TrayPixmap> pixmaps;
  GVariant* value = itemProperty(service, "IconPixmap");
  if (value == nullptr) return pixmaps;
  GVariantIter iter;
  g_variant_iter_init(&iter, value);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    pixmaps.push_back({width, height, std::vector<std::uint8_t>(data, data + size)});
    g_variant_unref(bytes);
  }
  g_variant_unref(value);
  return pixmaps;
}

GVariant* TestTray::menuCall(const std::string& service, const char* method, GVariant* parameters) {
  return callAndWait(peer_.connection(), service, "/MenuBar", trayMenuInterface, method, parameters);
}

std::optional<TrayRow> TestTray::open(const std::string& service, bool* changed) {
  GVariant* shown = menuCall(service, "AboutToShow", g_variant_new("(i)", 0));
  if (shown == nullptr) return std::nullopt;
  gboolean needsUpdate = FALSE;
  g_variant_get(shown, "(b)", &needsUpdate);
  g_variant_unref(shown);
  if (changed != nullptr) *changed = needsUpdate != FALSE;
  GVariant* reply = menuCall(service, "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (reply == nullptr) return std::nullopt;
  guint32 revision = 0;
  GVariant* layout = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
  auto row = trayRow(layout);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return row;
}

void TestTray::click(const std::string& service, std::int32_t id) {
  GVariant* reply = menuCall(service, "Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0));
  EXPECT_NE(reply, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

guint TestTray::subscribe(const char* interface, const char* name, int* count) {
  return g_dbus_connection_signal_subscribe(
      peer_.connection(), nullptr, interface, name, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
        ++*static_cast<int*>(data);
      },
      count, nullptr);
}

}  // namespace VelunorPlatform::Linux::tests
