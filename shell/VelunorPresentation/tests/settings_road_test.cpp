#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Simulated/Recording/own_windows_key_monitor.hpp"
#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/key_recording_views.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "VelunorPresentation/settings_views.hpp"
#include "VelunorPresentation/sheet_keys.hpp"
#include "VelunorShellPorts/user_defaults_store.hpp"
#include "core/main_thread.hpp"
#include "main_changes.hpp"
#include "screen_core.hpp"
#include "screen_ports/settings_ports.hpp"

namespace VelunorPresentation::settings_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Flag = VelunorPlatform::ModifierFlag;
using namespace VelunorCore;
using VelunorCore::testing::CallLog;

// The sheet listener as the core holds it, telling the test once each call
// has queued its work on the main thread.
class HeardKeys final : public RecordingKeys {
 public:
  HeardKeys(std::shared_ptr<SheetKeys> keys, std::shared_ptr<CallLog> log)
      : keys_(std::move(keys)), log_(std::move(log)) {}
  void listen(const std::shared_ptr<KeyRecordingSink>& sink) override {
    keys_->listen(sink);
    log_->add("sheet.listen");
  }
  void finished(const std::optional<HoldKey>& key) override {
    keys_->finished(key);
    log_->add("sheet.finished");
  }

 private:
  std::shared_ptr<SheetKeys> keys_;
  std::shared_ptr<CallLog> log_;
};

std::vector<HoldKey> rows(const SettingsState& state) {
  std::vector<HoldKey> keys;
  for (const auto& row : state.shortcuts.rows) keys.push_back(row.key);
  return keys;
}

// The settings window of a test core whose clock the test moves, over the
// shell's settings ports of the binding's test tree with the sheet's key
// listener in place of the scripted one; the simulated desktop's own
// settings window is in front with a field focused, on a layout where
// Escape types a character, so that a key reaching the window shows.
struct SettingsRoad : VelunorScreenSupport::Testing::ScreenCore {
  void SetUp() override {
    VelunorShellPorts::UserDefaultsStore seeded(defaults->defaults);
    seeded.setTexts("velunor.v1.holdToTalkKeys", {"fn"});
    seeded.setText("velunor.v1.holdToTalkKey", "fn");
    main.run([&] {
      world = std::make_unique<VelunorPlatform::Simulated::World>(main.queue);
      auto layout = VelunorPlatform::Simulated::KeyboardLayoutSetup::standard();
      layout.keys[53] = u"\x1b";
      world->setKeyboardLayout(layout);
      field = &world->own().window("Settings").addTextField("name");
      world->user().click(*field);
      monitor = std::make_shared<VelunorAgent::Simulated::OwnWindowsKeyMonitor>(world->keyboard());
      keys = std::make_shared<SheetKeys>(main.queue, monitor);
    });
    core = made();
    prefs = DevicePreferences::new_(PreferenceKeys::mac, defaults, changes, std::nullopt);
    auto ports = settings.ports(prefs->localSettings(), false);
    ports.keys = std::make_shared<HeardKeys>(keys, settings.log);
    auto screen = core->settingsScreen(ports, std::nullopt, SettingsPane::shortcuts);
    ASSERT_TRUE(screen && *screen);
    main.run([&] {
      section = SettingsSection::make(main.queue, *screen, nullptr, keys);
      section->store->onChange = [this, own = section->store->onChange](const SettingsState& state) {
        own(state);
        told();
      };
    });
  }
  void TearDown() override {
    main.run([&] {
      window.reset();
      section.reset();
      monitor->stop();
      world.reset();
    });
    if (core) shutDown(core);
  }

  std::shared_ptr<Core> made() {
    auto block = CoreTesting{9, TestClockMode{TestClockMode::manual{clock}}, 1'700'000'000'000, {}, {}, {}, {}};
    auto built = Core::new_(config(std::nullopt, block),
                            PlatformPorts{signer, store, identity, exclusion, std::nullopt, screens.services()});
    if (!built) {
      ADD_FAILURE() << "the core was refused";
      return nullptr;
    }
    return kept(std::move(*built));
  }

