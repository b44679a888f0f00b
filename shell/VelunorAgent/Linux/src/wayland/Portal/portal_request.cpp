#include "wayland/Portal/portal_request.hpp"

#include <atomic>
#include <memory>

#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

namespace VelunorAgent::Linux::PortalRequest {

namespace {

// The path the portal's request object for this token will have.
std::string requestPath(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  for (auto& character : sender)
    if (character == '.') character = '_';
  return std::string(portalPath) + "/request/" + sender + "/" + token;
}

// Shared by the watch and the call, whichever ends last.
struct Waiting {
  Answered answered;
  std::string purpose;
};

}  // namespace

std::string newToken() {
  static std::atomic<unsigned> last{0};
  return "velunor" + std::to_string(++last);
}

GVariant* options(const std::string& token, std::optional<std::pair<const char*, GVariant*>> extra,
                  std::optional<std::pair<const char*, GVariant*>> more) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  for (const auto& option : {extra, more})
    if (option) g_variant_builder_add(&builder, "{sv}", option->first, option->second);
  return g_variant_builder_end(&builder);
}

guint listen(GDBusConnection* bus, const std::string& token, Answered answered) {
  return g_dbus_connection_signal_subscribe(
      bus, portalName, "org.freedesktop.portal.Request", "Response", requestPath(bus, token).c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* signalled, gpointer data) {
        if (!g_variant_is_of_type(signalled, G_VARIANT_TYPE("(ua{sv})"))) return;
        std::uint32_t response = 2;
        GVariant* results = nullptr;
        g_variant_get(signalled, "(u@a{sv})", &response, &results);
        // Held for the call: the answer may unsubscribe the watch it came by.
        const auto current = *static_cast<std::shared_ptr<Answered>*>(data);
        (*current)(response, results);
        g_variant_unref(results);
      },
      new std::shared_ptr<Answered>(std::make_shared<Answered>(std::move(answered))),
      [](gpointer data) { delete static_cast<std::shared_ptr<Answered>*>(data); });
}

guint send(GDBusConnection* bus, const char* interface, const char* method, GVariant* parameters,
           const std::string& token, int callLimitMilliseconds, std::string purpose, Answered answered) {
  auto waiting = std::make_shared<Waiting>(Waiting{std::move(answered), std::move(purpose)});
  const guint watch = listen(bus, token, [waiting](std::optional<std::uint32_t> response, GVariant* results) {
    waiting->answered(response, results);
  });
  g_dbus_connection_call(
      bus, portalName, portalPath, interface, method, parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      callLimitMilliseconds, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Waiting>> held(static_cast<std::shared_ptr<Waiting>*>(data));
        VelunorPlatform::Linux::GlibError error;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
        if (reply != nullptr) {
          g_variant_unref(reply);
          return;
        }
        error.report((*held)->purpose);
        (*held)->answered(std::nullopt, nullptr);
      },
      new std::shared_ptr<Waiting>(waiting));
  return watch;
}

bool waitOn(GMainContext* context, std::chrono::milliseconds limit, const std::function<bool()>& answered) {
  bool late = false;
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      timer,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &late, nullptr);
  g_source_attach(timer, context);
  while (!answered() && !late) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  return answered();
}

}  // namespace VelunorAgent::Linux::PortalRequest
