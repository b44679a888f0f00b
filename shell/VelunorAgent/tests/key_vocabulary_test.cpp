#include <string>
#include <vector>

#include "VelunorAgent/Keys/hold_intent.hpp"
#include "VelunorAgent/Keys/key_chord.hpp"
#include "VelunorAgent/Keys/replace_selection_shortcut.hpp"
#include "VelunorAgent/Keys/virtual_key.hpp"
#include "key_streams.hpp"

namespace VelunorAgent::testing {
namespace {

using K = HoldToTalkKey;
using M = KeyModifiers;

TEST(KeyVocabulary, EveryStoredNameParsesAndPrintsBack) {
  const std::vector<std::string> names{"fn",           "rightCommand", "optionSpace", "rightOption",
                                       "rightControl", "controlSpace", "shiftSpace",  "leftCommand",
                                       "leftOption",   "leftControl",  "leftShift",   "rightShift"};
  std::vector<std::string> expected = names;
  for (int number = 1; number <= 20; ++number) expected.push_back("f" + std::to_string(number));
  ASSERT_EQ(K::allCases().size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(expected[index]);
    const auto key = K::fromRawValue(expected[index]);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, K::allCases()[index]);
    EXPECT_EQ(key->rawValue(), expected[index]);
  }
  EXPECT_EQ(K::presets(), (std::array<K, 3>{K::fn, K::rightCommand, K::optionSpace}));
}

TEST(KeyVocabulary, OtherNamesGiveNoKey) {
  for (const std::string name : {"FN", "RightCommand", "optionspace", "F5", "f21", "f0", "", " fn", "fn "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(K::fromRawValue(name), std::nullopt);
  }
}

TEST(KeyVocabulary, TheKeysOfTheTable) {
  struct Row {
    K key;
    std::uint16_t code;
    std::optional<M> modifier;
    std::optional<M> spaceModifier;
    int presses;
    M lead;
  };
  const std::vector<Row> rows{
      {K::fn, 63, M::function, {}, 0, M::option},
      {K::rightCommand, 54, M::command, {}, 0, M::option},
      {K::optionSpace, 49, {}, M::option, 1, M::shift},
      {K::rightOption, 61, M::option, {}, 0, M::shift},
      {K::rightControl, 62, M::control, {}, 0, M::option},
      {K::controlSpace, 49, {}, M::control, 1, M::shift},
      {K::shiftSpace, 49, {}, M::shift, 1, M::option},
      {K::leftCommand, 55, M::command, {}, 0, M::option},
      {K::leftOption, 58, M::option, {}, 0, M::shift},
      {K::leftControl, 59, M::control, {}, 0, M::option},
      {K::leftShift, 56, M::shift, {}, 0, M::option},
      {K::rightShift, 60, M::shift, {}, 0, M::option},
      {K::f9, 101, {}, {}, 1, M::option},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key.rawValue());
    EXPECT_EQ(row.key.keyCode(), row.code);
    EXPECT_EQ(row.key.modifier(), row.modifier);
    EXPECT_EQ(row.key.spaceModifier(), row.spaceModifier);
    EXPECT_EQ(row.key.keyPresses(), row.presses);
    EXPECT_EQ(row.key.isFunctionKey(), row.key == K::f9);
    EXPECT_EQ(ReplaceSelectionShortcut{row.key}.lead(), row.lead);
  }
  EXPECT_EQ(ReplaceSelectionShortcut{K::rightShift}.leadCodes(), (std::vector<std::uint16_t>{58, 61}));
  EXPECT_EQ(ReplaceSelectionShortcut{K::leftOption}.leadCodes(), (std::vector<std::uint16_t>{56, 60}));
}

TEST(KeyVocabulary, FunctionKeysHaveTheirCodesAndUpperCaseNames) {
  const std::vector<std::uint16_t> codes{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                         103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
  for (std::size_t index = 0; index < codes.size(); ++index) {
    const auto key = K::allCases()[12 + index];
    SCOPED_TRACE(key.rawValue());
    EXPECT_EQ(key.rawValue(), "f" + std::to_string(index + 1));
    EXPECT_EQ(key.keyCode(), codes[index]);
    EXPECT_TRUE(key.isFunctionKey());
    EXPECT_EQ(key.keyPresses(), 1);
    EXPECT_EQ(key.functionKeyName(), "F" + std::to_string(index + 1));
  }
  EXPECT_EQ(K(K::f12).functionKeyName(), "F12");
  EXPECT_EQ(K(K::optionSpace).functionKeyName(), std::nullopt);
  EXPECT_EQ(K(K::rightShift).functionKeyName(), std::nullopt);
}

TEST(KeyVocabulary, TheLastKeyCannotBeRemoved) {
  const std::vector<K> one{K::fn};
  const std::vector<K> two{K::fn, K::f5};
  EXPECT_FALSE(K(K::fn).canBeRemoved(one));
  EXPECT_TRUE(K(K::fn).canBeRemoved(two));
  EXPECT_TRUE(K(K::f5).canBeRemoved(two));
  EXPECT_FALSE(K(K::rightCommand).canBeRemoved(two));
  EXPECT_FALSE(K(K::fn).canBeRemoved({}));
}

TEST(KeyVocabulary, TheSimulatedKeyboardsFlagsGiveTheModifiersAndTheirKeys) {
  struct Row {
    ModifierFlags flags;
    M modifiers;
    std::optional<PhysicalModifiers::RawValue> physical;
  };
  const std::vector<Row> rows{
      {Flag::capsLock, M{}, std::nullopt},
      {Flag::command | Flag::option | Flag::leftCommand, M{M::command, M::option}, 0x8},
      {Flag::function, M::function, std::nullopt},
      {Flag::shift | Flag::leftShift | Flag::rightShift | Flag::capsLock, M::shift, 0x6},
      {Flag::control | Flag::rightControl, M::control, 0x2000},
      // The numeric pad (0x200000) and help (0x400000) flags are no modifiers.
      {0x200000 | 0x400000 | 0x100, M{}, std::nullopt},
      {Flag::command | Flag::option | Flag::control | Flag::shift | Flag::function | 0xffff, M(31), 0x207f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flags);
    EXPECT_EQ(VelunorAgent::Simulated::modifiersOf(row.flags), row.modifiers);
    const auto physical = VelunorAgent::Simulated::physicalModifiersOf(row.flags);
    EXPECT_EQ(physical.has_value(), row.physical.has_value());
    if (physical && row.physical) {
      EXPECT_EQ(physical->rawValue(), *row.physical);
    }
  }
}

TEST(KeyVocabulary, TheDeviceBitsAnswerForTheirKeyCodesOnly) {
  const PhysicalModifiers every(0xffffffff);
  for (const std::uint16_t code : {59, 56, 60, 55, 54, 58, 61, 62}) EXPECT_TRUE(every.contains(code)) << code;
  for (const std::uint16_t code : {57, 63, 49, 0, 53}) EXPECT_FALSE(every.contains(code)) << code;
  EXPECT_FALSE(PhysicalModifiers(0x80).contains(std::uint16_t{62}));
  EXPECT_TRUE(PhysicalModifiers(0x2000).contains(std::uint16_t{VirtualKey::rightControl}));
  EXPECT_TRUE(PhysicalModifiers(0x20).contains(std::uint16_t{VirtualKey::option}));
  EXPECT_FALSE(PhysicalModifiers(0x20).contains(std::uint16_t{VirtualKey::rightOption}));
}

TEST(KeyVocabulary, ModifierSetsCombine) {
  M held{M::command, M::shift};
  EXPECT_TRUE(held.contains(M::command));
  EXPECT_FALSE(held.contains(M{M::command, M::option}));
  EXPECT_TRUE(M(M::shift).isSubset(held));
  EXPECT_TRUE(held.isDisjoint(M{M::option, M::function}));
  EXPECT_EQ((held ^ M{M::shift, M::option}), (M{M::command, M::option}));
  EXPECT_EQ(held.subtracting(M::command), M::shift);
  EXPECT_TRUE(held.insert(M::option));
  EXPECT_FALSE(held.insert(M::option));
  EXPECT_EQ(held.remove(M{M::option, M::control}), M::option);
  EXPECT_EQ(held.update(M{M::shift, M::function}), M::shift);
  EXPECT_EQ(held.rawValue(), 1 + 8 + 16);
  EXPECT_EQ(std::hash<M>{}(held), std::hash<M>{}(M(25)));
  EXPECT_EQ(std::hash<K>{}(K::fn), std::hash<std::string_view>{}("fn"));
}

TEST(KeyVocabulary, TheSimulatedKeyboardsKeysBecomeSnapshots) {
  EXPECT_EQ(
      VelunorAgent::Simulated::snapshotOf(SessionKey{SessionKey::Change::modifier, 58, true, leftOptionHeld, 0}),
      (KeyEventSnapshot{KeyEventSnapshot::Kind::modifierChanged, 58, M::option, PhysicalModifiers::leftOption, false}));
  EXPECT_EQ(VelunorAgent::Simulated::snapshotOf(SessionKey{SessionKey::Change::up, 49, true, Flag::option, 0}),
            (KeyEventSnapshot{KeyEventSnapshot::Kind::keyUp, 49, M::option, std::nullopt, true}));
  EXPECT_EQ(VelunorAgent::Simulated::snapshotOf(SessionKey{SessionKey::Change::down, 0, false, 0, 0}),
            (KeyEventSnapshot{KeyEventSnapshot::Kind::keyDown, 0, M{}, std::nullopt, false}));
}

TEST(KeyVocabulary, IntentsAndChords) {
  EXPECT_EQ(allHoldIntents, (std::array<HoldIntent, 2>{HoldIntent::dictate, HoldIntent::replaceSelection}));
  EXPECT_EQ(operation(HoldIntent::dictate), VelunorCore::RequestedOperation::insert);
  EXPECT_EQ(operation(HoldIntent::replaceSelection), VelunorCore::RequestedOperation::replaceSelection);
  EXPECT_EQ((KeyChord{M::command, 40}), (KeyChord{M::command, 40}));
  EXPECT_NE((KeyChord{M::command, 40}), (KeyChord{M::command, std::nullopt}));
}

}  // namespace
}  // namespace VelunorAgent::testing
