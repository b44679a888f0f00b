#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Shortcuts/keyboard_settings_shortcuts.hpp"
#include "VelunorAgent/Shortcuts/shortcut_conflict_table.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "key_streams.hpp"

namespace VelunorAgent::testing::shortcut_conflicts_test {

using K = HoldToTalkKey;
using C = ShortcutConflict;
using VelunorPlatform::PreferenceValue;

constexpr std::uint16_t space = 49;
constexpr std::uint16_t f1Key = 122;
constexpr std::uint16_t f11Key = 103;

class SystemSettings : public ::testing::Test {
 protected:
  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Simulated::World world_{queue_};
  KeyboardSettingsShortcuts shortcuts_{world_.keyboard()};
};

TEST_F(SystemSettings, TheGlobeKeyIsReadOnlyWhenStoredAsANumber) {
  struct Row {
    std::optional<PreferenceValue> stored;
    std::optional<std::int64_t> read;
    std::optional<C> fnConflict;
  };
  const std::vector<Row> rows{
      {std::nullopt, std::nullopt, C::globeUnknown},
      {PreferenceValue{std::int64_t{0}}, 0, std::nullopt},
      {PreferenceValue{std::int64_t{1}}, 1, C::globeChangesInputSource},
      {PreferenceValue{std::int64_t{2}}, 2, C::globeShowsEmoji},
      {PreferenceValue{std::int64_t{3}}, 3, C::globeStartsDictation},
      {PreferenceValue{std::int64_t{7}}, 7, C::globeUnknown},
      {PreferenceValue{std::int64_t{-1}}, -1, C::globeUnknown},
      {PreferenceValue{2.0}, 2, C::globeShowsEmoji},
      {PreferenceValue{std::string("2")}, std::nullopt, C::globeUnknown},
      {PreferenceValue{true}, std::nullopt, C::globeUnknown},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.read ? std::to_string(*row.read) : std::string("none"));
    world_.setGlobeKeyUsage(row.stored);
    const auto readings = shortcuts_.readings();
    EXPECT_EQ(readings.fnUsage, row.read);
    EXPECT_EQ(ShortcutConflictTable::conflict(K::fn, readings), row.fnConflict);
    // The replace-selection shortcut on fn follows the same rule.
    EXPECT_EQ(ShortcutConflictTable::conflict(ReplaceSelectionShortcut{K::fn}, readings), row.fnConflict);
  }
}

