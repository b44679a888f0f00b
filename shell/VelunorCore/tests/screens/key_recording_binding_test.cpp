// The key-recording sheet as the shell holds it: its sink stops taking keys
// the moment the shell closes or cancels the sheet, and the free functions
// that name the hold keys.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/values_objects.hpp"
#include "run_awaitable.hpp"
#include "screens/settings_fixture.hpp"

namespace VelunorCore::testing::screens::key_recording_binding {
namespace {

const KeyEvent kF5Down{RecordedKey{RecordedKey::hold{HoldKey::f5}}, KeyPhase::down};

TEST_F(SettingsCore, AClosedOrCancelledSheetsSinkStopsAtOnceAndDropsKeys) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto prefs = preferences();
  const auto screen = opened(*core, *prefs, SettingsPane::shortcuts);
  ASSERT_TRUE(screen);
  const auto seen = observed(screen);
  const std::vector<std::pair<const char*, std::function<void(const KeyRecordingScreen&)>>> endings{
      {"dismiss", [](const KeyRecordingScreen& sheet) { sheet.dismiss(); }},
      {"cancel", [](const KeyRecordingScreen& sheet) { sheet.send(KeyRecordingIntent::cancel); }},
  };
  std::size_t opened = 0;
  for (const auto& [name, end] : endings) {
    SCOPED_TRACE(name);
    ++opened;
    screen->send(SettingsIntent{SettingsIntent::add{}});
    ASSERT_TRUE(settings.log->waitFor("keys.listening", opened));
    // The sheet starts listening before the screen keeps it: it is there
    // once the screen shows the recording.
    ASSERT_TRUE(seen->waitUntil([&] { return screen->state().shortcuts.recording; }));
    const auto sheet = screen->recordingSheet();
    ASSERT_TRUE(sheet);
    const auto sink = settings.keys->sinks.latest();
    const auto sheetSeen = observed(*sheet);
    bool active = false;
    onMain([&] { active = sink->isActive(); });
    EXPECT_TRUE(active);

    // The sheet has not published its end yet; its sink already refuses.
    onMain([&] {
      end(**sheet);
      active = sink->isActive();
      sink->key(kF5Down);
    });
    EXPECT_FALSE(active);
    ASSERT_TRUE(settings.log->waitFor("keys.finished none", opened));
    ASSERT_TRUE(sheetSeen->waitUntil([&] { return (*sheet)->state().finished; }));
    EXPECT_TRUE(settings.log->of("keyboard.conflict 17").empty()) << "the key never reached the sheet";
    EXPECT_TRUE((*sheet)->state().caps.empty());
    ASSERT_TRUE(seen->waitUntil([&] { return !screen->state().shortcuts.recording; }));
  }
  run(core->shutdownCompleted());
}

TEST(HoldKeyNames, RawNamesGoBothWaysAndMatchExactly) {
  EXPECT_EQ(holdKeyRaw(HoldKey::f20), "f20");
  EXPECT_EQ(holdKeyRaw(HoldKey::rightCommand), "rightCommand");
  for (const auto key : BoundaryEnumCases<HoldKey>::all) {
    SCOPED_TRACE(static_cast<int>(key));
    EXPECT_EQ(holdKeyFromRaw(holdKeyRaw(key)), key);
  }
  // Raw names are matched exactly: no case folding, no trimming.
  const std::vector<std::pair<std::string, std::optional<HoldKey>>> names{
      {"", std::nullopt},    {"F5", std::nullopt},  {"Fn", std::nullopt},
      {" f5", std::nullopt}, {"f21", std::nullopt}, {"f5", HoldKey::f5},
  };
  for (const auto& [raw, key] : names) {
    SCOPED_TRACE("\"" + raw + "\"");
    EXPECT_EQ(holdKeyFromRaw(raw), key);
  }
}

}  // namespace
}  // namespace VelunorCore::testing::screens::key_recording_binding
