#include "VelunorPlatform/Linux/common/StatusItem/status_notifier_tray.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelunorPlatform/Linux/common/Threads/main_loop.hpp"
#include "common/StatusItem/status_icon_pixmaps.hpp"
#include "common/StatusItem/status_menu_layout.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

namespace VelunorPlatform::Linux {

namespace {

constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* menuInterface = "com.canonical.dbusmenu";
constexpr const char* menuPath = "/MenuBar";
// The longest the registration waits on the watcher.
constexpr int trayCallLimitMilliseconds = 5000;

constexpr const char* itemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

constexpr const char* menuXml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// The desktop's settings portal and its colour scheme.
constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalSettings = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr const char* colorSchemeKey = "color-scheme";

GVariant* emptyPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// One status item on the bus: its name, its two objects, and what the
// tray was last sent of its button and menu.
struct ItemExport {
  std::weak_ptr<StatusItem> item;
  std::string busName;
  guint owner = 0;
  guint itemObject = 0;
  guint menuObject = 0;
  bool nameAcquired = false;
  bool registered = false;

  std::optional<Image> sentImage;
  std::string sentAppearance;
  std::string sentLabel;
  std::vector<StatusIconPixmap> pixmaps;

  std::uint32_t revision = 1;
  std::string sentLayout;
  // The menu as the layout above last saw it.
  std::optional<std::uint64_t> sentFingerprint;
  StatusMenuIds ids;
};

struct StatusNotifierTray::State : std::enable_shared_from_this<State> {
  struct FlushSource {
    GSource base;
    State* state;
  };

  const SystemSymbols* symbols = nullptr;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* itemInfo = nullptr;
  GDBusNodeInfo* menuInfo = nullptr;
  guint watcherWatch = 0;
  bool watcherPresent = false;
  std::optional<bool> toldTray;
  GSource* flushSource = nullptr;
  // The main loop's turn of work the items were last looked at after: the
  // buttons and menus change only by the main thread's work.
  std::optional<std::uint64_t> flushedAfterTurn;
  std::size_t menuReads = 0;
  std::vector<std::shared_ptr<ItemExport>> exports;
  std::function<void(bool)> trayHandler;
  unsigned itemsMade = 0;
  // The desktop's colour scheme, which its panel follows: the buttons'
  // appearance, so that a template glyph is drawn light on a dark panel.
  Appearance appearance;
  guint schemeSubscription = 0;

  ~State() {
    if (flushSource != nullptr) {
      g_source_destroy(flushSource);
      g_source_unref(flushSource);
    }
    for (auto& exported : exports) withdraw(*exported);
    if (watcherWatch != 0) g_bus_unwatch_name(watcherWatch);
    if (schemeSubscription != 0) g_dbus_connection_signal_unsubscribe(bus, schemeSubscription);
    if (itemInfo != nullptr) g_dbus_node_info_unref(itemInfo);
    if (menuInfo != nullptr) g_dbus_node_info_unref(menuInfo);
    if (bus != nullptr) g_object_unref(bus);
  }

  bool shownInTray() const {
    return std::ranges::any_of(exports, [](const auto& exported) { return exported->registered; });
  }

  void tellTray() {
    const bool shown = shownInTray();
    if (toldTray == shown) return;
    toldTray = shown;
    if (trayHandler) trayHandler(shown);
  }

  void withdraw(ItemExport& exported) {
    if (bus == nullptr) return;
    if (exported.itemObject != 0) g_dbus_connection_unregister_object(bus, exported.itemObject);
    if (exported.menuObject != 0) g_dbus_connection_unregister_object(bus, exported.menuObject);
    if (exported.owner != 0) g_bus_unown_name(exported.owner);
    exported.itemObject = exported.menuObject = exported.owner = 0;
    exported.registered = false;
  }

  void registerWithWatcher(const std::shared_ptr<ItemExport>& exported) {
    if (bus == nullptr || !watcherPresent || !exported->nameAcquired) return;
    struct Pending {
      std::weak_ptr<State> state;
      std::weak_ptr<ItemExport> exported;
    };
    g_dbus_connection_call(
        bus, watcherName, watcherPath, watcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", exported->busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, trayCallLimitMilliseconds,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          GlibError error;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
          error.report("Registering the status item with the tray", LogLevel::info);
          const auto state = pending->state.lock();
          const auto done = pending->exported.lock();
          if (state && done && done->owner != 0) {
            done->registered = reply != nullptr && state->watcherPresent;
            state->tellTray();
          }
          if (reply != nullptr) g_variant_unref(reply);
        },
        new Pending{weak_from_this(), exported});
  }