TEST_F(SystemSettings, UnreadableHotKeysAreSkippedAndTheOthersKeepTheirOrder) {
  using VelunorPlatform::PreferenceValue;
  const auto entry = [](PreferenceValue code, PreferenceValue modifiers, PreferenceValue enabled) {
    return PreferenceValue::dictionary({{"kHISymbolicHotKeyCode", std::move(code)},
                                        {"kHISymbolicHotKeyModifiers", std::move(modifiers)},
                                        {"kHISymbolicHotKeyEnabled", std::move(enabled)}});
  };
  const auto i = [](std::int64_t value) { return PreferenceValue::integer(value); };
  const auto yes = PreferenceValue::boolean(true);
  world_.setSymbolicHotKeys(PreferenceValue::array({
      entry(i(70000), i(0x1000), yes),
      entry(i(space), i(-1), yes),
      entry(i(space), i(0x1000), PreferenceValue::boolean(false)),
      entry(i(-1), i(0), yes),
      entry(i(space), i(0x1'0000'0000), yes),
      entry(PreferenceValue::text("49"), i(0x1000), yes),
      entry(i(space), i(0x1000), PreferenceValue::text("yes")),
      PreferenceValue::dictionary({{"kHISymbolicHotKeyCode", i(space)}, {"kHISymbolicHotKeyEnabled", yes}}),
      PreferenceValue::array({i(space), i(0x1000), yes}),
      i(space),
      entry(i(65535), i(0xFFFF'FFFF), i(1)),
      entry(PreferenceValue::real(49.0), i(0x1400), yes),
  }));
  const auto readings = shortcuts_.readings();
  EXPECT_EQ(readings.symbolic,
            (std::vector<SymbolicHotKey>{{space, 0x1000, false}, {65535, 0xFFFF'FFFF, true}, {space, 0x1400, true}}));
  EXPECT_EQ(ShortcutConflictTable::conflict(K::controlSpace, readings), C::systemShortcut);
  // A table the system cannot answer, or one that is no array, holds no
  // hot key at all.
  world_.setSymbolicHotKeys(std::unexpected(-1));
  EXPECT_TRUE(shortcuts_.readings().symbolic.empty());
  world_.setSymbolicHotKeys(PreferenceValue::dictionary({}));
  EXPECT_TRUE(shortcuts_.readings().symbolic.empty());
}

struct ConflictRow {
  const char* name;
  K key;
  std::vector<SymbolicHotKey> hotKeys;
  std::optional<C> conflict;
};

TEST(ShortcutConflictTableTest, HoldKeysConflictWithEnabledHotKeysOfTheSameModifiers) {
  const std::vector<ConflictRow> rows{
      {"disabled control+space", K::controlSpace, {{space, 0x1000, false}}, std::nullopt},
      {"enabled control+space", K::controlSpace, {{space, 0x1000, true}}, C::systemShortcut},
      {"disabled then enabled", K::controlSpace, {{space, 0x1000, false}, {space, 0x1000, true}}, C::systemShortcut},
      {"control+space with caps lock", K::controlSpace, {{space, 0x1400, true}}, C::systemShortcut},
      {"control+shift+space", K::controlSpace, {{space, 0x1200, true}}, std::nullopt},
      {"option+space", K::optionSpace, {{space, 0x800, true}}, C::systemShortcut},
      {"option+space on control+space", K::optionSpace, {{space, 0x1000, true}}, std::nullopt},
      {"shift+space", K::shiftSpace, {{space, 0x200, true}}, C::systemShortcut},
      {"F11 with only foreign bits", K::f11, {{f11Key, 0x2000 | 0x400 | 0x80, true}}, C::systemShortcut},
      {"command+F11", K::f11, {{f11Key, 0x100, true}}, std::nullopt},
      {"F1 on F11", K::f1, {{f11Key, 0, true}}, std::nullopt},
      {"plain F1", K::f1, {{f1Key, 0, true}}, C::systemShortcut},
      {"right command on everything",
       K::rightCommand,
       {{54, 0, true}, {54, 0x100, true}, {space, 0x100, true}},
       std::nullopt},
      {"left option on option+space", K::leftOption, {{space, 0x800, true}, {58, 0x800, true}}, std::nullopt},
  };
  SystemShortcutReadings readings;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    readings.symbolic = row.hotKeys;
    EXPECT_EQ(ShortcutConflictTable::conflict(row.key, readings), row.conflict);
  }
}

TEST(ShortcutConflictTableTest, ReplaceSelectionShortcutsAddTheirLeadToTheMask) {
  const std::vector<ConflictRow> rows{
      {"shift+option+space", K::optionSpace, {{space, 0xA00, true}}, C::systemShortcut},
      {"option+space alone", K::optionSpace, {{space, 0x800, true}}, std::nullopt},
      {"shift+control+space", K::controlSpace, {{space, 0x1200, true}}, C::systemShortcut},
      {"control+space alone", K::controlSpace, {{space, 0x1000, true}}, std::nullopt},
      {"option+shift+space", K::shiftSpace, {{space, 0xA00, true}}, C::systemShortcut},
      {"disabled option+shift+space", K::shiftSpace, {{space, 0xA00, false}}, std::nullopt},
      {"option+F1", K::f1, {{f1Key, 0x800, true}}, C::systemShortcut},
      {"option+F1 with caps lock", K::f1, {{f1Key, 0xC00, true}}, C::systemShortcut},
      {"plain F1", K::f1, {{f1Key, 0, true}}, std::nullopt},
      {"right shift", K::rightShift, {{60, 0x800, true}, {space, 0x800, true}}, std::nullopt},
  };
  SystemShortcutReadings readings{0, {}, {}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    readings.symbolic = row.hotKeys;
    EXPECT_EQ(ShortcutConflictTable::conflict(ReplaceSelectionShortcut{row.key}, readings), row.conflict);
  }
}

TEST(ShortcutConflictTableTest, AKeyTheLayoutTypesWithIsRefusedWhateverElseItsReadingsSay) {
  // Right Alt as AltGr: the key itself, alone and with the replace lead,
  // and no other key for it.
  SystemShortcutReadings readings{0, {{space, 0x800, true}}, {K::rightOption}};
  EXPECT_EQ(ShortcutConflictTable::conflict(K::rightOption, readings), C::typesCharacters);
  EXPECT_EQ(ShortcutConflictTable::conflict(ReplaceSelectionShortcut{K::rightOption}, readings), C::typesCharacters);
  EXPECT_EQ(ShortcutConflictTable::conflict(K::leftOption, readings), std::nullopt);
  EXPECT_EQ(ShortcutConflictTable::conflict(K::optionSpace, readings), C::systemShortcut);
  // A layout whose right Alt is Alt again gives the key back.
  readings.typingKeys.clear();
  EXPECT_EQ(ShortcutConflictTable::conflict(K::rightOption, readings), std::nullopt);
}

// Where the desktop passes no modifier pressed alone on, every such key and
// its replace-selection shortcut is refused for that; fn keeps its own rule
// and the keys with a key press stay free.
TEST(ShortcutConflictTableTest, ADesktopThatPassesOnNoLoneModifierRefusesEveryKeyMadeOfModifiersAlone) {
  SystemShortcutReadings readings;
  readings.fnUsage = 0;
  readings.loneModifiersUnheard = true;
  for (const auto key : HoldToTalkKey::allCases()) {
    SCOPED_TRACE(std::string(key.rawValue()));
    const bool alone = key.keyPresses() == 0 && key != K::fn;
    const auto expected = alone ? std::optional(C::onlyWithAnotherKey) : std::nullopt;
    EXPECT_EQ(ShortcutConflictTable::conflict(key, readings), expected);
    EXPECT_EQ(ShortcutConflictTable::conflict(ReplaceSelectionShortcut{key}, readings), expected);
  }
  readings.loneModifiersUnheard = false;
  EXPECT_EQ(ShortcutConflictTable::conflict(K::rightControl, readings), std::nullopt);
}

}  // namespace VelunorAgent::testing::shortcut_conflicts_test
