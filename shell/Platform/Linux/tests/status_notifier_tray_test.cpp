#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/common/StatusItem/status_notifier_tray.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "accessible_lookup.hpp"
#include "bus_peer.hpp"
#include "test_tray.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

Image microphoneGlyph(const SystemSymbols& symbols, const char* name, std::vector<Colour> palette, bool isTemplate) {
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

TEST(StatusNotifierTray, RegistersWithATrayThatComesAndSaysSoWhenTheDesktopHasNone) {
  const DrawnSymbols symbols;
  StatusNotifierTray bar(symbols);
  std::vector<bool> told;
  bar.setTrayHandler([&](bool shown) { told.push_back(shown); });
  const auto item = bar.statusItem(StatusItemLength::square);
  ASSERT_TRUE(runUntil([&] { return !told.empty(); }));
  EXPECT_EQ(told, std::vector<bool>{false});
  EXPECT_FALSE(bar.isShownInTray());
  // A handler set after the answer hears it at once, and from then on.
  std::vector<bool> heardLate;
  bar.setTrayHandler([&](bool shown) { heardLate.push_back(shown); });
  EXPECT_EQ(heardLate, std::vector<bool>{false});

  TestTray tray;
  ASSERT_TRUE(tray.start());
  ASSERT_TRUE(runUntil([&] { return heardLate.size() == 2; }));
  EXPECT_EQ(heardLate, (std::vector<bool>{false, true}));
  EXPECT_EQ(told, std::vector<bool>{false});
  EXPECT_TRUE(bar.isShownInTray());
  ASSERT_EQ(tray.registered.size(), 1U);
  EXPECT_TRUE(tray.registered[0].starts_with("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-"))
      << tray.registered[0];
  GVariant* menu = tray.itemProperty(tray.registered[0], "Menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(g_variant_get_string(menu, nullptr), "/MenuBar");
  g_variant_unref(menu);

  tray.leave();
  ASSERT_TRUE(runUntil([&] { return heardLate.size() == 3; }));
  EXPECT_FALSE(heardLate.back());
  EXPECT_FALSE(bar.isShownInTray());
}

// A tray on the desktop and the bar whose items it shows.
class StatusNotifierTrayWithAHost : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tray_.start()); }

  // The item's name on the bus, once the tray has it.
  std::string registeredName() {
    EXPECT_TRUE(runUntil([&] { return !tray_.registered.empty(); }));
    return tray_.registered.empty() ? std::string() : tray_.registered.front();
  }

  const DrawnSymbols symbols_;
  TestTray tray_;
  StatusNotifierTray bar_{symbols_};
};

TEST_F(StatusNotifierTrayWithAHost, TheTraysIconIsTheButtonsGlyphAndFollowsEveryChangeOfIt) {
  const auto item = bar_.statusItem(StatusItemLength::square);
  auto& button = *item->button();
  button.image = microphoneGlyph(symbols_, "mic", {}, true);
  button.accessibilityLabel = "Velunor: ready";
  const auto service = registeredName();

  const auto idle = tray_.icon(service);
  ASSERT_EQ(idle.size(), 2U);
  EXPECT_EQ(idle[0].width, 22);
  EXPECT_EQ(idle[1].width, 44);
  for (const auto& pixmap : idle)
    EXPECT_EQ(pixmap.argb.size(), static_cast<std::size_t>(pixmap.width * pixmap.height * 4));
  // A template on a light panel is drawn dark.
  EXPECT_TRUE(drawnIn(idle[0], 0, 0, 0));
  GVariant* tip = tray_.itemProperty(service, "ToolTip");
  ASSERT_NE(tip, nullptr);
  const gchar* title = nullptr;
  g_variant_get(tip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "Velunor: ready");
  g_variant_unref(tip);

  // Off: the slashed glyph, announced by NewIcon.
  const int before = tray_.newIcons;
  button.image = microphoneGlyph(symbols_, "mic.slash", {}, true);
  ASSERT_TRUE(runUntil([&] { return tray_.newIcons > before; }));
  const auto off = tray_.icon(service);
  ASSERT_EQ(off.size(), 2U);
  EXPECT_NE(off[0], idle[0]);
  EXPECT_TRUE(drawnIn(off[0], 0, 0, 0));

  // Listening: the glyph keeps its own colour.
  const int offIcons = tray_.newIcons;
  button.image = microphoneGlyph(symbols_, "mic", {Colour(SystemColour::red)}, false);
  ASSERT_TRUE(runUntil([&] { return tray_.newIcons > offIcons; }));
  const auto listening = tray_.icon(service);
  ASSERT_EQ(listening.size(), 2U);
  EXPECT_TRUE(drawnIn(listening[1], 255, 59, 48));

  // No image: the tray gets no pixmap rather than a stale one.
  const int listeningIcons = tray_.newIcons;
  button.image.reset();
  ASSERT_TRUE(runUntil([&] { return tray_.newIcons > listeningIcons; }));
  EXPECT_TRUE(tray_.icon(service).empty());
}