  // Sends the tray what changed of each item since it was last sent.
  void flush() {
    std::erase_if(exports, [this](const std::shared_ptr<ItemExport>& exported) {
      if (!exported->item.expired()) return false;
      withdraw(*exported);
      return true;
    });
    for (const auto& exported : exports) flushItem(*exported);
  }

  void flushItem(ItemExport& exported) {
    const auto item = exported.item.lock();
    if (!item) return;
    const auto* button = item->button();
    const std::optional<Image> image = button != nullptr ? button->image : std::nullopt;
    const std::string appearance = button != nullptr ? button->effectiveAppearance().name : std::string();
    if (image != exported.sentImage || appearance != exported.sentAppearance) {
      exported.sentImage = image;
      exported.sentAppearance = appearance;
      exported.pixmaps =
          image ? statusIconPixmaps(*image, button->effectiveAppearance(), *symbols) : std::vector<StatusIconPixmap>{};
      emit(exported, itemPath, itemInterface, "NewIcon", nullptr);
    }
    const std::string label = button != nullptr ? button->accessibilityLabel : std::string();
    if (label != exported.sentLabel) {
      exported.sentLabel = label;
      emit(exported, itemPath, itemInterface, "NewToolTip", nullptr);
    }
    flushMenu(exported, *item);
  }

  // Answers whether the menu's rows changed since the tray last read them.
  bool flushMenu(ItemExport& exported, const StatusItem& item) {
    ++menuReads;
    const auto fingerprint = statusMenuFingerprint(item.menu.get(), exported.ids);
    if (exported.sentFingerprint == fingerprint) return false;
    exported.sentFingerprint = fingerprint;
    GVariant* layout = statusMenuLayout(item.menu.get(), 0, -1, exported.ids);
    gchar* printed = g_variant_print(layout, FALSE);
    g_variant_unref(g_variant_ref_sink(layout));
    const bool changed = exported.sentLayout != printed;
    if (changed) {
      exported.sentLayout = printed;
      ++exported.revision;
      emit(exported, menuPath, menuInterface, "LayoutUpdated", g_variant_new("(ui)", exported.revision, 0));
    }
    g_free(printed);
    return changed;
  }

  void emit(const ItemExport& exported, const char* path, const char* interface, const char* name,
            GVariant* parameters) {
    if (bus == nullptr || exported.itemObject == 0) {
      if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
      return;
    }
    GlibError error;
    if (!g_dbus_connection_emit_signal(bus, nullptr, path, interface, name, parameters, error.out()))
      error.report("Telling the tray of the status item's change");
  }