  void told() { mainChanges.told(); }
  bool waitUntil(const std::function<bool()>& done) { return mainChanges.waitUntil(done); }
  // The sheet's store tells the test of its changes too, from when it is
  // there.
  bool waitForSheet() {
    const bool shown = waitUntil([&] { return section->sheet() != nullptr; });
    if (shown) {
      main.run([&] { section->sheet()->onChange = [this](const KeyRecordingState&) { told(); }; });
    }
    return shown;
  }
  // Presses a control of a view, shown in a window of its own, as the user would.
  void press(std::function<Node()> body, const std::string& identifier) {
    main.run([&] {
      window = std::make_unique<Views::ViewWindow>(main.queue, world->clock(), "settings", std::move(body));
      const Views::Probe probe(main.queue, *window);
      EXPECT_TRUE(window->press(probe.find(identifier).identity)) << identifier;
    });
  }
  void pressChange() {
    const auto change = main.run([&] { return section->state().shortcuts.rows.front().change.id; });
    press(
        [this] {
          return ShortcutsPane{section->state().shortcuts,
                               [this](const SettingsIntent& intent) { section->send(intent); }}
              .body();
        },
        change);
  }
  bool listening() {
    return main.run([&] { return keys->isListening(); });
  }

  VelunorCore::testing::MainThread main;
  VelunorCore::testing::TemporaryDirectory home;
  VelunorCore::testing::SettingsShell settings{&main.queue};
  std::shared_ptr<VelunorCore::testing::RecordingKeyValueStore> defaults =
      std::make_shared<VelunorCore::testing::RecordingKeyValueStore>(settings.log, home.path() / "defaults");
  std::shared_ptr<VelunorCore::testing::RecordingPreferenceChanges> changes =
      std::make_shared<VelunorCore::testing::RecordingPreferenceChanges>(settings.log);
  std::shared_ptr<TestClock> clock = TestClock::new_();
  std::unique_ptr<VelunorPlatform::Simulated::World> world;
  VelunorPlatform::Simulated::Element* field = nullptr;
  std::shared_ptr<VelunorAgent::Simulated::OwnWindowsKeyMonitor> monitor;
  std::shared_ptr<SheetKeys> keys;
  std::shared_ptr<Core> core;
  std::shared_ptr<DevicePreferences> prefs;
  std::shared_ptr<SettingsSection> section;
  std::unique_ptr<Views::ViewWindow> window;
  Testing::MainChanges mainChanges{main};
};

TEST_F(SettingsRoad, AKeyRecordedThroughTheSheetReplacesTheChangedKey) {
  ASSERT_TRUE(waitUntil([&] { return rows(section->state()) == std::vector<HoldKey>{HoldKey::fn}; }));
  EXPECT_EQ(main.run([&] { return section->sheet(); }), nullptr);

  pressChange();
  ASSERT_TRUE(settings.log->waitFor("sheet.listen"));
  EXPECT_TRUE(listening());
  ASSERT_TRUE(waitForSheet());

  // Right Option held for a second on the simulated keyboard: the core
  // stamps each key as it takes it.
  main.run([&] { world->user().modifierChanged(61, Flag::option | Flag::rightOption); });
  ASSERT_TRUE(settings.log->waitFor("keyboard.conflict 4"));
  clock->advance(1.0);
  main.run([&] { world->user().modifierChanged(61, 0); });
  ASSERT_TRUE(waitUntil([&] {
    const auto& sheet = section->sheet()->state();
    return sheet.chip && !sheet.chip->refused && !sheet.caps.empty();
  }));

  // The sheet shows the verdict, and its primary button takes the key.
  const auto sheet = main.run([&] { return section->sheet(); });
  press([sheet] { return KeyRecordingOverlay{sheet, false, nullptr}.body(); }, "keyRecording.use");
  ASSERT_TRUE(waitUntil([&] {
    return section->sheet() == nullptr && rows(section->state()) == std::vector<HoldKey>{HoldKey::rightOption};
  }));
  ASSERT_TRUE(settings.log->waitFor("sheet.finished"));
  EXPECT_FALSE(listening());
  // The window hears keys again.
  main.run([&] { world->user().type(u"ok"); });
  EXPECT_EQ(main.run([&] { return field->text(); }), u"ok");
}

TEST_F(SettingsRoad, EscapeWhileListeningReachesTheCoreAndNeverTheWindow) {
  ASSERT_TRUE(waitUntil([&] { return !section->state().shortcuts.rows.empty(); }));
  pressChange();
  ASSERT_TRUE(settings.log->waitFor("sheet.listen"));
  ASSERT_TRUE(waitForSheet());
  main.run([&] { world->user().press(53); });
  ASSERT_TRUE(waitUntil([&] { return section->sheet() == nullptr && !section->state().shortcuts.recording; }));
  ASSERT_TRUE(settings.log->waitFor("sheet.finished"));
  EXPECT_FALSE(listening());
  EXPECT_EQ(main.run([&] { return field->text(); }), u"");
  EXPECT_EQ(main.run([&] { return rows(section->state()); }), std::vector<HoldKey>{HoldKey::fn});
}

}  // namespace
}  // namespace VelunorPresentation::settings_road_test
