#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/StatusBar/status_notifier_bar.hpp"
#include "VelunorPlatform/Simulated/symbol_set.hpp"
#include "accessible_lookup.hpp"
#include "bus_peer.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

constexpr const char* trayItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* trayMenuInterface = "com.canonical.dbusmenu";

// A call through the peer, answered while the main context runs (the item
// answers on this same thread); null when it failed.
GVariant* callAndWait(GDBusConnection* connection, const std::string& destination, const char* path,
                      const char* interface, const char* method, GVariant* parameters) {
  struct Answer {
    bool done = false;
    GVariant* reply = nullptr;
  } answer;
  g_dbus_connection_call(
      connection, destination.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& got = *static_cast<Answer*>(data);
        got.reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        got.done = true;
      },
      &answer);
  EXPECT_TRUE(runUntil([&] { return answer.done; }));
  return answer.reply;
}

struct TrayPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
  friend bool operator==(const TrayPixmap&, const TrayPixmap&) = default;
};

// One row of a menu as the tray reads it.
struct TrayRow {
  std::int32_t id = 0;
  std::map<std::string, std::string> properties;  // each value printed
  std::vector<TrayRow> children;
};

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

std::string property(const TrayRow& row, const std::string& name) {
  const auto found = row.properties.find(name);
  return found == row.properties.end() ? std::string() : found->second;
}

// The desktop's tray as the test plays it: the status-notifier watcher that
// items register with, reading what the tray draws and sending the clicks a
// person makes.
class TestTray {
 public:
  TestTray() {
    static constexpr const char* xml = R"xml(<node>
      <interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
        <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
        <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
        <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
        <property name="ProtocolVersion" type="i" access="read"/>
      </interface>
    </node>)xml";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable table{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer data) {
          if (std::string_view(method) == "RegisterStatusNotifierItem") {
            const gchar* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            static_cast<TestTray*>(data)->registered.emplace_back(service);
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(peer_.connection(), "/StatusNotifierWatcher", info_->interfaces[0],
                                                &table, this, nullptr, nullptr);
    subscriptions_.push_back(subscribe(trayItemInterface, "NewIcon", &newIcons));
    subscriptions_.push_back(subscribe(trayMenuInterface, "LayoutUpdated", &layoutUpdates));
  }
  ~TestTray() {
    for (const auto id : subscriptions_) g_dbus_connection_signal_unsubscribe(peer_.connection(), id);
    g_dbus_connection_unregister_object(peer_.connection(), object_);
    g_dbus_node_info_unref(info_);
  }

  bool start() { return peer_.own("org.kde.StatusNotifierWatcher"); }
  void leave() { peer_.release(); }

