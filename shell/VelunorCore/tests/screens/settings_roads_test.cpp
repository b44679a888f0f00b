// Whole roads of the settings window driven from the shell: a key recorded
// through the sheet from the main thread into the shell's user defaults, a
// switch stored there, the updater's news from its own thread, and every
// shell object let go of once the core dropped the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run_awaitable.hpp"
#include "screens/settings_fixture.hpp"

namespace VelunorCore::testing::screens::settings_roads {
namespace {

const std::optional<std::vector<std::string>> texts(RecordingKeyValueStore& store, const std::string& key) {
  return VelunorShellPorts::UserDefaultsStore(store.defaults).getTexts(key);
}

bool offers(const KeyRecordingState& state, KeyRecordingIntent intent) {
  return std::any_of(state.controls.begin(), state.controls.end(),
                     [&](const RecordingControl& control) { return control.intent == intent; });
}

std::vector<HoldKey> rows(const SettingsState& state) {
  std::vector<HoldKey> keys;
  for (const auto& row : state.shortcuts.rows) keys.push_back(row.key);
  return keys;
}

TEST_F(SettingsCore, AKeyRecordedThroughTheSheetFromTheMainThreadIsStoredAndShown) {
  const auto core = full();
  ASSERT_TRUE(core);
  const auto prefs = preferences();
  const auto main = mainId();
  const auto screen = opened(*core, *prefs, SettingsPane::shortcuts);
  ASSERT_TRUE(screen);
  const auto seen = observed(screen);
  EXPECT_TRUE(rows(screen->state()).empty());
  // The local settings are the core's own: no shell table holds them.
  const auto locals = held<LocalSettings>();

  screen->send(SettingsIntent{SettingsIntent::add{}});
  ASSERT_TRUE(settings.log->waitFor("keys.listening"));
  // The sheet listens before the screen keeps it: wait for the recording.
  ASSERT_TRUE(seen->waitUntil([&] { return screen->state().shortcuts.recording; }));
  const auto sink = settings.keys->sinks.latest();
  const auto sheet = screen->recordingSheet();
  ASSERT_TRUE(sink && sheet);
  const auto sheetSeen = observed(*sheet);
  // F5 held for a second: the sheet reads the clock as it takes each key.
  onMain([&] { sink->key(KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::f5}}, KeyPhase::down}); });
  ASSERT_TRUE(settings.log->waitFor("keyboard.conflict 17"));
  clock->advance(1.0);
  onMain([&] { sink->key(KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::f5}}, KeyPhase::up}); });
  ASSERT_TRUE(sheetSeen->waitUntil([&] { return offers((*sheet)->state(), KeyRecordingIntent::use); }));
  (*sheet)->send(KeyRecordingIntent::use);

  ASSERT_TRUE(settings.log->waitFor("keys.finished 17"));
  ASSERT_TRUE(seen->waitUntil([&] { return rows(screen->state()) == std::vector<HoldKey>{HoldKey::f5}; }));
  // The preferences tell their listener once both keys are stored.
  ASSERT_TRUE(settings.log->waitFor("changes.holdKeys"));
  EXPECT_EQ(texts(*defaults, "velunor.v1.holdToTalkKeys"), (std::vector<std::string>{"f5"}));
  EXPECT_EQ(VelunorShellPorts::UserDefaultsStore(defaults->defaults).getText("velunor.v1.holdToTalkKey"), "f5");
  EXPECT_EQ(prefs->holdKeys(), std::vector<HoldKey>{HoldKey::f5});

  // The screen paused the registration for the recording and resumed it;
  // the sink was taken on the main thread, the ports were called on the
  // core's.
  EXPECT_EQ(settings.log->of("registration.pause 1").size(), 1U);
  EXPECT_TRUE(settings.log->waitFor("registration.pause 0"));
  EXPECT_EQ(settings.log->of("keys.listening").front().thread, main);
  for (const auto* call : {"keys.listen", "keyboard.conflict 17", "keys.finished 17"}) {
    SCOPED_TRACE(call);
    const auto thread = settings.log->of(call).front().thread;
    EXPECT_NE(thread, main);
    EXPECT_NE(thread, std::this_thread::get_id());
  }
  EXPECT_EQ(held<LocalSettings>(), locals) << "no local read reached a shell slot";
  EXPECT_FALSE(settings.log->of("store.getTexts velunor.v1.holdToTalkKeys").empty()) << "the core read its own";
  run(core->shutdownCompleted());
}

TEST_F(SettingsCore, ASwitchAndTheUpdatersNewsReachTheStoreAndTheWindow) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto prefs = preferences();
  const auto screen = opened(*core, *prefs, SettingsPane::general);
  ASSERT_TRUE(screen);
  const auto seen = observed(screen);
  // Dictation sounds are off until switched on.
  EXPECT_FALSE(screen->state().general.sounds.on);
  screen->send(SettingsIntent{SettingsIntent::sounds{true}});
  ASSERT_TRUE(settings.log->waitFor("store.setBool velunor.v1.dictationSounds"));
  EXPECT_EQ(VelunorShellPorts::UserDefaultsStore(defaults->defaults).getBool("velunor.v1.dictationSounds"), true);
  ASSERT_TRUE(seen->waitUntil([&] { return screen->state().general.sounds.on; }));
  EXPECT_TRUE(prefs->flag(PreferenceFlag::sounds));

  // The updater tells a new state from its own thread.
  ASSERT_TRUE(settings.log->waitFor("updater.observe"));
  const UpdaterState checking{UpdaterState::checking{}};
  settings.updater->report(checking);
  ASSERT_TRUE(seen->waitUntil([&] { return screen->state().update.state == std::optional(checking); }));
  run(core->shutdownCompleted());
}

TEST_F(SettingsCore, OnceTheCoreDropsTheWindowEveryShellTableIsEmptyAgain) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto before = settingsPortsHeld();
  {
    // Ports only the core holds, each of which tells when it goes.
    const auto& log = settings.log;
    const auto prefs =
        DevicePreferences::new_(PreferenceKeys::mac, screens.lent<RecordingKeyValueStore>(log, home.path() / "dropped"),
                                screens.lent<RecordingPreferenceChanges>(log), std::nullopt);
    const auto screen = core->settingsScreen(lentPorts(prefs->localSettings()), std::nullopt, SettingsPane::shortcuts);
    ASSERT_TRUE(screen);
    (*screen)->send(SettingsIntent{SettingsIntent::add{}});
    ASSERT_TRUE(settings.log->waitFor("keys.listening"));
    // Ten shell ports, the store and the change listener.
    EXPECT_EQ(settingsPortsHeld(), before + 12);
    // The window's sheet closes with it, and the shell stops listening.
    const auto seen = observed(*screen);
    ASSERT_TRUE(seen->waitUntil([&] { return (*screen)->state().shortcuts.recording; }));
    const auto sheet = (*screen)->recordingSheet();
    ASSERT_TRUE(sheet);
    (*sheet)->dismiss();
    ASSERT_TRUE(settings.log->waitFor("keys.finished none"));
  }
  // The shell let go of the window and of its preferences: the core's
  // references end with them, though the updater still keeps what the
  // window gave it to tell changes to.
  EXPECT_TRUE(screens.releases->waitUntil([&] { return settingsPortsHeld() == before; }));

  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::screens::settings_roads
