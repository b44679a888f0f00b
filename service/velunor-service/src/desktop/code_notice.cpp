#include "velunor/service/desktop/code_notice.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <fmt/format.h>

namespace velunor::service::desktop {
namespace {

// How long a call to the bus may take: a desktop that does not answer in
// this time holds up only the request that asked for the code.
constexpr int kBusTimeoutMs = 5000;

std::string message_of(GError* error) {
  std::string out = error != nullptr ? error->message : "unknown failure";
  g_clear_error(&error);
  return out;
}

// A connection of its own for one call, closed after it: the shared
// session connection would end the process when the bus goes away.
GDBusConnection* connect(const std::string& bus_address, GError** error) {
  return g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error);
}

void disconnect(GDBusConnection* bus) {
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace

std::optional<std::string> session_bus_address(
    const std::function<std::optional<std::string>(const char*)>& environment) {
  if (auto given = environment("DBUS_SESSION_BUS_ADDRESS"); given && !given->empty()) return given;
  const auto runtime = environment("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty() || runtime->front() != '/') return std::nullopt;
  const std::string socket = *runtime + "/bus";
  struct stat found {};
  if (::stat(socket.c_str(), &found) != 0 || !S_ISSOCK(found.st_mode)) return std::nullopt;
  // The runtime folder is the user's own; a socket there needs no escaping
  // beyond what a bus address reserves.
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

CodeNotice code_notice(std::string_view email, std::string_view code, std::int64_t lifetime_ms) {
  const auto minutes = std::max<std::int64_t>(1, (lifetime_ms + 59999) / 60000);
  return {fmt::format("Velunor sign-in code: {}", code),
          fmt::format("Type {} to sign in to Velunor as {}. The code expires in {} minute{}; if you did not ask for "
                      "it, ignore it.",
                      code, email, minutes, minutes == 1 ? "" : "s")};
}

std::expected<std::uint32_t, std::string> show_code(const std::string& bus_address, std::string_view email,
                                                    std::string_view code, std::int64_t lifetime_ms) {
  GError* error = nullptr;
  GDBusConnection* bus = connect(bus_address, &error);
  if (bus == nullptr) return std::unexpected("no session bus: " + message_of(error));
  const auto notice = code_notice(email, code, lifetime_ms);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("velunor"));
  const gchar* no_actions[] = {nullptr};
  const auto expiry = static_cast<gint32>(std::clamp<std::int64_t>(lifetime_ms, 1, G_MAXINT32));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susss^asa{sv}i)", "Velunor", 0U, "velunor", notice.summary.c_str(), notice.body.c_str(),
                    no_actions, &hints, expiry),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
  disconnect(bus);
  if (reply == nullptr) return std::unexpected("no notification server answered: " + message_of(error));
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  return id;
}

std::expected<void, std::string> close_notice(const std::string& bus_address, std::uint32_t id) {
  GError* error = nullptr;
  GDBusConnection* bus = connect(bus_address, &error);
  if (bus == nullptr) return std::unexpected("no session bus: " + message_of(error));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "CloseNotification", g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
  disconnect(bus);
  if (reply == nullptr) return std::unexpected("no notification server answered: " + message_of(error));
  g_variant_unref(reply);
  return {};
}

void CodeNotices::show(std::string_view attempt, std::string_view email, std::string_view code,
                       std::int64_t lifetime_ms) {
  const std::string named = "sign-in attempt " + std::string(attempt) + ": ";
  if (!bus_) {
    log_.warning(named + "no session bus to show its code on; sign in again from a desktop session");
    return;
  }
  auto shown = show_code(*bus_, email, code, lifetime_ms);
  if (!shown) {
    log_.warning(named + "its code could not be shown on the desktop (" + shown.error() +
                 "); sign in again once the desktop shows notifications");
    return;
  }
  log_.notice(named + "its code is shown in a notification on the desktop");
  std::lock_guard lock(mutex_);
  shown_.insert_or_assign(std::string(attempt), *shown);
}

void CodeNotices::withdraw(std::string_view attempt) {
  std::uint32_t id = 0;
  {
    std::lock_guard lock(mutex_);
    const auto found = shown_.find(attempt);
    if (found == shown_.end()) return;
    id = found->second;
    shown_.erase(found);
  }
  if (auto closed = close_notice(*bus_, id); !closed) {
    log_.warning("sign-in attempt " + std::string(attempt) +
                 ": its code's notification could not be taken off the desktop (" + closed.error() + ")");
  }
}

}  // namespace velunor::service::desktop
