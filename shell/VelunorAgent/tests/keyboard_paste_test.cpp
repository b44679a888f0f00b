#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "VelunorAgent/Execution/Paste/keyboard_paste.hpp"
#include "VelunorAgent/Simulated/Execution/session_keyboard_paste.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::testing {
namespace {

using VelunorPlatform::Simulated::KeyboardLayoutSetup;
namespace Flag = VelunorPlatform::ModifierFlag;

class KeyboardPasteTest : public WritingDesktop {
 protected:
  // The key and paste lines of the world's log, without their times.
  std::vector<std::string> keyLines() const {
    std::vector<std::string> lines;
    for (const auto& line : world_.log()) {
      const auto event = line.substr(line.find("ms ") + 3);
      if (event.starts_with("key ") || event.starts_with("paste ")) lines.push_back(event);
    }
    return lines;
  }

  VelunorAgent::Simulated::SessionKeyboardPaste keyboard_{world_.keyboard()};
};

TEST_F(KeyboardPasteTest, TheKeystrokeNeedsFreeModifiersAndOneKeyTypingV) {
  auto twoKeys = KeyboardLayoutSetup::standard();
  twoKeys.keys[50] = u"V";
  auto noV = KeyboardLayoutSetup::standard();
  noV.keys.erase(9);
  const struct {
    const char* what;
    KeyboardLayoutSetup layout;
    VelunorPlatform::ModifierFlags held;
    KeyboardPasteAvailability availability;
  } rows[] = {
      {"the standard layout", KeyboardLayoutSetup::standard(), 0, KeyboardPasteAvailability::available},
      {"Caps Lock on", KeyboardLayoutSetup::standard(), Flag::capsLock, KeyboardPasteAvailability::available},
      {"Shift held", KeyboardLayoutSetup::standard(), Flag::shift, KeyboardPasteAvailability::modifiersHeld},
      {"Option held", KeyboardLayoutSetup::standard(), Flag::option, KeyboardPasteAvailability::modifiersHeld},
      {"Fn held", KeyboardLayoutSetup::standard(), Flag::function, KeyboardPasteAvailability::modifiersHeld},
      {"two keys type v", twoKeys, 0, KeyboardPasteAvailability::layoutUnavailable},
      {"no key types v", noV, 0, KeyboardPasteAvailability::layoutUnavailable},
      // Held modifiers are told first: letting them go is what the caller
      // waits for.
      {"Shift held and no key types v", noV, Flag::shift, KeyboardPasteAvailability::modifiersHeld},
      {"no layout at all", {}, 0, KeyboardPasteAvailability::layoutUnavailable},
  };
  const auto dictation = begin();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    world_.setKeyboardLayout(row.layout);
    world_.user().modifierChanged(56, row.held);
    EXPECT_EQ(keyboard_.availability(), row.availability);
    const auto sent = keyboard_.send(editor_.pid(), {}, permit(dictation));
    if (row.availability == KeyboardPasteAvailability::available) {
      EXPECT_TRUE(sent.has_value());
    } else {
      EXPECT_EQ(sent, std::unexpected(ElementWriteFailure::notImplemented));
    }
  }
}

TEST_F(KeyboardPasteTest, SendsCommandVDownAndUpToTheTargetOnly) {
  const auto dictation = begin();
  world_.user().copy(u"pasted");
  world_.user().modifierChanged(57, Flag::capsLock);
  const auto before = keyLines().size();
  ASSERT_TRUE(keyboard_.send(editor_.pid(), {}, permit(dictation)).has_value());
  const auto own = std::to_string(world_.own().pid());
  const auto lines = keyLines();
  EXPECT_EQ(std::vector(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
            (std::vector<std::string>{"key down code 9 modifiers 1048576 from " + own,
                                      "paste into Editor field body \"pasted\"",
                                      "key up code 9 modifiers 1048576 from " + own}));
  EXPECT_NE(body_.text().find(u"pasted"), std::u16string::npos);
}

}  // namespace
}  // namespace VelunorAgent::testing
