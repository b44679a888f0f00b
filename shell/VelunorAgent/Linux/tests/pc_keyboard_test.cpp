#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "VelunorAgent/Keys/virtual_key.hpp"
#include "VelunorAgent/Linux/common/Keys/pc_keyboard.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using K = HoldToTalkKey;

TEST(PcKeyboard, NamesTheModifiersByKeysymAndTheTypingKeysByPlace) {
  struct Case {
    std::uint32_t keysym;
    PcKey key;
  };
  const Case named[] = {
      {XK_Super_L, {VirtualKey::command, KeyModifiers::command}},
      {XK_Super_R, {VirtualKey::rightCommand, KeyModifiers::command}},
      {XK_Alt_L, {VirtualKey::option, KeyModifiers::option}},
      {XK_Alt_R, {VirtualKey::rightOption, KeyModifiers::option}},
      {XK_ISO_Level3_Shift, {VirtualKey::rightOption, KeyModifiers::option}},  // AltGr
      {XK_Control_R, {VirtualKey::rightControl, KeyModifiers::control}},
      {XK_Shift_R, {VirtualKey::rightShift, KeyModifiers::shift}},
      {PcKeyboard::fnKeysym, {VirtualKey::function, KeyModifiers::function}},
      {XK_space, {VirtualKey::space, std::nullopt}},
      {XK_Escape, {VirtualKey::escape, std::nullopt}},
      {XK_F1, {K(K::f1).keyCode(), std::nullopt}},
      {XK_F13, {K(K::f13).keyCode(), std::nullopt}},
      {XK_F20, {K(K::f20).keyCode(), std::nullopt}},
  };
  for (const auto& item : named) EXPECT_EQ(PcKeyboard::named(item.keysym), item.key) << std::hex << item.keysym;
  EXPECT_EQ(PcKeyboard::named(XK_F21), std::nullopt);
  EXPECT_EQ(PcKeyboard::named(XK_a), std::nullopt);

  // A French layout's "q" sits where the other keyboard has "a".
  EXPECT_EQ(PcKeyboard::resolve(38, XK_q), (PcKey{0, std::nullopt}));
  EXPECT_EQ(PcKeyboard::resolve(55, XK_v), (PcKey{9, std::nullopt}));
  // The layout, not the place, decides a modifier: caps lock made control.
  EXPECT_EQ(PcKeyboard::resolve(66, XK_Control_L), (PcKey{VirtualKey::control, KeyModifiers::control}));
  EXPECT_EQ(PcKeyboard::resolve(200, XK_VoidSymbol).keyCode, PcKeyboard::unnamed);

  for (const auto key : K::allCases()) {
    const auto found = PcKeyboard::named(PcKeyboard::keysymOf(key));
    ASSERT_TRUE(found) << key.rawValue();
    EXPECT_EQ(found->keyCode, key.keyCode()) << key.rawValue();
    EXPECT_EQ(found->modifier, key.modifier()) << key.rawValue();
  }
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
