#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velunor/protocol/copy/vocabulary.hpp"

namespace velunor::protocol::copy {
namespace {

// How a text's placeholders are filled, in the simulated desktop's words and
// in a PC's, including the texts that are not all placeholders.
TEST(CopyVocabulary, PlaceholdersAreFilledAndAnythingElseIsKept) {
  struct Case {
    std::string text;
    std::string mac;
    std::string pc;
  };
  const std::vector<Case> cases{
      {"Unlock this {computer}, then try again.", "Unlock this Mac, then try again.",
       "Unlock this computer, then try again."},
      {"{System} uses this one", "macOS uses this one", "The system uses this one"},
      {"Open {settings}", "Open System Settings", "Open Settings"},
      {"5 {computer}s", "5 Macs", "5 computers"},
      {"right {command}, {option} space", "right \u2318, \u2325 space", "right Super, Alt space"},
      // A key the system never hears is filled with nothing.
      {"[{fn}]", "[fn]", "[]"},
      // What is no placeholder stays as it is: unknown names, braces that
      // never close, a lone closing brace, an empty pair, a pair inside
      // another.
      {"{nothing} and {computer", "{nothing} and {computer", "{nothing} and {computer"},
      {"} {} {{computer}}", "} {} {{computer}}", "} {} {{computer}}"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(worded(c.text, words(Vocabulary::mac)), c.mac) << c.text;
    EXPECT_EQ(worded(c.text, words(Vocabulary::gnome)), c.pc) << c.text;
  }
}

TEST(CopyVocabulary, TheVocabularyInUseIsTheSimulatedDesktopsUntilOneIsChosen) {
  EXPECT_EQ(vocabulary(), Vocabulary::mac);
  EXPECT_EQ(worded("this {computer}"), "this Mac");
  use_vocabulary(Vocabulary::kde);
  EXPECT_EQ(worded("this {computer}"), "this computer");
  EXPECT_EQ(&words(), &words(Vocabulary::kde));
  use_vocabulary(Vocabulary::mac);
  // Only the desktop without a settings app Velunor can open offers none.
  EXPECT_TRUE(words(Vocabulary::mac).opens_settings);
  EXPECT_TRUE(words(Vocabulary::gnome).opens_settings);
  EXPECT_TRUE(words(Vocabulary::kde).opens_settings);
  EXPECT_FALSE(words(Vocabulary::xdgDesktop).opens_settings);
}

// What must be allowed before Velunor types: accessibility everywhere, and
// the portal's remote control only where the paste keystroke goes through
// it (KDE Plasma on Wayland).
TEST(CopyVocabulary, TheTypingPermissionsNameThePortalsRemoteControlOnlyWhereItLendsTheKeystroke) {
  const std::string text = "Velunor can't type until {typing permissions}";
  for (const auto vocabulary : {Vocabulary::mac, Vocabulary::gnome, Vocabulary::kde, Vocabulary::xdgDesktop,
                                Vocabulary::gnomeGlobalShortcuts, Vocabulary::xdgDesktopWithoutGlobalKeys})
    EXPECT_EQ(worded(text, words(vocabulary)), "Velunor can't type until Accessibility is on") << vocabulary;
  EXPECT_EQ(worded(text, words(Vocabulary::kdeGlobalShortcuts)),
            "Velunor can't type until Accessibility is on and remote control allowed");
}

// A key the person presses is recorded on every desktop but a Wayland
// session's. There the words say why and name the session that records any
// key: where no key is heard at all, the sentence that says so does.
TEST(CopyVocabulary, OnlyWaylandSessionsRecordNoKeyAndTheirWordsSayWhereToRecordOne) {
  struct Case {
    Vocabulary vocabulary;
    bool records;
    std::string names;
  };
  const std::vector<Case> cases{
      {Vocabulary::mac, true, ""},
      {Vocabulary::gnome, true, ""},
      {Vocabulary::kde, true, ""},
      {Vocabulary::xdgDesktop, true, ""},
      {Vocabulary::gnomeWithoutGlobalKeys, false, "GNOME on Xorg"},
      {Vocabulary::xdgDesktopWithoutGlobalKeys, false, "an X11 session"},
      {Vocabulary::kdeGlobalShortcuts, false, "an X11 session"},
      {Vocabulary::gnomeGlobalShortcuts, false, "GNOME on Xorg"},
      {Vocabulary::xdgDesktopGlobalShortcuts, false, "an X11 session"},
  };
  for (const auto& c : cases) {
    const auto& w = words(c.vocabulary);
    EXPECT_EQ(w.records_keys, c.records) << c.vocabulary;
    const auto said = w.no_global_keys.empty() ? w.no_recorded_keys : w.no_global_keys;
    if (c.records) {
      EXPECT_TRUE(w.no_recorded_keys.empty()) << c.vocabulary;
    } else {
      EXPECT_NE(said.find(c.names), std::string_view::npos) << c.vocabulary << ": " << said;
    }
  }
}

}  // namespace
}  // namespace velunor::protocol::copy
