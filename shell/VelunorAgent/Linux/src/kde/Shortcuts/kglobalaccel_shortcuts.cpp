#include "VelunorAgent/Linux/kde/Shortcuts/kglobalaccel_shortcuts.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "VelunorAgent/Shortcuts/hot_key_bits.hpp"
#include "VelunorAgent/Keys/replace_selection_shortcut.hpp"
#include "kde/Shortcuts/kglobalaccel_service.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

namespace VelunorAgent::Linux {

namespace {

// Whether the service has the shortcut for another application than ours
// (ours is no conflict with itself); none when it does not answer.
std::optional<bool> takenByAnother(GDBusConnection* bus, int code) {
  VelunorPlatform::Linux::GlibError error;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
                                                "getGlobalShortcutsByKey", g_variant_new("(i)", code),
                                                G_VARIANT_TYPE("(a(ssssssaiai))"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                KGlobalAccelService::callLimitMilliseconds, nullptr, error.out());
  if (reply == nullptr) {
    error.report("Asking KDE's shortcut service who has a key");
    return std::nullopt;
  }
  GVariantIter* holders = nullptr;
  g_variant_get(reply, "(a(ssssssaiai))", &holders);
  bool taken = false;
  const gchar* component = nullptr;
  // Each holder: its context, its component (the third) and its action.
  while (g_variant_iter_next(holders, "(&s&s&s&s&s&s@ai@ai)", nullptr, nullptr, &component, nullptr, nullptr, nullptr,
                             nullptr, nullptr))
    taken = taken || std::string_view(component) != KGlobalAccelService::component;
  g_variant_iter_free(holders);
  g_variant_unref(reply);
  return taken;
}

}  // namespace

SystemShortcutReadings KGlobalAccelShortcuts::readings() {
  SystemShortcutReadings readings;
  readings.loneModifiersUnheard = true;
  VelunorPlatform::Linux::GlibError error;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  if (bus == nullptr) {
    error.report("Joining the session bus to read KDE's shortcuts");
    return readings;
  }
  // A service that stops answering is asked nothing more this time.
  bool answering = true;
  for (const auto key : HoldToTalkKey::allCases()) {
    const auto held = key.spaceModifier().value_or(KeyModifiers{});
    const auto lead = ReplaceSelectionShortcut{key}.lead();
    for (const auto extra : {KeyModifiers{}, lead}) {
      const auto code = KGlobalAccelService::shortcutCode(key, extra);
      if (!code || !answering) continue;
      const auto taken = takenByAnother(bus, *code);
      answering = taken.has_value();
      const SystemHotKey hotKey{key.keyCode(), hotKeyBits(held | extra), true};
      if (taken.value_or(false) && std::ranges::find(readings.hotKeys, hotKey) == readings.hotKeys.end())
        readings.hotKeys.push_back(hotKey);
    }
  }
  g_object_unref(bus);
  return readings;
}

}  // namespace VelunorAgent::Linux