// The desktop's settings portal as the test plays it: its colour scheme,
// read by Read and announced by SettingChanged when it changes.
class SettingsPortal {
 public:
  explicit SettingsPortal(std::uint32_t scheme) : scheme_(scheme) {
    static constexpr const char* xml = R"xml(<node>
      <interface name="org.freedesktop.portal.Settings">
        <method name="Read">
          <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
        </method>
        <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
      </interface>
    </node>)xml";
    peer_.serve(
        "/org/freedesktop/portal/desktop", xml,
        [this](std::string_view, GVariant* parameters, GDBusMethodInvocation* invocation) {
          const gchar* space = nullptr;
          const gchar* key = nullptr;
          g_variant_get(parameters, "(&s&s)", &space, &key);
          if (std::string_view(space) != "org.freedesktop.appearance" || std::string_view(key) != "color-scheme") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", key);
            return;
          }
          // Read wraps the value in a variant of its own.
          g_dbus_method_invocation_return_value(
              invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme_))));
        });
  }
  bool start() { return peer_.own("org.freedesktop.portal.Desktop"); }
  void change(std::uint32_t scheme) {
    scheme_ = scheme;
    g_dbus_connection_emit_signal(
        peer_.connection(), nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)), nullptr);
    g_dbus_connection_flush_sync(peer_.connection(), nullptr, nullptr);
  }

 private:
  BusPeer peer_;
  std::uint32_t scheme_;
};

