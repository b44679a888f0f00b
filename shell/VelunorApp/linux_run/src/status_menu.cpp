#include "VelunorApp/LinuxRun/status_menu.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

#include <gio/gio.h>

#include <string_view>

namespace VelunorApp::LinuxRun {

namespace {

constexpr int kCallMilliseconds = 5000;
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kMenuPath = "/MenuBar";

// A tray label's text: a doubled underscore is one, a single one marks the
// next letter.
std::string shownText(std::string_view label) {
  std::string text;
  for (std::size_t at = 0; at < label.size(); ++at) {
    if (label[at] == '_') {
      if (at + 1 < label.size() && label[at + 1] == '_') {
        text += '_';
        ++at;
      }
      continue;
    }
    text += label[at];
  }
  return text;
}

StatusMenuRow rowOf(GVariant* layout) {
  StatusMenuRow row;
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
  const gchar* label = nullptr;
  if (g_variant_lookup(properties, "label", "&s", &label)) row.label = shownText(label);
  GVariantIter iter;
  g_variant_iter_init(&iter, children);
  GVariant* child = nullptr;
  while (g_variant_iter_next(&iter, "v", &child)) {
    row.children.push_back(rowOf(child));
    g_variant_unref(child);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
  return row;
}

}  // namespace

const StatusMenuRow* StatusMenuRow::labelled(std::string_view wanted) const {
  for (const auto& child : children)
    if (child.label == wanted) return &child;
  return nullptr;
}

struct StatusMenu::State {
  GDBusConnection* bus = nullptr;

  ~State() {
    if (bus != nullptr) {
      VelunorPlatform::Linux::GlibError error;
      if (!g_dbus_connection_close_sync(bus, nullptr, error.out()))
        error.report("Closing the run's connection to the session bus", VelunorPlatform::LogLevel::info);
      g_object_unref(bus);
    }
  }

  GVariant* call(const char* destination, const char* path, const char* interface, const char* method,
                 GVariant* parameters, const char* answer) {
    VelunorPlatform::Linux::GlibError error;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters, G_VARIANT_TYPE(answer),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallMilliseconds, nullptr, error.out());
    error.report("Reading velunor's status menu", VelunorPlatform::LogLevel::info);
    return reply;
  }

  // The name of the owner's first status item: each item owns
  // org.kde.StatusNotifierItem-PID-N.
  std::optional<std::string> itemName(pid_t owner) {
    GVariant* names =
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr, "(as)");
    if (names == nullptr) return std::nullopt;
    const std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(owner) + "-";
    std::optional<std::string> found;
    GVariantIter* iter = nullptr;
    g_variant_get(names, "(as)", &iter);
    const gchar* name = nullptr;
    while (g_variant_iter_next(iter, "&s", &name))
      if (std::string_view(name).starts_with(prefix) && (!found || std::string_view(name) < *found)) found = name;
    g_variant_iter_free(iter);
    g_variant_unref(names);
    return found;
  }
};

std::expected<std::unique_ptr<StatusMenu>, std::string> StatusMenu::connect(const std::string& busAddress) {
  GError* error = nullptr;
  auto state = std::make_unique<State>();
  state->bus = g_dbus_connection_new_for_address_sync(
      busAddress.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (state->bus == nullptr) {
    std::string why = error != nullptr ? error->message : "no reason given";
    g_clear_error(&error);
    return std::unexpected("the session bus could not be reached: " + why);
  }
  return std::unique_ptr<StatusMenu>(new StatusMenu(std::move(state)));
}

StatusMenu::StatusMenu(std::unique_ptr<State> state) : state_(std::move(state)) {}

StatusMenu::~StatusMenu() = default;

std::optional<StatusMenuRow> StatusMenu::open(pid_t owner) {
  const auto item = state_->itemName(owner);
  if (!item) return std::nullopt;
  // A tray tells the item its menu is about to show, then reads it whole.
  if (GVariant* shown =
          state_->call(item->c_str(), kMenuPath, kMenuInterface, "AboutToShow", g_variant_new("(i)", 0), "(b)"))
    g_variant_unref(shown);
  GVariant* reply = state_->call(item->c_str(), kMenuPath, kMenuInterface, "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
  if (reply == nullptr) return std::nullopt;
  guint32 revision = 0;
  GVariant* layout = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
  auto row = rowOf(layout);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return row;
}

}  // namespace VelunorApp::LinuxRun
