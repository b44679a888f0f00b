#include "VelunorPlatform/Linux/common/Application/single_instance.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

#include <gio/gio.h>

namespace VelunorPlatform::Linux {
namespace {

constexpr const char* kObjectPath = "/org/velunor/Instance";
constexpr const char* kInterface = "org.velunor.Instance";
constexpr const char* kIntrospection =
    "<node><interface name='org.velunor.Instance'><method name='Reopen'>"
    "<arg type='s' name='activation_token' direction='in'/></method></interface></node>";
// A first process that does not answer within this is taken as gone.
constexpr int kCallLimitMilliseconds = 5000;

}  // namespace

struct SingleInstance::State {
  std::string busName;
  std::function<void(const std::string&)> reopened;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint registration = 0;
  bool owned = false;

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (g_strcmp0(method, "Reopen") != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
      return;
    }
    const gchar* token = nullptr;
    g_variant_get(parameters, "(&s)", &token);
    const std::string activationToken(token != nullptr ? token : "");
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (state->reopened) state->reopened(activationToken);
  }
};

SingleInstance::SingleInstance(std::string busName, std::function<void(const std::string&)> reopened)
    : state_(std::make_unique<State>()) {
  state_->busName = std::move(busName);
  state_->reopened = std::move(reopened);
}

SingleInstance::~SingleInstance() {
  if (state_->bus != nullptr) {
    if (state_->registration != 0) g_dbus_connection_unregister_object(state_->bus, state_->registration);
    if (state_->owned) {
      GlibError error;
      GVariant* released = g_dbus_connection_call_sync(
          state_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
          g_variant_new("(s)", state_->busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallLimitMilliseconds,
          nullptr, error.out());
      if (released != nullptr)
        g_variant_unref(released);
      else
        error.report("Giving up the application's name on the session bus", LogLevel::info);
    }
    g_object_unref(state_->bus);
  }
  if (state_->node != nullptr) g_dbus_node_info_unref(state_->node);
}

SingleInstance::Claim SingleInstance::claim(const std::string& activationToken) {
  GlibError error;
  state_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  if (state_->bus == nullptr) {
    error.report("Joining the session bus to run once");
    return Claim::noBus;
  }
  state_->node = g_dbus_node_info_new_for_xml(kIntrospection, error.out());
  error.report("Reading the application's own interface", LogLevel::fault);
  static const GDBusInterfaceVTable table{&State::call, nullptr, nullptr, {}};
  // The object is there before the name is, so a launch that sees the name
  // always finds whom to ask.
  state_->registration = g_dbus_connection_register_object(state_->bus, kObjectPath, state_->node->interfaces[0],
                                                           &table, state_.get(), nullptr, error.out());
  error.report("Offering the application's own object on the session bus");
  GVariant* reply = g_dbus_connection_call_sync(
      state_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", state_->busName.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallLimitMilliseconds, nullptr, error.out());
  if (reply == nullptr) {
    error.report("Asking the session bus for the application's name");
    return Claim::noBus;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  // 1: now the primary owner; 4: already the owner.
  if (answer == 1 || answer == 4) {
    state_->owned = true;
    return Claim::first;
  }
  GVariant* forwarded =
      g_dbus_connection_call_sync(state_->bus, state_->busName.c_str(), kObjectPath, kInterface, "Reopen",
                                  g_variant_new("(s)", activationToken.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                  kCallLimitMilliseconds, nullptr, error.out());
  if (forwarded != nullptr)
    g_variant_unref(forwarded);
  else
    error.report("Bringing the running Velunor forward");
  return Claim::forwarded;
}

}  // namespace VelunorPlatform::Linux
