#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "velunor/features/menu_bar/state.hpp"
#include "velunor/protocol/copy/vocabulary.hpp"

namespace velunor::features::menu_bar_state_tests {
namespace {

using namespace features::generated;
using audio::microphone::MicrophoneAuthorization;
using menu_bar::state::allows;
using menu_bar::state::state;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;
using Tone = protocol::generated::SelectableWritingTone;

// An expected row, built field by field.
struct Row {
  MenuItem item;
  Row& key(std::string k) { return item.key = std::move(k), *this; }
  Row& intent(MenuIntent i) { return item.intent = std::move(i), *this; }
  Row& symbol(MenuSymbol s) { return item.symbol = s, *this; }
  Row& enabled(bool on) { return item.enabled = on, *this; }
  Row& selected() { return item.selected = true, *this; }
  Row& subtitle(std::string s) { return item.subtitle = std::move(s), *this; }
  Row& dot(MenuStatusDot d) { return item.dot = d, *this; }
  operator MenuItem() const { return item; }  // NOLINT: rows read as items
};

Row make(std::string id, MenuItemKind kind, std::string title, bool enabled) {
  return Row{MenuItem{std::move(id),
                      kind,
                      std::move(title),
                      enabled,
                      std::nullopt,
                      std::nullopt,
                      {},
                      false,
                      std::nullopt,
                      std::nullopt,
                      std::nullopt}};
}
Row act(std::string id, std::string title, MenuIntent intent) {
  return make(std::move(id), MenuItemKind::action, std::move(title), true).intent(std::move(intent));
}
Row hdr(std::string id, std::string title) {
  return make(std::move(id), MenuItemKind::header, std::move(title), false);
}
Row sep(std::string id) { return make(std::move(id), MenuItemKind::separator, "", false); }
Row sub(std::string id, std::string title, MenuSymbol symbol, std::vector<MenuItem> children) {
  Row row = make(std::move(id), MenuItemKind::submenu, std::move(title), true).symbol(symbol);
  row.item.children = std::move(children);
  return row;
}

template <typename Case>
MenuIntent the() {
  return MenuIntent{Case{}};
}

KeyRegistration registered(HoldKey key = HoldKey::fn) { return {KeyRegistration::registered{key}}; }

// A registered key, set up, able to dictate, microphone allowed; nothing
// optional.
MenuBarInputs ready_inputs() {
  MenuBarInputs in{};
  in.registration = registered();
  in.activity = MenuBarActivity::idle;
  in.setup_completed = true;
  in.dictation_available = true;
  in.microphone = MicrophoneAuthorization::Authorized;
  return in;
}

const MenuItem* find(const std::vector<MenuItem>& items, const std::string& id) {
  for (const auto& item : items) {
    if (item.id == id) return &item;
    if (const auto* inner = find(item.children, id)) return inner;
  }
  return nullptr;
}

std::vector<std::string> ids(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.id);
  return out;
}

// Every row after the status and its action, as a ready menu shows them.
std::vector<MenuItem> fixed_rows(bool pause_enabled) {
  return {act("menu.pause", "Pause Velunor", the<MenuIntent::pause>()).symbol(MenuSymbol::pause).enabled(pause_enabled),
          sep("menu.separator.status"),
          act("menu.dictionary", "Dictionary", the<MenuIntent::dictionary>()).symbol(MenuSymbol::dictionary),
          act("menu.settings", "Settings", the<MenuIntent::settings>()).symbol(MenuSymbol::settings).key(","),
          sep("menu.separator.destinations"),
          sub("menu.account", "Account", MenuSymbol::account,
              {act("menu.account.manage", "Manage Account\u2026", the<MenuIntent::account>())}),
          sub("menu.help", "Help", MenuSymbol::help,
              {act("menu.reportProblem", "Report a problem\u2026", the<MenuIntent::reportProblem>()),
               act("menu.checkForUpdates", "Check for Updates\u2026", the<MenuIntent::checkForUpdates>()),
               sep("menu.separator.help"), act("menu.about", "About Velunor", the<MenuIntent::about>())}),
          sep("menu.separator.quit"),
          act("menu.quit", "Quit Velunor", the<MenuIntent::quit>()).symbol(MenuSymbol::quit).key("q")};
}

void expect_items(const std::vector<MenuItem>& actual, const std::vector<MenuItem>& expected) {
  ASSERT_EQ(ids(actual), ids(expected));
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << expected[i].id;
}

TEST(MenuBarState, TheWholeMenuOfAReadyKeyWithNothingOptional) {
  const MenuBarState menu = state(ready_inputs());
  EXPECT_EQ(menu.status, (MenuBarStatus{MenuBarStatus::ready{HoldKey::fn}}));
  EXPECT_EQ(menu.icon, MenuBarIcon::idle);
  EXPECT_EQ(menu.label, "Velunor is ready");
  std::vector<MenuItem> expected{make("menu.status", MenuItemKind::status, "Velunor is on", false)
                                     .subtitle("Hold fn to talk")
                                     .dot(MenuStatusDot::on)};
  for (auto& row : fixed_rows(true)) expected.push_back(row);
  expect_items(menu.items, expected);
}

// A Linux install is updated by the system's packages: its Help menu offers
// no update check, nor does the menu allow one.
TEST(MenuBarState, OnlyAnInstallThatUpdatesItselfOffersToCheckForUpdates) {
  using protocol::copy::Vocabulary;
  for (const auto vocabulary : {Vocabulary::mac, Vocabulary::gnome, Vocabulary::kde, Vocabulary::xdgDesktop,
                                Vocabulary::gnomeWithoutGlobalKeys, Vocabulary::kdeGlobalShortcuts}) {
    SCOPED_TRACE(static_cast<int>(vocabulary));
    protocol::copy::use_vocabulary(vocabulary);
    const MenuBarState menu = state(ready_inputs());
    const bool offered = vocabulary == Vocabulary::mac;
    const auto* help = find(menu.items, "menu.help");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(ids(help->children),
              offered ? (std::vector<std::string>{"menu.reportProblem", "menu.checkForUpdates", "menu.separator.help",
                                                  "menu.about"})
                      : (std::vector<std::string>{"menu.reportProblem", "menu.separator.help", "menu.about"}));
    EXPECT_EQ(allows(menu, the<MenuIntent::checkForUpdates>()), offered);
  }
  protocol::copy::use_vocabulary(protocol::copy::Vocabulary::mac);
}

TEST(MenuBarState, EachStatusRuleInItsOrderOfPrecedence) {
  struct Case {
    std::string name;
    MenuBarInputs inputs;
    MenuBarStatus status;
    MenuBarIcon icon;
    std::string label;
    MenuStatusDot dot;
    std::string title;
    std::optional<std::pair<std::string, MenuIntent>> action;
  };
  const std::string off = "Velunor can't dictate right now";
  const auto with = [](auto change) {
    MenuBarInputs in = ready_inputs();
    change(in);
    return in;
  };
  using S = MenuBarStatus;
  const Case cases[] = {
      {"listening beats every later rule",
       with([](MenuBarInputs& in) {
         in.activity = MenuBarActivity::listening;
         in.setup_completed = false;
         in.registration = {KeyRegistration::signedOut{}};
       }),
       {S::listening{}},
       MenuBarIcon::listening,
       "Velunor is listening",
       MenuStatusDot::on,
       "Velunor is listening",
       {}},
      {"writing",
       with([](MenuBarInputs& in) { in.activity = MenuBarActivity::writing; }),
       {S::writing{}},
       MenuBarIcon::idle,
       "Writing it up",
       MenuStatusDot::on,
       "Writing it up",
       {}},
      {"setup comes before sign-in",
       with([](MenuBarInputs& in) {
         in.setup_completed = false;
         in.registration = {KeyRegistration::signedOut{}};
       }),
       {S::setupIncomplete{}},
       MenuBarIcon::off,
       off,
       MenuStatusDot::problem,
       "Velunor isn't set up yet",
       std::pair{std::string("Finish setting up Velunor"), the<MenuIntent::openSetup>()}},
      {"signed out before an update is required",
       with([](MenuBarInputs& in) {
         in.registration = {KeyRegistration::signedOut{}};
         in.update_required = true;
       }),
       {S::signedOut{}},
       MenuBarIcon::off,
       off,
       MenuStatusDot::problem,
       "Sign in again to keep dictating",
       std::pair{std::string("Sign in"), the<MenuIntent::openSetup>()}},
      {"no key is setup left to do",
       with([](MenuBarInputs& in) {
         in.registration = {KeyRegistration::noKey{}};
         in.update_required = true;
       }),
       {S::setupIncomplete{}},
       MenuBarIcon::off,
       off,
       MenuStatusDot::problem,
       "Velunor isn't set up yet",
       std::pair{std::string("Finish setting up Velunor"), the<MenuIntent::openSetup>()}},
      {"update required over suspended",
       with([](MenuBarInputs& in) {
         in.registration = {KeyRegistration::suspended{}};
         in.update_required = true;
       }),
       {S::updateRequired{}},
       MenuBarIcon::off,
       off,
       MenuStatusDot::problem,
       "Update Velunor to carry on",
       std::pair{std::string("How to update"), the<MenuIntent::openUpdate>()}},
      {"suspended is paused",
       with([](MenuBarInputs& in) {
         in.registration = {KeyRegistration::suspended{}};
         in.dictation_available = false;
       }),
       {S::paused{}},
       MenuBarIcon::off,
       "Velunor is paused",
       MenuStatusDot::paused,
       "Velunor is paused",
       {}},
      {"paused by the person over unavailable",
       with([](MenuBarInputs& in) {
         in.person_paused = true;
         in.dictation_available = false;
       }),
       {S::paused{}},
       MenuBarIcon::off,
       "Velunor is paused",
       MenuStatusDot::paused,
       "Velunor is paused",
       {}},
      {"unavailable before the key is chosen",
       with([](MenuBarInputs& in) {
         in.dictation_available = false;
         in.registration = {KeyRegistration::paused{}};
       }),
       {S::unavailable{}},
       MenuBarIcon::off,
       off,
       MenuStatusDot::problem,
       "This build of Velunor can't dictate",
       {}},
      {"a paused registration is choosing a key",
       with([](MenuBarInputs& in) { in.registration = {KeyRegistration::paused{}}; }),
       {S::choosingKey{}},
       MenuBarIcon::off,
       off,
       MenuStatusDot::problem,
       "Velunor is waiting for a new talk key",
       {}},
      {"untrusted names the key",
       with([](MenuBarInputs& in) { in.registration = {KeyRegistration::untrusted{HoldKey::rightCommand}}; }),
       {S::untrusted{HoldKey::rightCommand}},
       MenuBarIcon::off,
       off,
       MenuStatusDot::problem,
       "Velunor can't hear right \u2318 in other apps until Accessibility is on.",
       std::pair{std::string("Open System Settings"), the<MenuIntent::openAccessibilitySettings>()}},
      {"a failed registration names the key",
       with([](MenuBarInputs& in) { in.registration = {KeyRegistration::failed{HoldKey::f5}}; }),
       {S::listenFailed{HoldKey::f5}},
       MenuBarIcon::off,
       off,
       MenuStatusDot::problem,
       "Velunor couldn't listen for F5.",
       std::pair{std::string("Try again"), the<MenuIntent::retryHotkey>()}},
      {"a denied microphone",
       with([](MenuBarInputs& in) { in.microphone = MicrophoneAuthorization::Denied; }),
       {S::microphoneBlocked{}},
       MenuBarIcon::off,
       off,
       MenuStatusDot::problem,
       "macOS is blocking the microphone",
       std::pair{std::string("Open Settings"), the<MenuIntent::openMicrophoneSettings>()}},
      {"a restricted microphone",
       with([](MenuBarInputs& in) { in.microphone = MicrophoneAuthorization::Restricted; }),
       {S::microphoneBlocked{}},
       MenuBarIcon::off,
       off,
       MenuStatusDot::problem,
       "macOS is blocking the microphone",
       std::pair{std::string("Open Settings"), the<MenuIntent::openMicrophoneSettings>()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MenuBarState menu = state(c.inputs);
    EXPECT_EQ(menu.status, c.status);
    EXPECT_EQ(menu.icon, c.icon);
    EXPECT_EQ(menu.label, c.label);
    EXPECT_EQ(menu.items.at(0), (MenuItem)make("menu.status", MenuItemKind::status, c.title, false).dot(c.dot));
    EXPECT_EQ(menu_bar::state::line(c.status), c.title);
    if (c.action) {
      EXPECT_EQ(menu.items.at(1),
                (MenuItem)act("menu.status.action", c.action->first, c.action->second).symbol(MenuSymbol::forward));
    } else {
      EXPECT_NE(menu.items.at(1).id, "menu.status.action");
    }
  }
}

TEST(MenuBarState, ATakenKeySaysWhatTheSystemUsesItFor) {
  const struct {
    KeyConflict conflict;
    std::string sentence;
  } rows[] = {
      {KeyConflict::globeChangesInputSource, "macOS uses this one to change input source"},
      {KeyConflict::globeShowsEmoji, "macOS uses this one to show emoji"},
      {KeyConflict::globeStartsDictation, "macOS uses this one to start dictation"},
      {KeyConflict::globeUnknown, "macOS may use fn for something else"},
      {KeyConflict::systemShortcut, "macOS uses this one for a keyboard shortcut"},
  };
  for (const auto& row : rows) {
    MenuBarInputs in = ready_inputs();
    in.registration = {KeyRegistration::rejected{HoldKey::fn, row.conflict}};
    const MenuBarState menu = state(in);
    EXPECT_EQ(menu.status, (MenuBarStatus{MenuBarStatus::keyTaken{HoldKey::fn, row.conflict}}));
    EXPECT_EQ(menu.label, "Velunor can't dictate right now");
    EXPECT_EQ(menu.items.at(0).title, row.sentence);
    EXPECT_EQ(menu.items.at(1), (MenuItem)act("menu.status.action", "Choose another key", the<MenuIntent::openSetup>())
                                    .symbol(MenuSymbol::forward));
  }
}

TEST(MenuBarState, AMicrophoneNotYetAskedIsReadyAndTheSubtitleNamesTheKey) {
  MenuBarInputs in = ready_inputs();
  in.microphone = MicrophoneAuthorization::NotDetermined;
  in.registration = registered(HoldKey::optionSpace);
  const MenuBarState menu = state(in);
  EXPECT_EQ(menu.status, (MenuBarStatus{MenuBarStatus::ready{HoldKey::optionSpace}}));
  EXPECT_EQ(menu.items.at(0), (MenuItem)make("menu.status", MenuItemKind::status, "Velunor is on", false)
                                  .subtitle("Hold \u2325 space to talk")
                                  .dot(MenuStatusDot::on));
}

TEST(MenuBarState, ListeningDropsTheCopyAndWhatYouSaidRowsWhateverTheRegistration) {
  const KeyRegistration registrations[] = {{KeyRegistration::signedOut{}},
                                           {KeyRegistration::paused{}},
                                           {KeyRegistration::suspended{}},
                                           {KeyRegistration::noKey{}},
                                           {KeyRegistration::rejected{HoldKey::fn, KeyConflict::globeShowsEmoji}},
                                           {KeyRegistration::untrusted{HoldKey::fn}},
                                           {KeyRegistration::failed{HoldKey::fn}},
                                           registered()};
  for (const auto& registration : registrations) {
    for (const auto activity : {MenuBarActivity::listening, MenuBarActivity::writing}) {
      MenuBarInputs in = ready_inputs();
      in.registration = registration;
      in.activity = activity;
      in.recovery_available = true;
      in.last_heard = "hello";
      const MenuBarState menu = state(in);
      EXPECT_EQ(menu.icon, activity == MenuBarActivity::listening ? MenuBarIcon::listening : MenuBarIcon::idle);
      EXPECT_EQ(find(menu.items, "menu.copyLastDictation"), nullptr);
      EXPECT_EQ(find(menu.items, "menu.whatYouSaid"), nullptr);
    }
  }
}

// Where the desktop lets no key be heard, the key that failed is not one to
// try again: the status says no talk key is heard here and what the person
// can do, and offers nothing. Elsewhere a failed key is tried again.
TEST(MenuBarState, ADesktopThatHearsNoKeySaysWhatToDoRatherThanTryAgain) {
  using protocol::copy::Vocabulary;
  struct Case {
    Vocabulary vocabulary;
    std::string line;
    std::optional<std::string> subtitle;
    bool retries;
  };
  const Case cases[] = {
      {Vocabulary::xdgDesktopWithoutGlobalKeys, "Velunor can't hear a talk key here",
       "To talk, sign in to an X11 session or KDE Plasma", false},
      {Vocabulary::gnomeWithoutGlobalKeys, "Velunor can't hear a talk key here",
       "To talk, sign in to \u201cGNOME on Xorg\u201d or KDE Plasma", false},
      {Vocabulary::kdeGlobalShortcuts, "Velunor couldn't listen for right Ctrl.", std::nullopt, true},
      {Vocabulary::gnome, "Velunor couldn't listen for right Ctrl.", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(protocol::copy::name(c.vocabulary));
    protocol::copy::use_vocabulary(c.vocabulary);
    MenuBarInputs in = ready_inputs();
    in.registration = {KeyRegistration::failed{HoldKey::rightControl}};
    const MenuBarState menu = state(in);
    const MenuItem* status = find(menu.items, "menu.status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->title, c.line);
    EXPECT_EQ(status->subtitle, c.subtitle);
    EXPECT_EQ(find(menu.items, "menu.status.action") != nullptr, c.retries);
    EXPECT_EQ(allows(menu, the<MenuIntent::retryHotkey>()), c.retries);
    protocol::copy::use_vocabulary(Vocabulary::mac);
  }
}

TEST(MenuBarState, PauseAndResume) {
  MenuBarInputs in = ready_inputs();
  in.person_paused = true;
  in.registration = {KeyRegistration::failed{HoldKey::fn}};
  MenuBarState menu = state(in);
  EXPECT_EQ(menu.items.at(1),
            (MenuItem)act("menu.resume", "Resume Velunor", the<MenuIntent::resume>()).symbol(MenuSymbol::resume));
  EXPECT_TRUE(allows(menu, the<MenuIntent::resume>()));

  in.person_paused = false;
  menu = state(in);
  const MenuItem* pause = find(menu.items, "menu.pause");
  ASSERT_NE(pause, nullptr);
  EXPECT_FALSE(pause->enabled);
  EXPECT_FALSE(allows(menu, the<MenuIntent::pause>()));
  EXPECT_FALSE(allows(menu, the<MenuIntent::resume>()));
  EXPECT_TRUE(allows(menu, the<MenuIntent::retryHotkey>()));

  EXPECT_TRUE(allows(state(ready_inputs()), the<MenuIntent::pause>()));
}

TEST(MenuBarState, WhatYouSaidShowsTheHeardWordsAndItsActions) {
  MenuBarInputs in = ready_inputs();
  in.recovery_available = true;
  in.last_heard = "hello there";
  in.heard_copied = true;
  in.uses_heard_instead = true;
  in.heard_busy = true;
  const MenuBarState menu = state(in);
  const std::vector<std::string> top{"menu.status", "menu.pause", "menu.copyLastDictation", "menu.whatYouSaid",
                                     "menu.separator.status"};
  const auto order = ids(menu.items);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5), top);
  EXPECT_EQ(menu.items[2],
            (MenuItem)act("menu.copyLastDictation", "Copy last dictation", the<MenuIntent::copyLastDictation>())
                .symbol(MenuSymbol::copyLastDictation));
  EXPECT_EQ(
      menu.items[3],
      (MenuItem)sub(
          "menu.whatYouSaid", "What you said", MenuSymbol::whatYouSaid,
          {hdr("menu.whatYouSaid.heard", "hello there"),
           hdr("menu.whatYouSaid.copied", "Couldn't replace it safely, so it's copied"),
           act("menu.whatYouSaid.useInstead", "Use this instead", the<MenuIntent::useHeardInstead>()).enabled(false),
           act("menu.whatYouSaid.copy", "Copy what you said", the<MenuIntent::copyWhatYouSaid>())}));
  EXPECT_FALSE(allows(menu, the<MenuIntent::useHeardInstead>()));
  EXPECT_TRUE(allows(menu, the<MenuIntent::copyWhatYouSaid>()));
}

TEST(MenuBarState, TheHeardWordsAreCutAfterEightyClusters) {
  const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";  // one cluster
  const struct {
    std::string heard;
    std::string heading;
  } rows[] = {
      {std::string(80, 'a'), std::string(80, 'a')},
      {std::string(81, 'a'), std::string(80, 'a') + "\u2026"},
      {std::string(79, 'a') + family, std::string(79, 'a') + family},
      {std::string(79, 'a') + family + "b", std::string(79, 'a') + family + "\u2026"},
      {"", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(menu_bar::state::heading(row.heard), row.heading);
    MenuBarInputs in = ready_inputs();
    in.last_heard = row.heard;
    const MenuBarState menu = state(in);
    const MenuItem* heard = find(menu.items, "menu.whatYouSaid.heard");
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->title, row.heading);
  }
}

// The writing style's default-tone choice, as the settings screen shows it.
WritingStyleSettings style(bool enabled, std::vector<ChoiceOption> options) {
  WritingStyleSettings s{};
  s.default_tone =
      SettingsChoice{"settings.tone", "Default tone", std::nullopt, std::move(options), enabled, false, std::nullopt};
  return s;
}

ChoiceOption tone_option(std::string title, Tone tone, bool selected = false) {
  return ChoiceOption{std::move(title), SettingsIntent{SettingsIntent::defaultTone{tone}}, selected};
}

SettingsControl control(SettingsIntent intent, bool enabled) {
  return SettingsControl{"c", "Try again", ControlRole{ControlRole::secondary{}}, std::move(intent), enabled, false};
}

TEST(MenuBarState, TheDefaultToneMenuWithTheAppOverrideAndTheNotice) {
  MenuBarInputs in = ready_inputs();
  in.account = "ada@example.com";
  in.writing_style = style(true, {tone_option("Formal", Tone::formal), tone_option("Casual", Tone::casual, true),
                                  ChoiceOption{"Other", SettingsIntent{SettingsIntent::shown{}}, false},
                                  tone_option("Match the page", Tone::matchPage)});
  in.writing_style->app_tones = {AppTone{"[\"macos\",\"com.example.other\"]", "Friendly", false},
                                 AppTone{"[\"macos\",\"com.example.notes\"]", "Concise", false},
                                 AppTone{"[\"macos\",\"com.example.notes\"]", "Off", true}};
  in.writing_style->message = "Couldn't load your tones";
  in.writing_style->notice_action = control(SettingsIntent{SettingsIntent::accountTryAgain{}}, true);
  in.front_app = MenuApp{"com.Example.Notes", "Notes"};
  const MenuBarState menu = state(in);

  const MenuItem* tones = find(menu.items, "menu.defaultTone");
  ASSERT_NE(tones, nullptr);
  const auto tone = [](Tone t) { return MenuIntent{MenuIntent::defaultTone{t}}; };
  EXPECT_EQ(
      *tones,
      (MenuItem)sub(
          "menu.defaultTone", "Default tone", MenuSymbol::defaultTone,
          {act("menu.defaultTone.formal", "Formal", tone(Tone::formal)),
           act("menu.defaultTone.casual", "Casual", tone(Tone::casual)).selected(),
           act("menu.defaultTone.matchPage", "Match the page", tone(Tone::matchPage)),
           sep("menu.separator.defaultTone.app"), hdr("menu.defaultTone.appOverride", "App setting for Notes: Off"),
           act("menu.defaultTone.appsSettings", "Apps settings\u2026", the<MenuIntent::appsSettings>()),
           sep("menu.separator.defaultTone.notice"), hdr("menu.defaultTone.notice", "Couldn't load your tones"),
           act("menu.defaultTone.noticeAction", "Try again", the<MenuIntent::toneTryAgain>())}));
  // The tone menu sits between the status separator and the dictionary.
  const auto order = ids(menu.items);
  EXPECT_EQ(order.at(2), "menu.separator.status");
  EXPECT_EQ(order.at(3), "menu.defaultTone");
  EXPECT_EQ(order.at(4), "menu.dictionary");
  EXPECT_EQ(find(menu.items, "menu.account")->title, "ada@example.com");
}

TEST(MenuBarState, TheAppOverrideAndNoticeNeedWhatTheyShow) {
  const auto rows_of = [](const MenuBarInputs& in) {
    const MenuBarState menu = state(in);
    const MenuItem* tones = find(menu.items, "menu.defaultTone");
    return tones ? ids(tones->children) : std::vector<std::string>{"no tone menu"};
  };
  MenuBarInputs in = ready_inputs();
  in.writing_style = style(true, {tone_option("Formal", Tone::formal)});
  in.writing_style->app_tones = {AppTone{"[\"macos\",\"com.example.notes\"]", "Concise", false}};

  EXPECT_EQ(rows_of(in), std::vector<std::string>{"menu.defaultTone.formal"});  // no front application
  in.front_app = MenuApp{"com.example.mail", "Mail"};
  EXPECT_EQ(rows_of(in), std::vector<std::string>{"menu.defaultTone.formal"});  // no entry of its own
  in.front_app = MenuApp{"not a bundle id", "Notes"};
  EXPECT_EQ(rows_of(in), std::vector<std::string>{"menu.defaultTone.formal"});  // refused identifier
  in.front_app = MenuApp{"com.example.notes", "Notes"};
  EXPECT_EQ(find(state(in).items, "menu.defaultTone.appOverride")->title, "App setting for Notes: Concise");

  in.front_app.reset();
  in.writing_style->notice_action = control(SettingsIntent{SettingsIntent::accountTryAgain{}}, true);
  EXPECT_EQ(rows_of(in), std::vector<std::string>{"menu.defaultTone.formal"});  // an action without a message
  in.writing_style->message = "Sign in to choose a tone";
  in.writing_style->notice_action = control(SettingsIntent{SettingsIntent::signIn{}}, false);
  const MenuBarState menu = state(in);
  const MenuItem* action = find(menu.items, "menu.defaultTone.noticeAction");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->intent, the<MenuIntent::toneSignIn>());
  EXPECT_FALSE(action->enabled);
  EXPECT_FALSE(allows(menu, the<MenuIntent::toneSignIn>()));

  in.writing_style->default_tone.reset();
  EXPECT_EQ(rows_of(in), std::vector<std::string>{"no tone menu"});
}

TEST(MenuBarState, AllowsOnlyWhatAnEnabledRowOffers) {
  const auto tone = [](Tone t) { return MenuIntent{MenuIntent::defaultTone{t}}; };
  MenuBarInputs listed = ready_inputs();
  listed.writing_style = style(true, {tone_option("Formal", Tone::formal)});
  MenuBarInputs disabled = listed;
  disabled.writing_style->default_tone->enabled = false;

  EXPECT_TRUE(allows(state(listed), tone(Tone::formal)));
  EXPECT_FALSE(allows(state(listed), tone(Tone::casual)));
  EXPECT_FALSE(allows(state(disabled), tone(Tone::formal)));
  EXPECT_FALSE(allows(state(ready_inputs()), tone(Tone::formal)));

  // A disabled submenu hides its rows, enabled or not.
  MenuBarState menu = state(ready_inputs());
  EXPECT_TRUE(allows(menu, the<MenuIntent::account>()));
  for (auto& item : menu.items) {
    if (item.id == "menu.account") item.enabled = false;
  }
  EXPECT_FALSE(allows(menu, the<MenuIntent::account>()));
  // Nothing offers a status action the status does not have.
  EXPECT_FALSE(allows(menu, the<MenuIntent::openSetup>()));
  EXPECT_TRUE(allows(menu, the<MenuIntent::quit>()));
}

}  // namespace
}  // namespace velunor::features::menu_bar_state_tests