  GVariant* itemProperty(const std::string& service, const char* name) {
    GVariant* reply = callAndWait(peer_.connection(), service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                  "Get", g_variant_new("(ss)", trayItemInterface, name));
    if (reply == nullptr) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  std::vector<TrayPixmap> icon(const std::string& service) {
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

  GVariant* menuCall(const std::string& service, const char* method, GVariant* parameters) {
    return callAndWait(peer_.connection(), service, "/MenuBar", trayMenuInterface, method, parameters);
  }

  // Opens the menu as a tray does: tells the item, then reads the rows.
  std::optional<TrayRow> open(const std::string& service, bool* changed = nullptr) {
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

  void click(const std::string& service, std::int32_t id) {
    GVariant* reply = menuCall(service, "Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0));
    EXPECT_NE(reply, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  std::vector<std::string> registered;
  int newIcons = 0;
  int layoutUpdates = 0;

 private:
  guint subscribe(const char* interface, const char* name, int* count) {
    return g_dbus_connection_signal_subscribe(
        peer_.connection(), nullptr, interface, name, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
          ++*static_cast<int*>(data);
        },
        count, nullptr);
  }

  BusPeer peer_;
  GDBusNodeInfo* info_ = nullptr;
  guint object_ = 0;
  std::vector<guint> subscriptions_;
};

Image microphone(const SystemSymbols& symbols, const char* name, std::vector<Colour> palette, bool isTemplate) {
  auto image = Image::systemSymbol(symbols, name, std::string("Velunor"))
                   ->withSymbolConfiguration({15, SymbolWeight::regular, std::move(palette)})
                   .value();
  image.isTemplate = isTemplate;
  return image;
}

// Whether every pixel drawn at least half opaque has that colour, and there
// is at least one.
bool drawnIn(const TrayPixmap& pixmap, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  int drawn = 0;
  for (std::size_t at = 0; at + 3 < pixmap.argb.size(); at += 4) {
    if (pixmap.argb[at] < 128) continue;
    ++drawn;
    const auto near = [](std::uint8_t a, std::uint8_t b) { return a > b ? a - b <= 8 : b - a <= 8; };
    if (!near(pixmap.argb[at + 1], red) || !near(pixmap.argb[at + 2], green) || !near(pixmap.argb[at + 3], blue))
      return false;
  }
  return drawn > 0;
}

TEST(StatusNotifierBar, RegistersWithATrayThatComesAndSaysSoWhenTheDesktopHasNone) {
  const Simulated::SymbolSet symbols;
  StatusNotifierBar bar(symbols);
  std::vector<bool> told;
  bar.setTrayHandler([&](bool shown) { told.push_back(shown); });
  const auto item = bar.statusItem(StatusItemLength::square);
  ASSERT_TRUE(runUntil([&] { return !told.empty(); }));
  EXPECT_EQ(told, std::vector<bool>{false});
  EXPECT_FALSE(bar.isShownInTray());

  TestTray tray;
  ASSERT_TRUE(tray.start());
  ASSERT_TRUE(runUntil([&] { return told.size() == 2; }));
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
  EXPECT_TRUE(bar.isShownInTray());
  ASSERT_EQ(tray.registered.size(), 1U);
  EXPECT_TRUE(tray.registered[0].starts_with("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-"))
      << tray.registered[0];
  GVariant* menu = tray.itemProperty(tray.registered[0], "Menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(g_variant_get_string(menu, nullptr), "/MenuBar");
  g_variant_unref(menu);

  tray.leave();
  ASSERT_TRUE(runUntil([&] { return told.size() == 3; }));
  EXPECT_FALSE(told.back());
  EXPECT_FALSE(bar.isShownInTray());
}

TEST(StatusNotifierBar, TheTraysIconIsTheButtonsGlyphAndFollowsEveryChangeOfIt) {
  const Simulated::SymbolSet symbols;
  TestTray tray;
  ASSERT_TRUE(tray.start());
  StatusNotifierBar bar(symbols);
  const auto item = bar.statusItem(StatusItemLength::square);
  auto& button = *item->button();
  button.image = microphone(symbols, "mic", {}, true);
  button.accessibilityLabel = "Velunor: ready";
  ASSERT_TRUE(runUntil([&] { return !tray.registered.empty(); }));
  const auto service = tray.registered[0];

  const auto idle = tray.icon(service);
  ASSERT_EQ(idle.size(), 2U);
  EXPECT_EQ(idle[0].width, 22);
  EXPECT_EQ(idle[1].width, 44);
  for (const auto& pixmap : idle) EXPECT_EQ(pixmap.argb.size(), static_cast<std::size_t>(pixmap.width * pixmap.height * 4));
  // A template on the light menu bar is drawn dark.
  EXPECT_TRUE(drawnIn(idle[0], 0, 0, 0));
  GVariant* tip = tray.itemProperty(service, "ToolTip");
  ASSERT_NE(tip, nullptr);
  const gchar* title = nullptr;
  g_variant_get(tip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "Velunor: ready");
  g_variant_unref(tip);

  // Off: the slashed glyph, announced by NewIcon.
  const int before = tray.newIcons;
  button.image = microphone(symbols, "mic.slash", {}, true);
  ASSERT_TRUE(runUntil([&] { return tray.newIcons > before; }));
  const auto off = tray.icon(service);
  ASSERT_EQ(off.size(), 2U);
  EXPECT_NE(off[0], idle[0]);
  EXPECT_TRUE(drawnIn(off[0], 0, 0, 0));

  // Listening: the glyph keeps its own colour.
  const int offIcons = tray.newIcons;
  button.image = microphone(symbols, "mic", {Colour(SystemColour::red)}, false);
  ASSERT_TRUE(runUntil([&] { return tray.newIcons > offIcons; }));
  const auto listening = tray.icon(service);
  ASSERT_EQ(listening.size(), 2U);
  EXPECT_TRUE(drawnIn(listening[1], 255, 59, 48));

  // No image: the tray gets no pixmap rather than a stale one.
  const int listeningIcons = tray.newIcons;
  button.image.reset();
  ASSERT_TRUE(runUntil([&] { return tray.newIcons > listeningIcons; }));
  EXPECT_TRUE(tray.icon(service).empty());
}

// The menu a status item carries, as the application builds it: a status
// row without an action, the pause row, a section of checked choices, a
// submenu and the rows that open windows; its delegate refreshes the status
// row just before the menu opens.
class RecordingMenu final : public MenuDelegate {
 public:
  void menuNeedsUpdate(Menu& menu) override {
    ++refreshes;
    if (const auto row = menu.item("status")) row->title = "Listening";
  }

  std::shared_ptr<Menu> build() {
    auto menu = std::make_shared<Menu>();
    const auto add = [&](std::shared_ptr<MenuItem> item, const char* id) {
      item->identifier = id;
      menu->addItem(item);
      return item;
    };
    const auto action = [this](const char* name) {
      return [this, name](MenuItem&) { chosen.emplace_back(name); };
    };
    add(std::make_shared<MenuItem>("Ready", nullptr, ""), "status");
    add(MenuItem::separator(), "separator");
    add(std::make_shared<MenuItem>("Pause dictation", action("pause"), "p"), "pause");
    add(MenuItem::sectionHeader("Tone"), "toneHeader");
    add(std::make_shared<MenuItem>("Default_tone", action("tone"), ""), "tone")->state = ControlState::on;
    auto more = add(std::make_shared<MenuItem>("More", nullptr, ""), "more");
    more->submenu = std::make_shared<Menu>("More");
    auto help = std::make_shared<MenuItem>("Help", action("help"), "");
    more->submenu->addItem(help);
    add(std::make_shared<MenuItem>("Settings", action("settings"), ","), "settings");
    return menu;
  }

  int refreshes = 0;
  std::vector<std::string> chosen;
};

const TrayRow* rowLabelled(const TrayRow& menu, const std::string& label) {
  for (const auto& row : menu.children)
    if (property(row, "label") == "'" + label + "'") return &row;
  return nullptr;
}

TEST(StatusNotifierBar, TheTrayDrawsTheMenusRowsAndAClickRunsTheRowsActionWhenItCanBeChosen) {
  const Simulated::SymbolSet symbols;
  TestTray tray;
  ASSERT_TRUE(tray.start());
  StatusNotifierBar bar(symbols);
  const auto item = bar.statusItem(StatusItemLength::square);
  auto delegate = std::make_shared<RecordingMenu>();
  item->menu = delegate->build();
  item->menu->delegate = delegate;
  ASSERT_TRUE(runUntil([&] { return !tray.registered.empty(); }));
  const auto service = tray.registered[0];

  bool changed = false;
  const auto menu = tray.open(service, &changed);
  ASSERT_TRUE(menu.has_value());
  EXPECT_EQ(delegate->refreshes, 1);
  // The refresh renamed the status row before the tray read it.
  EXPECT_TRUE(changed);
  ASSERT_EQ(menu->children.size(), 7U);
  const std::vector<std::string> labels{"'Listening'", "", "'Pause dictation'", "'Tone'", "'Default__tone'", "'More'",
                                        "'Settings'"};
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(property(menu->children[i], "label"), labels[i]) << i;
  EXPECT_EQ(property(menu->children[1], "type"), "'separator'");
  // Without an action, a row (and a section header) cannot be chosen.
  EXPECT_EQ(property(menu->children[0], "enabled"), "false");
  EXPECT_EQ(property(menu->children[3], "enabled"), "false");
  EXPECT_EQ(property(menu->children[2], "enabled"), "");
  EXPECT_EQ(property(menu->children[4], "toggle-type"), "'checkmark'");
  EXPECT_EQ(property(menu->children[4], "toggle-state"), "1");
  EXPECT_EQ(property(menu->children[5], "children-display"), "'submenu'");
  ASSERT_EQ(menu->children[5].children.size(), 1U);
  EXPECT_EQ(property(menu->children[5].children[0], "label"), "'Help'");

  const auto* settings = rowLabelled(*menu, "Settings");
  ASSERT_NE(settings, nullptr);
  tray.click(service, settings->id);
  tray.click(service, menu->children[0].id);
  tray.click(service, menu->children[3].id);
  tray.click(service, menu->children[5].children[0].id);
  EXPECT_EQ(delegate->chosen, (std::vector<std::string>{"settings", "help"}));

  // A row whose own flag is off, in a menu that leaves enabling to its
  // items, is drawn disabled and a click does nothing.
  item->menu->autoenablesItems = false;
  item->menu->item("pause")->enabled = false;
  const auto updates = tray.layoutUpdates;
  ASSERT_TRUE(runUntil([&] { return tray.layoutUpdates > updates; }));
  const auto reread = tray.open(service);
  ASSERT_TRUE(reread.has_value());
  EXPECT_EQ(property(reread->children[2], "enabled"), "false");
  tray.click(service, reread->children[2].id);
  EXPECT_EQ(delegate->chosen, (std::vector<std::string>{"settings", "help"}));

  // The menu rebuilt from scratch: the tray is told, and the old rows'
  // numbers no longer reach anything.
  const auto rebuilt = tray.layoutUpdates;
  item->menu->removeAllItems();
  item->menu->addItem(std::make_shared<MenuItem>("Quit", [&](MenuItem&) { delegate->chosen.emplace_back("quit"); }, "q"));
  ASSERT_TRUE(runUntil([&] { return tray.layoutUpdates > rebuilt; }));
  tray.click(service, settings->id);
  const auto last = tray.open(service);
  ASSERT_TRUE(last.has_value());
  ASSERT_EQ(last->children.size(), 1U);
  tray.click(service, last->children[0].id);
  EXPECT_EQ(delegate->chosen, (std::vector<std::string>{"settings", "help", "quit"}));
}

TEST(StatusNotifierBar, ARemovedItemLeavesTheBus) {
  const Simulated::SymbolSet symbols;
  TestTray tray;
  ASSERT_TRUE(tray.start());
  StatusNotifierBar bar(symbols);
  const auto item = bar.statusItem(StatusItemLength::square);
  ASSERT_TRUE(runUntil([&] { return !tray.registered.empty(); }));
  GVariant* id = tray.itemProperty(tray.registered[0], "Id");
  ASSERT_NE(id, nullptr);
  g_variant_unref(id);
  bar.removeStatusItem(item);
  EXPECT_FALSE(bar.isShownInTray());
  EXPECT_EQ(tray.itemProperty(tray.registered[0], "Id"), nullptr);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