// The tray's icon follows the desktop's colour scheme: a template glyph is
// drawn light while the desktop prefers dark, and dark again, announced by
// NewIcon, once it prefers light; a glyph of its own colour keeps it.
TEST(StatusNotifierTray, ATemplateIconFollowsTheDesktopsColourScheme) {
  SettingsPortal portal(1);
  ASSERT_TRUE(portal.start());
  TestTray tray;
  ASSERT_TRUE(tray.start());
  const DrawnSymbols symbols;
  StatusNotifierTray bar(symbols);
  const auto item = bar.statusItem(StatusItemLength::square);
  item->button()->image = microphoneGlyph(symbols, "mic", {}, true);
  ASSERT_TRUE(runUntil([&] { return !tray.registered.empty(); }));
  const auto service = tray.registered.front();
  ASSERT_TRUE(runUntil([&] {
    const auto icon = tray.icon(service);
    return !icon.empty() && drawnIn(icon[0], 255, 255, 255);
  })) << "the glyph is not drawn light for a dark desktop";

  const int before = tray.newIcons;
  portal.change(2);
  ASSERT_TRUE(runUntil([&] { return tray.newIcons > before; }));
  const auto light = tray.icon(service);
  ASSERT_FALSE(light.empty());
  EXPECT_TRUE(drawnIn(light[0], 0, 0, 0));

  const int lightIcons = tray.newIcons;
  portal.change(1);
  item->button()->image = microphoneGlyph(symbols, "mic", {Colour(SystemColour::red)}, false);
  ASSERT_TRUE(runUntil([&] {
    return tray.newIcons > lightIcons && !tray.icon(service).empty() && drawnIn(tray.icon(service)[1], 255, 59, 48);
  }));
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
    const auto action = [this](const char* name) { return [this, name](MenuItem&) { chosen.emplace_back(name); }; };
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

TEST_F(StatusNotifierTrayWithAHost, TheTrayDrawsTheMenusRowsAndAClickRunsTheRowsActionWhenItCanBeChosen) {
  const auto item = bar_.statusItem(StatusItemLength::square);
  auto delegate = std::make_shared<RecordingMenu>();
  item->menu = delegate->build();
  item->menu->delegate = delegate;
  const auto service = registeredName();

  bool changed = false;
  const auto menu = tray_.open(service, &changed);
  ASSERT_TRUE(menu.has_value());
  EXPECT_EQ(delegate->refreshes, 1);
  // The refresh renamed the status row before the tray read it.
  EXPECT_TRUE(changed);
  ASSERT_EQ(menu->children.size(), 7U);
  const std::vector<std::string> labels{"'Listening'",     "",       "'Pause dictation'", "'Tone'",
                                        "'Default__tone'", "'More'", "'Settings'"};
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(menu->children[i].property("label"), labels[i]) << i;
  EXPECT_EQ(menu->children[1].property("type"), "'separator'");
  // Without an action, a row (and a section header) cannot be chosen.
  EXPECT_EQ(menu->children[0].property("enabled"), "false");
  EXPECT_EQ(menu->children[3].property("enabled"), "false");
  EXPECT_EQ(menu->children[2].property("enabled"), "");
  EXPECT_EQ(menu->children[4].property("toggle-type"), "'checkmark'");
  EXPECT_EQ(menu->children[4].property("toggle-state"), "1");
  EXPECT_EQ(menu->children[5].property("children-display"), "'submenu'");
  ASSERT_EQ(menu->children[5].children.size(), 1U);
  EXPECT_EQ(menu->children[5].children[0].property("label"), "'Help'");

  const auto* settings = menu->labelled("Settings");
  ASSERT_NE(settings, nullptr);
  tray_.click(service, settings->id);
  tray_.click(service, menu->children[0].id);
  tray_.click(service, menu->children[3].id);
  tray_.click(service, menu->children[5].children[0].id);
  EXPECT_EQ(delegate->chosen, (std::vector<std::string>{"settings", "help"}));

  // A row whose own flag is off, in a menu that leaves enabling to its
  // items, is drawn disabled and a click does nothing.
  item->menu->autoenablesItems = false;
  item->menu->item("pause")->enabled = false;
  const auto updates = tray_.layoutUpdates;
  ASSERT_TRUE(runUntil([&] { return tray_.layoutUpdates > updates; }));
  const auto reread = tray_.open(service);
  ASSERT_TRUE(reread.has_value());
  EXPECT_EQ(reread->children[2].property("enabled"), "false");
  tray_.click(service, reread->children[2].id);
  EXPECT_EQ(delegate->chosen, (std::vector<std::string>{"settings", "help"}));

  // The menu rebuilt from scratch: the tray is told, and the old rows'
  // numbers no longer reach anything.
  const auto rebuilt = tray_.layoutUpdates;
  item->menu->removeAllItems();
  item->menu->addItem(std::make_shared<MenuItem>(
      "Quit", [&](MenuItem&) { delegate->chosen.emplace_back("quit"); }, "q"));
  ASSERT_TRUE(runUntil([&] { return tray_.layoutUpdates > rebuilt; }));
  tray_.click(service, settings->id);
  const auto last = tray_.open(service);
  ASSERT_TRUE(last.has_value());
  ASSERT_EQ(last->children.size(), 1U);
  tray_.click(service, last->children[0].id);
  EXPECT_EQ(delegate->chosen, (std::vector<std::string>{"settings", "help", "quit"}));
}

TEST_F(StatusNotifierTrayWithAHost, ARemovedItemLeavesTheBus) {
  const auto item = bar_.statusItem(StatusItemLength::square);
  const auto service = registeredName();
  GVariant* id = tray_.itemProperty(service, "Id");
  ASSERT_NE(id, nullptr);
  g_variant_unref(id);
  bar_.removeStatusItem(item);
  EXPECT_FALSE(bar_.isShownInTray());
  EXPECT_EQ(tray_.itemProperty(service, "Id"), nullptr);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
