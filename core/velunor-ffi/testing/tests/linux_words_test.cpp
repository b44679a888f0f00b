// Every text a person on a Linux desktop can read, made by the screens' real
// models in each Linux vocabulary: none names another system's things (its
// name, its settings app, its menu bar, its key glyphs, fn), and an action
// that opens the settings app is offered only where one can be opened. Each
// vocabulary's list is written to linux-texts/<vocabulary>.txt in the test's
// working folder, for a person to read, mac.txt being the simulated desktop's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/audio/microphone/permission.hpp"
#include "velunor/features/bar/bar_failure.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/menu_bar/state.hpp"
#include "velunor/features/settings/recording/conflict_sentence.hpp"
#include "velunor/features/settings/recording/key_recording_model.hpp"
#include "velunor/features/testing/fixture/catalogue_context.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/ffi/testing/screens/screen_catalogue.hpp"
#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/copy/vocabulary.hpp"

namespace velunor::ffi::testing::screens::linux_words {
namespace {

namespace copy = protocol::copy;
namespace g = features::generated;
using copy::Vocabulary;
using Authorization = audio::microphone::MicrophoneAuthorization;
using features::bar::BarFailure;
using features::context::HoldKey;

// The vocabulary in use for one test, and the default back after it.
class InWords {
 public:
  explicit InWords(Vocabulary vocabulary) { copy::use_vocabulary(vocabulary); }
  ~InWords() { copy::use_vocabulary(Vocabulary::mac); }
  InWords(const InWords&) = delete;
  InWords& operator=(const InWords&) = delete;
};

constexpr Vocabulary kLinux[] = {Vocabulary::gnome, Vocabulary::kde, Vocabulary::xdgDesktop};

// A fixture document. Their people hold fn, which a PC keyboard never
// sends: where the vocabulary has no fn, they hold the first key offered.
std::vector<std::uint8_t> document(const std::string& name) {
  std::ifstream file(std::string(VELUNOR_FIXTURE_DOCUMENTS) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  auto read = text.str();
  if (copy::words().fn.empty()) {
    const std::string fn = "\"fn\"";
    const std::string instead =
        "\"" + std::string(features::context::stored_name(features::context::default_hold_key())) + "\"";
    for (auto at = read.find(fn); at != std::string::npos; at = read.find(fn, at + instead.size()))
      read.replace(at, fn.size(), instead);
  }
  return {read.begin(), read.end()};
}

// One text and where it was seen.
struct Seen {
  std::string where;
  std::string text;
};

void add(std::vector<Seen>& out, const std::string& where, const std::vector<std::string>& texts) {
  for (const auto& text : texts)
    if (!text.empty()) out.push_back({where, text});
}

void add_menu(std::vector<Seen>& out, const std::string& where, const std::vector<g::MenuItem>& items) {
  for (const auto& item : items) {
    add(out, where + "/" + item.id, {item.title, item.subtitle.value_or("")});
    add_menu(out, where, item.children);
  }
}

g::MenuBarInputs menu_inputs(g::KeyRegistration registration, Authorization microphone) {
  g::MenuBarInputs in{};
  in.registration = std::move(registration);
  in.activity = g::MenuBarActivity::idle;
  in.setup_completed = true;
  in.dictation_available = true;
  in.microphone = microphone;
  return in;
}

// The desktop's keys: every hold key but fn, which no Linux vocabulary offers.
std::vector<HoldKey> offered_keys() {
  std::vector<HoldKey> keys;
  for (const auto key : features::context::hold_keys())
    if (key != HoldKey::fn) keys.push_back(key);
  return keys;
}

// Everything the desktop's screens, menu, bar and key recorder show, in the
// vocabulary in use.
std::vector<Seen> every_desktop_text() {
  std::vector<Seen> seen;
  ffi::screens::ScreenParts parts;
  parts.context = std::make_shared<features::context::AppContext>(
      features::fixture::catalogue_context(protocol::generated::Platform::macos, std::nullopt));
  parts.formatter = std::make_shared<features::testing::PlainFormatter>();
  const CatalogueCore core{true, &parts};
  const std::pair<ScreenName, std::string> kinds[] = {
      {ScreenName::home, "home.json"},
      {ScreenName::account, "account.json"},
      {ScreenName::problemReport, "problem_report.json"},
      {ScreenName::dictionary, "dictionary.json"},
      {ScreenName::snippets, "snippets.json"},
      {ScreenName::settings, "settings.json"},
      {ScreenName::setup, "setup.json"},
      {ScreenName::bar, "bar.json"},
      {ScreenName::templates, "templates.json"},
  };
  for (const auto& [screen, name] : kinds) {
    const auto visible = screen_visible_catalogue(core, screen, document(name));
    EXPECT_TRUE(visible.has_value()) << name;
    if (!visible) continue;
    for (const auto& entry : *visible) {
      // A Linux copy is always where its package put it: it is never offered
      // a move into another folder, nor updated from a disk image.
      if (entry.id == "move-offer" || entry.id == "move-refused" || entry.id == "manual-disk-image") continue;
      const auto where = name + "/" + entry.id;
      add(seen, where, entry.strings);
      add(seen, where, entry.headings);
      add(seen, where, entry.snapshot_lines);
      add(seen, where, entry.shell_owned);
    }
  }

  for (const auto key : offered_keys()) {
    const std::string where = "key/" + std::string(features::context::stored_name(key));
    add(seen, where, {std::string(features::context::name(key))});
    add(seen, where, features::context::caps(key));
    add(seen, where,
        {copy::menu_bar_hold_to_talk(features::context::name(key)),
         copy::completion_untrusted(features::context::name(key))});
  }
  for (const auto conflict :
       {g::KeyConflict::globeChangesInputSource, g::KeyConflict::globeShowsEmoji, g::KeyConflict::globeStartsDictation,
        g::KeyConflict::globeUnknown, g::KeyConflict::systemShortcut, g::KeyConflict::typesCharacters,
        g::KeyConflict::onlyWithAnotherKey}) {
    add(seen, "conflict", {features::settings::recording::conflict_sentence(HoldKey::rightCommand, conflict)});
  }

  // The key recorder while it listens, and refusing a chord of every modifier.
  using features::settings::recording::KeyRecordingModel;
  KeyRecordingModel recorder({});
  const auto listening = recorder.state();
  add(seen, "keyRecording", {listening.heading, listening.body, listening.supported_keys, listening.function_key_hint});
  add(seen, "keyRecording/chord",
      features::settings::recording::chord_caps(
          g::RecordedKey::other{{g::ChordModifier::control, g::ChordModifier::option, g::ChordModifier::shift,
                                 g::ChordModifier::command, g::ChordModifier::function},
                                g::ChordKey::return_}));
  add(seen, "keyRecording/chord",
      features::settings::recording::chord_caps(g::RecordedKey::other{{g::ChordModifier::function}, std::nullopt}));

  // The status menu in each state it can be in.
  const auto microphone = [](Authorization authorization) {
    return menu_inputs(g::KeyRegistration{g::KeyRegistration::registered{HoldKey::rightControl}}, authorization);
  };
  for (const auto& [where, inputs] : std::vector<std::pair<std::string, g::MenuBarInputs>>{
           {"menu/ready", microphone(Authorization::Authorized)},
           {"menu/microphoneBlocked", microphone(Authorization::Denied)},
           {"menu/untrusted", menu_inputs(g::KeyRegistration{g::KeyRegistration::untrusted{HoldKey::rightControl}},
                                          Authorization::Authorized)},
           {"menu/keyTaken", menu_inputs(g::KeyRegistration{g::KeyRegistration::rejected{
                                             HoldKey::rightControl, g::KeyConflict::systemShortcut}},
                                         Authorization::Authorized)},
       }) {
    const auto menu = features::menu_bar::state::state(inputs);
    add(seen, where, {menu.label});
    add_menu(seen, where, menu.items);
  }

  for (std::uint8_t code = 0; code <= static_cast<std::uint8_t>(BarFailure::FairUseLimit); ++code) {
    if (code == 21) continue;
    const auto said = features::bar::sentence(static_cast<BarFailure>(code));
    add(seen, "bar/failure", {said.headline, said.detail.value_or("")});
  }
  add(seen, "account",
      {copy::device_limit_reached(5), copy::open_settings(), copy::open_settings_failed(), copy::microphone_blocked(),
       copy::device_key_locked(), copy::device_key_unavailable(), copy::computer_offline()});
  return seen;
}

// Another system's things as a text would name them; a word in braces left
// over is a placeholder the vocabulary did not fill.
const std::regex& foreign() {
  static const std::regex words(
      R"(\bMacs?\b|\bmacOS\b|System Settings|System Preferences|\bFinder\b|Applications folder|to Applications|)"
      R"(menu bar|\bDock\b|\u2318|\u2325|\u2303|\u21e7|\bfn\b|\bFn\b|\bglobe\b|\{[A-Za-z ]+\})",
      std::regex::ECMAScript);
  return words;
}

std::filesystem::path listed(Vocabulary vocabulary, const std::vector<Seen>& seen) {
  const auto folder = std::filesystem::current_path() / "linux-texts";
  std::filesystem::create_directories(folder);
  const auto file = folder / (std::string(copy::name(vocabulary)) + ".txt");
  std::ofstream out(file);
  std::set<std::string> once;
  for (const auto& [where, text] : seen)
    if (once.insert(text).second) out << where << "\t" << text << "\n";
  return file;
}

TEST(LinuxWords, NoTextOnALinuxDesktopNamesAnotherSystemsThings) {
  for (const auto vocabulary : kLinux) {
    SCOPED_TRACE(copy::name(vocabulary));
    const InWords in(vocabulary);
    const auto seen = every_desktop_text();
    // The fixtures reach every screen: a list this short has lost some.
    EXPECT_GT(seen.size(), 500u);
    const auto file = listed(vocabulary, seen);
    for (const auto& [where, text] : seen)
      EXPECT_FALSE(std::regex_search(text, foreign())) << where << ": " << text << " (all in " << file << ")";
  }
}

TEST(LinuxWords, TheSimulatedDesktopKeepsItsOwnWords) {
  // The default vocabulary, with nothing chosen, reads as the texts always did
  // (and as a Linux desktop showed them before it had words of its own: the
  // list is written beside the Linux ones, to compare).
  const auto seen = every_desktop_text();
  listed(Vocabulary::mac, seen);
  const auto has = [&](std::string_view text) {
    return std::ranges::any_of(seen, [&](const Seen& s) { return s.text == text; });
  };
  for (const std::string_view text :
       {"Open System Settings", "Unlock this Mac, then try again.", "macOS is blocking the microphone", "right \u2318",
        "\u2325 space", "macOS uses this one for a keyboard shortcut",
        "Use Fn, left or right \u21e7, \u2318, \u2325, \u2303, F1\u2013F20, \u2325 space, \u2303 space or \u21e7 "
        "space."}) {
    EXPECT_TRUE(has(text)) << text;
  }
}

TEST(LinuxWords, EachDesktopNamesItsOwnKeysAndSettings) {
  struct Case {
    Vocabulary vocabulary;
    std::string open_settings;
    std::string right_command;
    std::string option_space;
    std::string microphone_body;
  };
  const Case cases[] = {
      {Vocabulary::mac, "Open System Settings", "right \u2318", "\u2325 space",
       "Switch Velunor on in Privacy & Security \u2192 Microphone, then come back to this window."},
      {Vocabulary::gnome, "Open Settings", "right Super", "Alt space",
       "Switch Velunor on in Privacy \u2192 Microphone, then come back to this window."},
      {Vocabulary::kde, "Open Settings", "right Super", "Alt space",
       "Switch Velunor on in Audio, then come back to this window."},
      {Vocabulary::xdgDesktop, "Open Settings", "right Super", "Alt space",
       "Switch Velunor on in the sound settings, then come back to this window."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(copy::name(c.vocabulary));
    const InWords in(c.vocabulary);
    EXPECT_EQ(copy::open_settings(), c.open_settings);
    EXPECT_EQ(features::context::name(HoldKey::rightCommand), c.right_command);
    EXPECT_EQ(features::context::name(HoldKey::optionSpace), c.option_space);
    EXPECT_EQ(copy::worded("Switch Velunor on in {microphone panel}, then come back to this window."),
              c.microphone_body);
  }
}

TEST(LinuxWords, APcKeyboardIsOfferedKeysItSendsAndTheLayoutsAltGrIsRefusedWithItsReason) {
  using Keys = std::vector<HoldKey>;
  const auto presets = [] {
    const auto keys = features::context::preset_keys();
    return Keys(keys.begin(), keys.end());
  };
  {
    const InWords in(Vocabulary::mac);
    EXPECT_EQ(presets(), (Keys{HoldKey::fn, HoldKey::rightCommand, HoldKey::optionSpace}));
  }
  for (const auto vocabulary : kLinux) {
    SCOPED_TRACE(copy::name(vocabulary));
    const InWords in(vocabulary);
    EXPECT_EQ(presets(), (Keys{HoldKey::rightControl, HoldKey::rightOption, HoldKey::rightCommand}));
    EXPECT_EQ(features::context::default_hold_key(), HoldKey::rightControl);
    const auto refused =
        features::settings::recording::conflict_sentence(HoldKey::rightOption, g::KeyConflict::typesCharacters);
    EXPECT_NE(refused.find("AltGr"), std::string::npos) << refused;
    EXPECT_NE(refused.find("types characters"), std::string::npos) << refused;
  }
  // Where the talk key is one of the desktop's shortcuts, no key held alone
  // is offered, and one chosen anyway is refused saying what to choose.
  {
    const InWords in(Vocabulary::kdeGlobalShortcuts);
    EXPECT_EQ(presets(), (Keys{HoldKey::controlSpace, HoldKey::optionSpace, HoldKey::f8}));
    EXPECT_EQ(features::context::default_hold_key(), HoldKey::controlSpace);
    EXPECT_EQ(features::context::name(HoldKey::controlSpace), "Ctrl space");
    const auto refused =
        features::settings::recording::conflict_sentence(HoldKey::rightControl, g::KeyConflict::onlyWithAnotherKey);
    EXPECT_NE(refused.find("F-key"), std::string::npos) << refused;
  }
}

TEST(LinuxWords, ASettingsActionIsOfferedOnlyWhereTheSettingsAppOpens) {
  const auto untrusted =
      menu_inputs(g::KeyRegistration{g::KeyRegistration::untrusted{HoldKey::rightControl}}, Authorization::Authorized);
  const auto blocked =
      menu_inputs(g::KeyRegistration{g::KeyRegistration::registered{HoldKey::rightControl}}, Authorization::Denied);
  const auto opens = [](const g::MenuBarInputs& inputs, const g::MenuIntent& intent) {
    return features::menu_bar::state::allows(features::menu_bar::state::state(inputs), intent);
  };
  for (const auto vocabulary : {Vocabulary::mac, Vocabulary::gnome, Vocabulary::kde, Vocabulary::xdgDesktop}) {
    SCOPED_TRACE(copy::name(vocabulary));
    const InWords in(vocabulary);
    const bool offered = vocabulary != Vocabulary::xdgDesktop;
    EXPECT_EQ(opens(untrusted, g::MenuIntent{g::MenuIntent::openAccessibilitySettings{}}), offered);
    EXPECT_EQ(opens(blocked, g::MenuIntent{g::MenuIntent::openMicrophoneSettings{}}), offered);
    EXPECT_EQ(features::bar::sentence(BarFailure::MicrophoneBlocked).action.has_value(), offered);
    EXPECT_EQ(features::bar::sentence(BarFailure::AccessibilityOff).action.has_value(), offered);
    // What needs no settings app stays.
    EXPECT_TRUE(features::bar::sentence(BarFailure::SignedOut).action.has_value());
  }
}

}  // namespace
}  // namespace velunor::ffi::testing::screens::linux_words
