#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Shortcuts/shortcut_conflict_table.hpp"
#include "VelunorAgent/Simulated/Shortcuts/session_shortcuts.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "key_streams.hpp"

namespace VelunorAgent::testing::shortcut_conflicts_test {

using K = HoldToTalkKey;
using C = ShortcutConflict;

constexpr std::uint16_t space = 49;
constexpr std::uint16_t f1Key = 122;
constexpr std::uint16_t f11Key = 103;

class SystemSettings : public ::testing::Test {
 protected:
  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Simulated::World world_{queue_};
  VelunorAgent::Simulated::SessionShortcuts shortcuts_{world_.keyboard()};
};

TEST_F(SystemSettings, TheFnKeyIsFreeOnlyWhereTheSessionSeesIt) {
  for (const bool sees : {false, true}) {
    SCOPED_TRACE(sees);
    world_.setSeesFnKey(sees);
    const auto readings = shortcuts_.readings();
    EXPECT_EQ(readings.fnUsage, sees ? std::optional<std::int64_t>(0) : std::nullopt);
    const auto conflict = sees ? std::nullopt : std::optional(C::globeUnknown);
    EXPECT_EQ(ShortcutConflictTable::conflict(K::fn, readings), conflict);
    // The replace-selection shortcut on fn follows the same rule.
    EXPECT_EQ(ShortcutConflictTable::conflict(ReplaceSelectionShortcut{K::fn}, readings), conflict);
  }
}

TEST_F(SystemSettings, TheSessionsShortcutsAreEnabledHotKeysInTheirOrder) {
  namespace Flag = VelunorPlatform::ModifierFlag;
  EXPECT_TRUE(shortcuts_.readings().hotKeys.empty());
  // The sides of the modifier keys and caps lock make no other shortcut.
  world_.reserveShortcuts(
      {{space, Flag::control | Flag::leftControl}, {f11Key, Flag::option | Flag::shift | Flag::capsLock}, {f1Key, 0}});
  const auto readings = shortcuts_.readings();
  EXPECT_EQ(readings.hotKeys,
            (std::vector<SystemHotKey>{{space, 0x1000, true}, {f11Key, 0xA00, true}, {f1Key, 0, true}}));
  EXPECT_EQ(ShortcutConflictTable::conflict(K::controlSpace, readings), C::systemShortcut);
  EXPECT_EQ(ShortcutConflictTable::conflict(K::f1, readings), C::systemShortcut);
  EXPECT_EQ(ShortcutConflictTable::conflict(K::optionSpace, readings), std::nullopt);
}

TEST(ShortcutConflictTableTest, WhatTheFnKeyDoesDecidesItsConflict) {
  struct Row {
    std::optional<std::int64_t> use;
    std::optional<C> conflict;
  };
  const std::vector<Row> rows{
      {std::nullopt, C::globeUnknown}, {0, std::nullopt},    {1, C::globeChangesInputSource}, {2, C::globeShowsEmoji},
      {3, C::globeStartsDictation},    {7, C::globeUnknown}, {-1, C::globeUnknown},
  };
  SystemShortcutReadings readings;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.use ? std::to_string(*row.use) : std::string("none"));
    readings.fnUsage = row.use;
    EXPECT_EQ(ShortcutConflictTable::conflict(K::fn, readings), row.conflict);
    EXPECT_EQ(ShortcutConflictTable::conflict(ReplaceSelectionShortcut{K::fn}, readings), row.conflict);
  }
}

struct ConflictRow {
  const char* name;
  K key;
  std::vector<SystemHotKey> hotKeys;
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
    readings.hotKeys = row.hotKeys;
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
    readings.hotKeys = row.hotKeys;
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
