#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "VelunorAgent/Execution/Paste/automatic_paste_menu.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::testing {
namespace {

using Menu = PasteLookupDiagnostic::Menu;
using Availability = KeyboardPasteAvailability;

// A menu whose lookup the test scripts; routes are numbers.
class ScriptedLookups final : public PasteMenu<int> {
 public:
  Lookup find(const ClearedTarget&) override { return lookup; }
  std::optional<bool> enabled(const int&) override { return state; }
  std::optional<int> alternative(const int&, const ClearedTarget&) override { return std::nullopt; }
  std::expected<void, ElementWriteFailure> press(int item, const VerifiedAnchor&, MutationPermit) override {
    pressed.push_back(item);
    return {};
  }
  Lookup lookup{Lookup::none{}};
  std::optional<bool> state = true;
  std::vector<int> pressed;
};

class ScriptedKeyboard final : public KeyboardPaste {
 public:
  KeyboardPasteAvailability availability() override { return answer; }
  std::expected<void, ElementWriteFailure> send(std::int32_t to, const VerifiedAnchor&, MutationPermit) override {
    sentTo.push_back(to);
    return {};
  }
  KeyboardPasteAvailability answer = Availability::available;
  std::vector<std::int32_t> sentTo;
};

class AutomaticPasteTest : public WritingDesktop {
 protected:
  using Route = AutomaticPasteRoute<int>;
  using Lookup = AutomaticPasteMenu<int>::Lookup;

  ScriptedLookups inner_;
  ScriptedKeyboard keyboard_;
  AutomaticPasteMenu<int> menu_{inner_, keyboard_};
};

TEST_F(AutomaticPasteTest, TheKeystrokeStandsInWheneverTheMenuGivesNoRoute) {
  using Inner = PasteMenuLookup<int>;
  enum class Answer { menuItem, disabledMenuItem, keystroke, none };
  const struct {
    const char* what;
    Inner lookup;
    Availability keyboard;
    Answer answer;
    PasteLookupDiagnostic diagnostic;
  } rows[] = {
      {"one enabled item", {Inner::found{7}}, Availability::available, Answer::menuItem, {Menu::found, std::nullopt}},
      {"one disabled item",
       {Inner::disabledCandidate{7}},
       Availability::available,
       Answer::disabledMenuItem,
       {Menu::commandDisabled, Availability::available}},
      {"two enabled items",
       {Inner::several{}},
       Availability::available,
       Answer::keystroke,
       {Menu::several, Availability::available}},
      {"no item", {Inner::none{}}, Availability::available, Answer::keystroke, {Menu::none, Availability::available}},
      {"unreadable menus, shift held",
       {Inner::unreadable{}},
       Availability::modifiersHeld,
       Answer::none,
       {Menu::unreadable, Availability::modifiersHeld}},
      {"disabled in an incomplete walk, no paste key",
       {Inner::commandDisabled{}},
       Availability::layoutUnavailable,
       Answer::none,
       {Menu::commandDisabled, Availability::layoutUnavailable}},
  };
  const auto dictation = begin();
  const auto pid = dictation.target.target.identity.pid;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    inner_.lookup = row.lookup;
    keyboard_.answer = row.keyboard;
    std::vector<PasteLookupDiagnostic> told;
    const auto lookup = menu_.find(dictation.target, [&](const PasteLookupDiagnostic& d) { told.push_back(d); });
    EXPECT_EQ(told, std::vector{row.diagnostic});
    switch (row.answer) {
      case Answer::menuItem: {
        const auto& route = std::get<Lookup::found>(lookup.value).item;
        EXPECT_EQ(std::get<Route::menu>(route.value).item, 7);
        EXPECT_EQ(menu_.transportKind(route), PasteTransportKind::menu);
        break;
      }
      case Answer::disabledMenuItem:
        EXPECT_EQ(std::get<Route::menu>(std::get<Lookup::disabledCandidate>(lookup.value).item.value).item, 7);
        break;
      case Answer::keystroke: {
        const auto& route = std::get<Lookup::found>(lookup.value).item;
        EXPECT_EQ(std::get<Route::keyboard>(route.value).pid, pid);
        EXPECT_EQ(menu_.transportKind(route), PasteTransportKind::keyboard);
        EXPECT_EQ(menu_.enabled(route), std::nullopt);
        break;
      }
      case Answer::none:
        EXPECT_TRUE(std::holds_alternative<Lookup::none>(lookup.value));
        break;
    }
  }
}

TEST_F(AutomaticPasteTest, TheAlternativeToAMenuItemIsTheKeystrokeWhenItCanBeSent) {
  const auto dictation = begin();
  const auto pid = dictation.target.target.identity.pid;
  const Route item{Route::menu{7}};
  inner_.state = false;
  EXPECT_EQ(menu_.enabled(item), false);

  keyboard_.answer = Availability::available;
  auto alternative = menu_.alternative(item, dictation.target);
  ASSERT_TRUE(alternative.has_value());
  EXPECT_EQ(std::get<Route::keyboard>(alternative->value).pid, pid);
  EXPECT_FALSE(menu_.alternative(*alternative, dictation.target).has_value());
  EXPECT_FALSE(menu_.modifiersHeld());

  keyboard_.answer = Availability::modifiersHeld;
  EXPECT_FALSE(menu_.alternative(item, dictation.target).has_value());
  EXPECT_TRUE(menu_.modifiersHeld());

  EXPECT_TRUE(menu_.press(item, {}, permit(dictation)).has_value());
  EXPECT_TRUE(menu_.press(*alternative, {}, permit(dictation)).has_value());
  EXPECT_EQ(inner_.pressed, std::vector{7});
  EXPECT_EQ(keyboard_.sentTo, std::vector{pid});
}

// A window that shows no text field gets a keystroke only from a program
// whose own paste keystroke is known: elsewhere Ctrl+V may do something
// else (it scrolls in Emacs), so nothing is sent and the paste has no
// route. A field the tree shows as text takes Ctrl+V whoever draws it.
TEST_F(AutomaticPasteTest, AWindowWithoutATextFieldGetsAKeystrokeOnlyFromAProgramWhosePasteKeysAreKnown) {
  using VelunorCore::TargetRole;
  auto dictation = begin();
  const struct {
    const char* bundleId;
    TargetRole role;
    bool keystroke;
  } rows[] = {
      {"linux.emacs-gtk", TargetRole::other, true},     {"linux.gnome-terminal-server", TargetRole::other, true},
      {"linux.xterm", TargetRole::other, true},         {"linux.some-game", TargetRole::other, false},
      {"linux.some-game", TargetRole::textField, true}, {"org.mozilla.firefox", TargetRole::webContent, true},
      {"linux.soffice", TargetRole::textArea, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bundleId);
    dictation.target.target.facts.bundleId = row.bundleId;
    dictation.target.target.facts.role = row.role;
    std::vector<PasteLookupDiagnostic> told;
    const auto lookup = menu_.find(dictation.target, [&](const PasteLookupDiagnostic& d) { told.push_back(d); });
    EXPECT_EQ(std::holds_alternative<Lookup::found>(lookup.value), row.keystroke);
    const PasteLookupDiagnostic expected{Menu::none,
                                         row.keystroke ? Availability::available : Availability::noKnownKeystroke};
    EXPECT_EQ(told, std::vector{expected});
    EXPECT_EQ(menu_.alternative(Route{Route::menu{7}}, dictation.target).has_value(), row.keystroke);
  }
}

}  // namespace
}  // namespace VelunorAgent::testing