  GVariant* pixmapsVariant(const ItemExport& exported) const {
    if (exported.pixmaps.empty()) return emptyPixmaps();
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const auto& pixmap : exported.pixmaps) {
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1);
      g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
    }
    return g_variant_builder_end(&builder);
  }

  GVariant* itemProperty(const ItemExport& exported, std::string_view name) const {
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string("velunor");
    if (name == "Title") return g_variant_new_string("Velunor");
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "Menu") return g_variant_new_object_path(menuPath);
    if (name == "ItemIsMenu") return g_variant_new_boolean(TRUE);
    if (name == "IconPixmap") return pixmapsVariant(exported);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return emptyPixmaps();
    if (name == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", emptyPixmaps(), exported.sentLabel.c_str(), "");
    }
    return g_variant_new_string("");
  }

  static GVariant* menuProperty(std::string_view name) {
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }

  // The menu the tray is about to open: its delegate is told first; answers
  // whether the rows changed meanwhile.
  bool aboutToShow(ItemExport& exported, std::int32_t id, bool& known) {
    const auto item = exported.item.lock();
    known = false;
    if (!item) return false;
    std::shared_ptr<Menu> menu = item->menu;
    if (id != 0) {
      const auto entry = exported.ids.item(id);
      menu = entry ? entry->submenu : nullptr;
    }
    if (!menu) return false;
    known = true;
    if (const auto delegate = menu->delegate.lock()) delegate->menuNeedsUpdate(*menu);
    return flushMenu(exported, *item);
  }

  // A click on a row: its action runs when the menu lets the item be
  // chosen. Answers whether the row is known.
  bool clicked(ItemExport& exported, std::int32_t id) {
    const auto entry = exported.ids.item(id);
    if (!entry) return false;
    const auto* menu = entry->menu();
    if (menu != nullptr && menu->isEnabled(*entry) && entry->action && !entry->submenu) entry->action(*entry);
    return true;
  }

  // The menu's rows under a row, to a depth: the whole menu under row 0.
  void getLayout(ItemExport& exported, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 parent = 0;
    gint32 depth = -1;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, nullptr);
    const auto item = exported.item.lock();
    if (item) flushMenu(exported, *item);
    const Menu* menu = item ? item->menu.get() : nullptr;
    if (parent != 0) {
      const auto entry = exported.ids.item(parent);
      if (!entry) {
        g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.UnknownId", "no such row");
        return;
      }
      menu = entry->submenu.get();
    }
    GVariant* layout = statusMenuLayout(menu, parent, depth, exported.ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", exported.revision, layout));
  }

  // The properties of the rows asked for; a row unknown is left out.
  void getGroupProperties(ItemExport& exported, GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai@as)", &ids, nullptr);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      if (const auto entry = exported.ids.item(id))
        g_variant_builder_add(&builder, "(i@a{sv})", id, statusMenuItemProperties(*entry));
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&builder)));
  }

  // One property of one row.
  void getProperty(ItemExport& exported, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    const auto entry = exported.ids.item(id);
    GVariant* all = entry ? statusMenuItemProperties(*entry) : nullptr;
    GVariant* value = all != nullptr ? g_variant_lookup_value(all, name, nullptr) : nullptr;
    if (all != nullptr) g_variant_unref(g_variant_ref_sink(all));
    if (value == nullptr) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.UnknownProperty",
                                                 "no such property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  }

  // An event on a row: a click runs its action once answered.
  void rowEvent(ItemExport& exported, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_get(parameters, "(i&s@vu)", &id, &event, nullptr, nullptr);
    // Answered first: the action may take its time, and the tray waits.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (std::string_view(event) == "clicked") clicked(exported, id);
  }

  // Events on several rows: the unknown ones answered as errors, the clicks
  // run once answered.
  void rowEvents(ItemExport& exported, GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<std::int32_t> clicks;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const gchar* event = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, &data, &timestamp)) {
      if (!exported.ids.item(id))
        g_variant_builder_add(&errors, "i", id);
      else if (std::string_view(event) == "clicked")
        clicks.push_back(id);
      g_variant_unref(data);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    for (const auto click : clicks) clicked(exported, click);
  }

  // A menu about to be shown: brought up to date first; whether it changed.
  void showing(ItemExport& exported, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    bool known = false;
    const bool changed = aboutToShow(exported, id, known);
    if (!known) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.UnknownId", "no such menu");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", changed));
  }

  // Menus about to be shown: those that changed and those unknown.
  void showingGroup(ItemExport& exported, GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai)", &ids);
    GVariantBuilder updates;
    GVariantBuilder errors;
    g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      bool known = false;
      if (aboutToShow(exported, id, known)) g_variant_builder_add(&updates, "i", id);
      if (!known) g_variant_builder_add(&errors, "i", id);
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_builder_end(&updates), g_variant_builder_end(&errors)));
  }

  void menuMethod(ItemExport& exported, std::string_view method, GVariant* parameters,
                  GDBusMethodInvocation* invocation) {
    if (method == "GetLayout") return getLayout(exported, parameters, invocation);
    if (method == "GetGroupProperties") return getGroupProperties(exported, parameters, invocation);
    if (method == "GetProperty") return getProperty(exported, parameters, invocation);
    if (method == "Event") return rowEvent(exported, parameters, invocation);
    if (method == "EventGroup") return rowEvents(exported, parameters, invocation);
    if (method == "AboutToShow") return showing(exported, parameters, invocation);
    if (method == "AboutToShowGroup") return showingGroup(exported, parameters, invocation);
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "unknown method");
  }

  // The objects' user data: the export, kept alive until GDBus lets go.
  struct Target {
    std::weak_ptr<State> state;
    std::weak_ptr<ItemExport> exported;
  };

  static void freeTarget(gpointer data) { delete static_cast<Target*>(data); }

  void publish(const std::shared_ptr<ItemExport>& made) {
    if (bus == nullptr) return;
    static const GDBusInterfaceVTable itemTable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer) {
          // The tray opens the menu itself (ItemIsMenu); clicks need nothing here.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
           gpointer data) -> GVariant* {
          auto* target = static_cast<Target*>(data);
          const auto state = target->state.lock();
          const auto exported = target->exported.lock();
          if (!state || !exported) {
            g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "the item is gone");
            return nullptr;
          }
          // What the tray reads is what the button shows now.
          state->flushItem(*exported);
          return state->itemProperty(*exported, name);
        },
        nullptr,
        {}};
    static const GDBusInterfaceVTable menuTable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* target = static_cast<Target*>(data);
          const auto state = target->state.lock();
          const auto exported = target->exported.lock();
          if (!state || !exported) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownObject",
                                                       "the item is gone");
            return;
          }
          state->menuMethod(*exported, method, parameters, invocation);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
           gpointer) -> GVariant* {
          GVariant* value = menuProperty(name);
          if (value == nullptr) g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, name);
          return value;
        },
        nullptr,
        {}};
    // Each item's objects live on a connection of the item's name: one
    // process's items share the paths, so each item owns a name and the
    // tray addresses it by that name.
    GlibError error;
    made->itemObject = g_dbus_connection_register_object(bus, itemPath, itemInfo->interfaces[0], &itemTable,
                                                         new Target{weak_from_this(), made}, freeTarget, error.out());
    error.report("Offering the status item on the session bus");
    made->menuObject = g_dbus_connection_register_object(bus, menuPath, menuInfo->interfaces[0], &menuTable,
                                                         new Target{weak_from_this(), made}, freeTarget, error.out());
    error.report("Offering the status item's menu on the session bus");
    made->owner = g_bus_own_name_on_connection(
        bus, made->busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer data) {
          auto* target = static_cast<Target*>(data);
          const auto state = target->state.lock();
          const auto exported = target->exported.lock();
          if (!state || !exported) return;
          exported->nameAcquired = true;
          state->registerWithWatcher(exported);
        },
        nullptr, new Target{weak_from_this(), made}, freeTarget);
  }

  void startWatching() {
    // A change already on its way may still be dispatched after the watch
    // ended: it carries the state weakly.
    using Held = std::weak_ptr<State>;
    watcherWatch = g_bus_watch_name_on_connection(
        bus, watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
          const auto state = static_cast<Held*>(data)->lock();
          if (!state) return;
          state->watcherPresent = true;
          for (const auto& exported : state->exports) state->registerWithWatcher(exported);
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
          const auto state = static_cast<Held*>(data)->lock();
          if (!state) return;
          state->watcherPresent = false;
          for (const auto& exported : state->exports) exported->registered = false;
          state->tellTray();
        },
        new Held(weak_from_this()), [](gpointer data) { delete static_cast<Held*>(data); });
  }

  // The colour scheme as the settings portal gives it ("color-scheme" of
  // the appearance settings: 1 prefers dark; 0, no preference, and 2 are
  // drawn light), read at start and followed; without a portal the panel is
  // taken to be light.
  static std::optional<std::uint32_t> schemeOf(GVariant* value) {
    GVariant* held = g_variant_ref(value);
    // Read answers the value wrapped in a variant once more than the signal
    // carries it.
    while (g_variant_is_of_type(held, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(held);
      g_variant_unref(held);
      held = inner;
    }
    std::optional<std::uint32_t> scheme;
    if (g_variant_is_of_type(held, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(held);
    g_variant_unref(held);
    return scheme;
  }

  void useScheme(std::uint32_t scheme) {
    Appearance now{scheme == 1 ? "darkAqua" : "aqua"};
    if (now == appearance) return;
    appearance = std::move(now);
    for (const auto& exported : exports) {
      if (const auto item = exported->item.lock(); item && item->button() != nullptr) {
        StatusNotifierTray::setAppearance(*item->button(), appearance);
      }
    }
  }

  void startFollowingScheme() {
    using Held = std::weak_ptr<State>;
    schemeSubscription = g_dbus_connection_signal_subscribe(
        bus, portalName, portalSettings, "SettingChanged", portalPath, appearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
          if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
          const gchar* key = nullptr;
          GVariant* value = nullptr;
          g_variant_get(parameters, "(&s&sv)", nullptr, &key, &value);
          const auto scheme = std::string_view(key) == colorSchemeKey ? schemeOf(value) : std::nullopt;
          g_variant_unref(value);
          if (const auto state = static_cast<Held*>(data)->lock(); state && scheme) state->useScheme(*scheme);
        },
        new Held(weak_from_this()), [](gpointer data) { delete static_cast<Held*>(data); });
    g_dbus_connection_call(
        bus, portalName, portalPath, portalSettings, "Read", g_variant_new("(ss)", appearanceNamespace, colorSchemeKey),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, trayCallLimitMilliseconds, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Held> held(static_cast<Held*>(data));
          GlibError error;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
          if (reply == nullptr) {
            error.report("Reading the desktop's colour scheme from the settings portal", LogLevel::info);
            return;
          }
          GVariant* value = g_variant_get_child_value(reply, 0);
          const auto scheme = schemeOf(value);
          g_variant_unref(value);
          g_variant_unref(reply);
          if (const auto state = held->lock(); state && scheme) state->useScheme(*scheme);
        },
        new Held(weak_from_this()));
  }

  void startFlushing() {
    static GSourceFuncs funcs{[](GSource* source, gint* timeout) -> gboolean {
                                *timeout = -1;
                                auto& state = *reinterpret_cast<FlushSource*>(source)->state;
                                // Under the main loop, a pass that follows no work (the loop's
                                // own wake-ups, the look after a dispatch) has nothing new to
                                // send; elsewhere every pass looks.
                                if (const auto* loop = MainLoop::runningOnThisThread()) {
                                  const auto turn = loop->workTurns();
                                  if (state.flushedAfterTurn == turn) return FALSE;
                                  state.flushedAfterTurn = turn;
                                }
                                state.flush();
                                return FALSE;
                              },
                              nullptr,
                              [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                              nullptr,
                              nullptr,
                              nullptr};
    flushSource = g_source_new(&funcs, sizeof(FlushSource));
    reinterpret_cast<FlushSource*>(flushSource)->state = this;
    // GLib skips the preparation of sources below one that is ready: this
    // one comes first, so that it runs on every pass of the loop.
    g_source_set_priority(flushSource, G_PRIORITY_HIGH);
    g_source_attach(flushSource, nullptr);
  }
};

StatusNotifierTray::StatusNotifierTray(const SystemSymbols& symbols) : state_(std::make_shared<State>()) {
  auto& state = *state_;
  state.symbols = &symbols;
  GlibError error;
  state.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  error.report("Joining the session bus for the status item");
  state.itemInfo = g_dbus_node_info_new_for_xml(itemXml, error.out());
  error.report("Reading the status item's interface", LogLevel::fault);
  state.menuInfo = g_dbus_node_info_new_for_xml(menuXml, error.out());
  error.report("Reading the status item's menu interface", LogLevel::fault);
  // Without a session bus there is no tray to show anything in.
  if (state.bus == nullptr) {
    state.toldTray = false;
    return;
  }
  state.startWatching();
  state.startFollowingScheme();
  state.startFlushing();
}

StatusNotifierTray::~StatusNotifierTray() = default;

std::shared_ptr<StatusItem> StatusNotifierTray::statusItem(double length) {
  auto item = std::make_shared<StatusItem>(length, std::make_shared<StatusItemButton>(state_->appearance));
  auto exported = std::make_shared<ItemExport>();
  exported->item = item;
  exported->busName =
      "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++state_->itemsMade);
  state_->exports.push_back(exported);
  state_->publish(exported);
  return item;
}

void StatusNotifierTray::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
  std::erase_if(state_->exports, [&](const std::shared_ptr<ItemExport>& exported) {
    if (exported->item.lock() != item) return false;
    state_->withdraw(*exported);
    return true;
  });
  state_->tellTray();
}

bool StatusNotifierTray::isShownInTray() const noexcept { return state_->shownInTray(); }

void StatusNotifierTray::setTrayHandler(std::function<void(bool)> handler) {
  state_->trayHandler = std::move(handler);
  // A handler set after the desktop answered hears the answer at once.
  if (state_->toldTray && state_->trayHandler) state_->trayHandler(*state_->toldTray);
}

void StatusNotifierTray::flush() { state_->flush(); }

std::size_t StatusNotifierTray::menuReads() const noexcept { return state_->menuReads; }

}  // namespace VelunorPlatform::Linux
