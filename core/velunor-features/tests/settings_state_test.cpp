// The settings display record and the intents it offers, built from models
// reached through their inputs and a plain formatter.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "settings_fixture.hpp"
#include "velunor/features/settings/state/settings_state.hpp"
#include "velunor/features/settings/state/update_window.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/copy/vocabulary.hpp"

namespace velunor::features::settings::state_test {

using namespace fixture;
using generated::KeyRegistration;
using generated::SettingsState;
using state::SettingsFacts;

class SettingsStateTest : public ::testing::Test {
 protected:
  SettingsState of(const SettingsModel& model, bool phone = false) {
    return state::of(model, SettingsFacts{formatter_, links_, "1.4", phone});
  }
  bool offers(const SettingsModel& model, generated::SettingsIntent intent) { return state::offers(of(model), intent); }

  testing::PlainFormatter formatter_;
  links::Links links_ =
      links::Links::checked("https://example.com/account", "https://example.com/privacy", "https://example.com/apps");
};

generated::RegistrationReading reading_with(KeyRegistration status) {
  return {std::move(status), {}, {generated::ReplacementShortcut::unavailable{}}};
}

TEST_F(SettingsStateTest, ShortcutRowsAndTheirControls) {
  SettingsModel one(start({K::rightCommand}));
  const auto single = of(one).shortcuts;
  ASSERT_EQ(single.rows.size(), 1U);
  EXPECT_EQ(single.rows[0].name, "right ⌘");
  EXPECT_EQ(single.rows[0].change.id, "settings.shortcuts.change");
  EXPECT_EQ(single.rows[0].change.intent, generated::SettingsIntent{I::change{}});
  EXPECT_EQ(single.rows[0].remove.id, "settings.shortcuts.remove.rightCommand");
  EXPECT_FALSE(single.rows[0].remove.enabled) << "the only key";
  EXPECT_TRUE(single.add.enabled);

  SettingsModel two(start({K::fn, K::f5}));
  const auto pair = of(two).shortcuts;
  ASSERT_EQ(pair.rows.size(), 2U);
  EXPECT_EQ(pair.rows[0].change.id, "settings.shortcuts.change");
  EXPECT_EQ(pair.rows[1].change.id, "settings.shortcuts.change.f5");
  EXPECT_EQ(pair.rows[1].change.intent, generated::SettingsIntent{I::changeKey{K::f5}});
  EXPECT_TRUE(pair.rows[0].remove.enabled && pair.rows[1].remove.enabled);

  SettingsModel none(start({}));
  feed(none, {SettingsInput::Registration{reading_with({KeyRegistration::untrusted{K::fn}})}});
  const auto empty = of(none).shortcuts;
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.notice, protocol::copy::completion_untrusted("fn")) << "no rows: the problem shows at section level";
  ASSERT_TRUE(empty.notice_action.has_value());
  EXPECT_EQ(empty.notice_action->id, "settings.shortcuts.openAccessibility");
}

TEST_F(SettingsStateTest, RegistrationNoticesByWhoseProblemItIs) {
  struct Row {
    const char* what;
    KeyRegistration status;
    bool recording;
    std::optional<std::string> notice;
    bool editable;
  };
  const Row rows[] = {
      {"paused by the setup window",
       {KeyRegistration::paused{}},
       false,
       "Finish choosing a key in the setup window first.",
       false},
      {"paused by this window's recording", {KeyRegistration::paused{}}, true, std::nullopt, false},
      {"suspended", {KeyRegistration::suspended{}}, false, "Velunor is paused", true},
      {"no key", {KeyRegistration::noKey{}}, false, "No talk key is chosen.", true},
      {"registered", {KeyRegistration::registered{K::rightOption}}, false, std::nullopt, true},
  };
  for (const auto& row : rows) {
    SettingsModel model(start());
    send(model, I::select{generated::SettingsPane::shortcuts});
    if (row.recording) send(model, I::add{});
    feed(model, {SettingsInput::Registration{reading_with(row.status)}});
    const auto section = of(model).shortcuts;
    EXPECT_EQ(section.notice, row.notice) << row.what;
    EXPECT_EQ(section.announcement, row.notice) << row.what;
    EXPECT_EQ(section.add.enabled, row.editable) << row.what;
    EXPECT_EQ(section.rows[0].change.enabled, row.editable) << row.what;
  }

  SettingsModel rejected(start({K::fn, K::f5}));
  generated::RegistrationReading reading{{KeyRegistration::rejected{K::fn, generated::KeyConflict::globeShowsEmoji}},
                                         {},
                                         {generated::ReplacementShortcut::unavailable{}}};
  feed(rejected, {SettingsInput::Registration{reading}});
  const auto section = of(rejected).shortcuts;
  EXPECT_FALSE(section.notice.has_value()) << "the row carries it";
  EXPECT_TRUE(section.notice_refuses);
  EXPECT_EQ(section.rows[0].notice, "macOS uses this one to show emoji");
  EXPECT_TRUE(section.rows[0].notice_refuses);
  EXPECT_EQ(section.rows[0].action->id, "settings.shortcuts.notice.fn");
  EXPECT_FALSE(section.rows[1].notice.has_value()) << "another key's status is not this row's";
  EXPECT_EQ(section.announcement, "fn: macOS uses this one to show emoji");
}

// Where no pressed key can be recorded, a control that would record one
// opens no sheet and pauses no talk key: the section says why instead, as a
// notice of its own beside a refused key's row, with no button of the
// refusal's, until the pane is shown anew. Where keys are recorded, the same
// press opens the sheet.
TEST_F(SettingsStateTest, WhereNoKeyCanBeRecordedTheRecordControlsSayWhyAndOpenNoSheet) {
  using protocol::copy::Vocabulary;
  struct Row {
    Vocabulary vocabulary;
    generated::SettingsIntent intent;
    bool opens;
    std::string says;
  };
  const Row rows[] = {
      {Vocabulary::kde, {I::change{}}, true, ""},
      {Vocabulary::kdeGlobalShortcuts, {I::change{}}, false, "sign in to an X11 session"},
      {Vocabulary::kdeGlobalShortcuts, {I::add{}}, false, "sign in to an X11 session"},
      {Vocabulary::kdeGlobalShortcuts, {I::changeKey{K::f5}}, false, "sign in to an X11 session"},
      {Vocabulary::gnomeWithoutGlobalKeys, {I::add{}}, false, "GNOME on Xorg"},
  };
  // Run in the row's words, which are put back however the case ends.
  const auto check = [&](const Row& row, bool rejected) {
    SettingsModel model(start({K::fn, K::f5}));
    send(model, I::select{generated::SettingsPane::shortcuts});
    if (rejected) {
      feed(model, {SettingsInput::Registration{
                      reading_with({KeyRegistration::rejected{K::fn, generated::KeyConflict::systemShortcut}})}});
    }
    const auto effects = send(model, row.intent);
    EXPECT_EQ(model.recording, row.opens);
    const auto section = of(model).shortcuts;
    if (row.opens) {
      EXPECT_EQ(names(effects), (std::vector<std::string>{"PauseForRecording", "OpenRecordingSheet"}));
      EXPECT_TRUE(section.recording);
      return;
    }
    EXPECT_TRUE(effects.empty()) << names(effects).size() << " effects";
    EXPECT_FALSE(section.recording);
    ASSERT_TRUE(section.notice);
    EXPECT_NE(section.notice->find(row.says), std::string::npos) << *section.notice;
    EXPECT_EQ(section.announcement, section.notice);
    EXPECT_FALSE(section.notice_action);
    EXPECT_FALSE(section.notice_refuses);
    if (protocol::copy::words().no_global_keys.empty())
      EXPECT_EQ(section.rows[0].notice.has_value(), rejected) << "the refused key's row keeps its own";
    else
      EXPECT_TRUE(section.rows.empty()) << "a key is listed where none is heard";
    EXPECT_TRUE(section.add.enabled);
    send(model, I::shown{});
    if (protocol::copy::words().no_global_keys.empty())
      EXPECT_NE(of(model).shortcuts.notice, section.notice) << "shown anew";
    else
      EXPECT_EQ(of(model).shortcuts.notice, section.notice) << "the desktop's own fact went";
  };
  for (const auto& row : rows) {
    for (const bool rejected : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "row " << &row - rows << (rejected ? ", fn refused" : ""));
      protocol::copy::use_vocabulary(row.vocabulary);
      check(row, rejected);
      protocol::copy::use_vocabulary(Vocabulary::mac);
    }
  }
}

// Where the desktop lets no key be heard, the shortcuts list no key and
// offer nothing to listen again: the section says why and what to do, as
// the setup's key page does. Elsewhere the key that could not be listened
// for keeps its row, its sentence and its Try again.
TEST_F(SettingsStateTest, WhereTheDesktopHearsNoKeyTheShortcutsPromiseNone) {
  using protocol::copy::Vocabulary;
  for (const auto vocabulary :
       {Vocabulary::gnomeWithoutGlobalKeys, Vocabulary::xdgDesktopWithoutGlobalKeys, Vocabulary::kdeGlobalShortcuts}) {
    SCOPED_TRACE(protocol::copy::name(vocabulary));
    protocol::copy::use_vocabulary(vocabulary);
    const std::string unheard(protocol::copy::words().no_global_keys);
    SettingsModel model(start({K::f8}));
    send(model, I::select{generated::SettingsPane::shortcuts});
    feed(model, {SettingsInput::Registration{reading_with({KeyRegistration::failed{K::f8}})}});
    const auto section = of(model).shortcuts;
    protocol::copy::use_vocabulary(Vocabulary::mac);
    if (unheard.empty()) {
      ASSERT_EQ(section.rows.size(), 1u);
      ASSERT_TRUE(section.rows[0].notice);
      EXPECT_NE(section.rows[0].notice->find("couldn't listen"), std::string::npos) << *section.rows[0].notice;
      ASSERT_TRUE(section.rows[0].action);
      EXPECT_EQ(section.rows[0].action->title, "Try again");
      continue;
    }
    EXPECT_TRUE(section.rows.empty()) << section.rows.size() << " keys listed";
    EXPECT_EQ(section.notice, unheard);
    EXPECT_EQ(section.announcement, unheard);
    EXPECT_FALSE(section.notice_action);
    EXPECT_FALSE(section.notice_refuses);
    EXPECT_FALSE(section.replace_selected);
  }
}

TEST_F(SettingsStateTest, GeneralSectionLoginAndUpdateHint) {
  SettingsModel unread(start());
  const auto login = of(unread).general.login;
  EXPECT_FALSE(login.on);
  EXPECT_FALSE(login.enabled) << "not read yet";
  EXPECT_FALSE(login.hint.has_value());
  EXPECT_FALSE(of(unread).general.login_action.has_value());

  SettingsModel approval(start());
  feed(approval, {SettingsInput::LoginRead{std::nullopt, generated::LoginStatus::needsApproval}});
  const auto waiting = of(approval).general;
  EXPECT_TRUE(waiting.login.on && waiting.login.enabled);
  EXPECT_EQ(waiting.login.hint, "Allow Velunor in Login Items to open it when you log in.");
  ASSERT_TRUE(waiting.login_action.has_value());
  EXPECT_EQ(waiting.login_action->id, "settings.general.openLoginItems");

  constexpr std::int64_t kChecked = 1'700'000'000'000;
  struct Row {
    const char* what;
    std::int64_t last_checked;
    std::string elapsed;
  };
  const Row rows[] = {
      {"30 s before", kChecked - 30'000, "60"},
      {"10 min before", kChecked - 600'000, "600"},
      {"in the future", kChecked + 5'000'000, "60"},
      {"at the earliest time", std::numeric_limits<std::int64_t>::min(),
       std::to_string((static_cast<std::uint64_t>(kChecked) + (std::uint64_t{1} << 63)) / 1000)},
  };
  for (const auto& row : rows) {
    SettingsModel model(with_updater(start(), idle(row.last_checked)));
    send(model, I::shown{}, static_cast<std::uint64_t>(kChecked));
    const auto updates = of(model).general.updates;
    ASSERT_TRUE(updates.has_value()) << row.what;
    EXPECT_EQ(updates->hint, protocol::copy::settings_up_to_date_checked_line("Velunor", "1.4", row.elapsed))
        << row.what;
  }
  SettingsModel off(with_updater(start(), {generated::UpdaterState::off{}}));
  EXPECT_FALSE(of(off).general.updates.has_value());
}

TEST_F(SettingsStateTest, StatesThatDifferOnlyInAHintDiffer) {
  SettingsModel failed(start());
  feed(failed, {SettingsInput::LoginRead{true, generated::LoginStatus::off}});
  SettingsModel plain(start());
  feed(plain, {SettingsInput::LoginRead{std::nullopt, generated::LoginStatus::off}});
  auto a = of(failed);
  auto b = of(plain);
  EXPECT_NE(a, b);
  a.general.login.hint.reset();
  EXPECT_EQ(a, b) << "the hint is the only difference";
}

TEST(SettingsAccountAction, EveryStatusHasItsButton) {
  using S = service::ServiceStatus;
  using A = state::AccountAction;
  struct Row {
    S status;
    bool manage_link;
    std::optional<A> action;
  };
  const Row rows[] = {
      {S::unreachable, false, A::tryAgain},
      {S::failed, false, A::tryAgain},
      {S::deviceKeyLocked, false, A::tryAgain},
      {S::signInRequired, false, A::signIn},
      {S::updateRequired, false, std::nullopt},
      {S::unsupportedBuild, false, std::nullopt},
      {S::deviceKeyUnavailable, false, std::nullopt},
      {S::accountDeletionPending, true, A::manageAccount},
      {S::accountDeletionPending, false, std::nullopt},
      {S(0), false, std::nullopt},
      {S(42), false, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(state::account_action(row.status, row.manage_link), row.action) << row.status;
  }
}

TEST_F(SettingsStateTest, AppRowsFollowTheDisplayOrder) {
  ReadingShape shape;
  shape.apps = {app_json("com.zed", "casual"), app_json("com.alpha", "off")};
  auto model = loaded(start(), shape);
  feed(model, {SettingsInput::AppNamesRead{model.app_names_generation, {{"com.zed", "Zed"}, {"com.alpha", "Alpha"}}}});
  const auto apps = of(model).apps;
  ASSERT_EQ(apps.rows.size(), 2U);
  EXPECT_EQ(apps.rows[0].name, "Alpha");
  EXPECT_EQ(apps.rows[0].style.id, "settings.apps.0.style");
  EXPECT_EQ(apps.rows[0].id, "com.alpha");
  EXPECT_EQ(apps.rows[1].name, "Zed");
  EXPECT_EQ(apps.rows[1].style.id, "settings.apps.1.style");

  const auto& off = apps.rows[0];
  EXPECT_EQ(off.status, "Velunor stays off");
  EXPECT_TRUE(off.off);
  EXPECT_FALSE(off.context.enabled) << "nothing is sent where the style is off";
  EXPECT_EQ(off.context.label, "Use nearby text in Alpha");
  EXPECT_TRUE(apps.rows[1].context.enabled);
  EXPECT_EQ(apps.rows[1].style.options.back().title, "Always off");
}

TEST_F(SettingsStateTest, PendingWritesMarkOnlyTheirOwnControl) {
  auto model = loaded(start());
  send(model, I::writing{generated::WritingSwitch::allowEmoji, true});
  const auto section = of(model).writing_style;
  ASSERT_EQ(section.toggles.size(), 6U);
  for (const auto& toggle : section.toggles) {
    EXPECT_FALSE(toggle.enabled) << toggle.id;
    EXPECT_EQ(toggle.busy, toggle.id == "settings.writingStyle.allowEmoji") << toggle.id;
  }
  EXPECT_TRUE(section.toggles[5].on) << "the requested value";
  EXPECT_FALSE(section.swearing->busy);
  EXPECT_FALSE(section.default_tone->busy);
}

TEST_F(SettingsStateTest, ClipboardConsentGatesPreferPasteWithoutChangingIt) {
  SettingsModel model(start());
  send(model, I::preferClipboard{true});
  send(model, I::clipboard{false});
  const auto privacy = of(model).privacy;
  EXPECT_FALSE(privacy.clipboard.on);
  EXPECT_TRUE(privacy.prefer_clipboard.on);
  EXPECT_FALSE(privacy.prefer_clipboard.enabled);
  EXPECT_FALSE(offers(model, {I::preferClipboard{false}}));
}

// A service that offers no tone presets rephrases nothing: no default tone,
// no tone that rephrases among an application's styles, and polishing the
// wording shown off and closed, saying why, whatever is stored.
TEST_F(SettingsStateTest, WithoutTonePresetsTheChoicesThatRephraseAreUnavailableAndSayWhy) {
  ReadingShape shape;
  shape.apps = {app_json("com.zed", "casual")};
  // The fixture's stored writing style has the wording polished.
  const auto without = of(loaded(start(), shape, true, false));
  EXPECT_FALSE(without.writing_style.default_tone.has_value());
  ASSERT_EQ(without.writing_style.toggles.size(), 6U);
  const auto& polish = without.writing_style.toggles[3];
  EXPECT_EQ(polish.id, "settings.writingStyle.tidyGrammar");
  EXPECT_FALSE(polish.on);
  EXPECT_FALSE(polish.enabled);
  EXPECT_EQ(polish.hint,
            "Your service doesn't rephrase, so Polish wording and the Professional, Friendly and Concise "
            "tones aren't available: your wording is kept as you say it.");
  EXPECT_TRUE(without.writing_style.toggles[0].enabled) << "the other switches stay";
  ASSERT_EQ(without.apps.rows.size(), 1U);
  std::vector<std::string> titles;
  for (const auto& option : without.apps.rows[0].style.options) titles.push_back(option.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Casual", "Keep code words", "Match destination", "Always off"}));

  const auto with = of(loaded(start(), shape, true, true));
  EXPECT_TRUE(with.writing_style.default_tone.has_value());
  EXPECT_TRUE(with.writing_style.toggles[3].enabled);
  EXPECT_EQ(with.apps.rows[0].style.options.size(), 7U);
}

TEST_F(SettingsStateTest, PhoneShowsNoDefaultToneHint) {
  const auto model = loaded(start());
  EXPECT_TRUE(of(model, false).writing_style.default_tone->hint.has_value());
  EXPECT_FALSE(of(model, true).writing_style.default_tone->hint.has_value());
  EXPECT_TRUE(of(model, true).phone.keyboard_row.has_value());
  EXPECT_FALSE(of(model, false).phone.keyboard_row.has_value());
}

TEST_F(SettingsStateTest, ProfessionChoiceAndWordList) {
  struct Row {
    const char* what;
    std::string profession;
    std::string word_list;
    bool has_word_list;
    bool word_list_on;
  };
  const Row rows[] = {
      {"other", "other", "", false, false},
      {"none set", "", "", false, false},
      {"vet with the list unset", "vet", "", true, true},
      {"vet with the list off", "vet", "false", true, false},
  };
  for (const auto& row : rows) {
    ReadingShape shape;
    shape.profession = row.profession;
    shape.word_list = row.word_list;
    const auto section = of(loaded(start(), shape)).profession;
    EXPECT_EQ(section.word_list.has_value(), row.has_word_list) << row.what;
    if (section.word_list) {
      EXPECT_EQ(section.word_list->on, row.word_list_on) << row.what;
    }
    EXPECT_EQ(section.profession.placeholder.has_value(), row.profession.empty()) << row.what;
  }
}

// Which intents a state offers, for states reached through inputs.
TEST_F(SettingsStateTest, Offers) {
  struct Row {
    const char* what;
    std::function<SettingsModel()> model;
    generated::SettingsIntent intent;
    bool offered;
  };
  const auto plain = [] { return SettingsModel(start()); };
  const auto two_keys = [] { return SettingsModel(start({K::rightOption, K::fn})); };
  const auto recording = [] {
    SettingsModel m(start({K::rightOption, K::fn}));
    send(m, I::add{});
    return m;
  };
  const auto locale = [](bool writable, bool write) {
    return [=] {
      SettingsModel m(start());
      send(m, I::shown{});
      feed(m, {SettingsInput::LocaleRead{readings::LocaleReading{3, wire::Locale::britishEnglish, writable},
                                         m.locale_engine.generation}});
      if (write) send(m, I::locale{wire::Locale::americanEnglish});
      return m;
    };
  };
  const auto locale_loading = [] {
    SettingsModel m(start());
    send(m, I::shown{});
    return m;
  };
  const auto replacement = [](bool present) {
    return [=] {
      SettingsModel m(start());
      generated::RegistrationReading r = registered(K::rightOption);
      if (present)
        r.replacement = {
            generated::ReplacementShortcut::rejected{K::rightOption, generated::KeyConflict::systemShortcut}};
      feed(m, {SettingsInput::Registration{r}});
      return m;
    };
  };
  const auto with_app = [](bool saving) {
    return [=] {
      ReadingShape shape;
      shape.apps = {app_json("com.example.editor")};
      auto m = loaded(start(), shape);
      if (saving) send(m, I::context{false});
      return m;
    };
  };
  const auto mover = [](bool move, bool fail, bool reopen) {
    return [=] {
      SettingsModel m(with_updater(start(), idle(), true));
      if (move) send(m, I::moveToApplications{});
      if (fail) feed(m, {SettingsInput::Moved{generated::AppMoveOutcome::failed}});
      if (reopen) send(m, I::moveWindowOpened{});
      return m;
    };
  };
  const auto updater = [] { return SettingsModel(with_updater(start(), idle())); };

  const Row rows[] = {
      {"select", plain, {I::select{generated::SettingsPane::apps}}, true},
      {"shown", plain, {I::shown{}}, true},
      {"showing", plain, {I::showing{false}}, true},
      {"left", plain, {I::left{}}, true},
      {"window key", plain, {I::windowKey{true}}, true},
      {"application active", plain, {I::applicationActive{false}}, true},
      {"listening", plain, {I::listening{true}}, true},
      {"registration changed", plain, {I::registrationChanged{}}, true},
      {"account shown", plain, {I::accountShown{}}, true},
      {"update window opened", plain, {I::updateWindowOpened{true}}, true},
      {"update window closed", plain, {I::updateWindowClosed{}}, true},
      {"update required", plain, {I::updateRequired{}}, true},
      {"move window opened", plain, {I::moveWindowOpened{}}, true},
      {"sounds on", plain, {I::sounds{true}}, true},
      {"sounds off", plain, {I::sounds{false}}, true},
      {"a later row's key", two_keys, {I::changeKey{K::fn}}, true},
      {"the first row's key", two_keys, {I::changeKey{K::rightOption}}, false},
      {"a later key while recording", recording, {I::changeKey{K::fn}}, false},
      {"remove with one key", plain, {I::removeShortcut{K::rightOption}}, false},
      {"remove with two keys", two_keys, {I::removeShortcut{K::rightOption}}, true},
      {"locale loaded and writable", locale(true, false), {I::locale{wire::Locale::americanEnglish}}, true},
      {"locale read-only", locale(false, false), {I::locale{wire::Locale::americanEnglish}}, false},
      {"locale writing", locale(true, true), {I::locale{wire::Locale::americanEnglish}}, false},
      {"locale loading", locale_loading, {I::locale{wire::Locale::americanEnglish}}, false},
      {"locale absent", plain, {I::locale{wire::Locale::americanEnglish}}, false},
      {"replacement row rejected", replacement(true), {I::openKeyboardSettings{}}, true},
      {"no replacement row", replacement(false), {I::openKeyboardSettings{}}, false},
      {"remove an app", with_app(false), {I::removeApp{"com.example.editor"}}, true},
      {"remove an app while saving", with_app(true), {I::removeApp{"com.example.editor"}}, false},
      {"an app's style", with_app(false), {I::appStyle{"com.example.editor", wire::AppStyle::formal}}, true},
      {"move", mover(false, false, false), {I::moveToApplications{}}, true},
      {"move while moving", mover(true, false, false), {I::moveToApplications{}}, false},
      {"move after a failure", mover(true, true, false), {I::moveToApplications{}}, false},
      {"move after the window opened again", mover(true, true, true), {I::moveToApplications{}}, true},
      {"look for an update", updater, {I::lookForUpdate{}}, true},
      {"install without an updater", plain, {I::installUpdate{}}, false},
      {"the login item before it was read", plain, {I::loginItem{true}}, false},
  };
  for (const auto& row : rows) EXPECT_EQ(offers(row.model(), row.intent), row.offered) << row.what;
}

TEST(UpdateWindow, ManualAndRequiredWindows) {
  using S = generated::UpdaterState;
  using F = generated::UpdaterFailure;
  struct Row {
    const char* what;
    model::UpdateWindowFacts facts;
    bool needs_move;
    std::vector<std::string> sentences;
    std::vector<std::string> controls;  // "title enabled busy"
  };
  const Row rows[] = {
      {"manual without an updater",
       {std::nullopt, true, true},
       false,
       {"Updates aren’t available in this build."},
       {"Close 1 0"}},
      {"manual and up to date", {idle(1), true, true}, false, {"Velunor 1.4 is up to date."}, {"Close 1 0"}},
      {"manual with an update",
       {version_state("available"), true, true},
       false,
       {"Velunor 2.0 is available.", "The update takes a few seconds and keeps your settings."},
       {"Close 1 0", "Update to 2.0 1 0"}},
      {"manual and offline",
       {failed(F::offline), true, true},
       false,
       {"Couldn't check for updates. Check your connection and try again."},
       {"Close 1 0", "Try Again 1 0"}},
      {"manual from a disk image that needs moving",
       {failed(F::runningFromDiskImage), true, true},
       true,
       {"Drag the app to Applications and open it from there to get updates."},
       {"Close 1 0", "Move to Applications 1 0"}},
      {"required while downloading",
       {version_state("downloading"), false, true},
       false,
       {"This version (1.4) can no longer talk to Velunor's servers.",
        "The update takes a few seconds and keeps your settings."},
       {"Not now 1 0", "Update to 2.0 0 1"}},
      {"required while checking",
       {S{S::checking{}}, false, true},
       false,
       {"This version (1.4) can no longer talk to Velunor's servers.", "Looking for the update…"},
       {"Not now 1 0", "Quit Velunor 1 0"}},
  };
  for (const auto& row : rows) {
    const auto window = state::window_state(row.facts, row.needs_move, std::nullopt, "1.4");
    EXPECT_EQ(window.sentences, row.sentences) << row.what;
    std::vector<std::string> controls;
    for (const auto& c : window.controls) {
      controls.push_back(c.title + " " + std::to_string(c.enabled) + " " + std::to_string(c.busy));
    }
    EXPECT_EQ(controls, row.controls) << row.what;
  }

  const auto without = state::update_window_without_core("");
  EXPECT_TRUE(without.visible);
  EXPECT_FALSE(without.manual);
  EXPECT_EQ(without.heading, "Update Velunor to carry on");
  EXPECT_EQ(without.sentences, (std::vector<std::string>{"This version () can no longer talk to Velunor's servers.",
                                                         "Install the latest build of Velunor, then open it again."}));
  ASSERT_EQ(without.controls.size(), 2U);
  EXPECT_EQ(without.controls[0].id, "update.notNow");
  EXPECT_EQ(without.controls[1].id, "update.quit");
}

TEST_F(SettingsStateTest, UpdateWindowAnnouncesAChangedSentence) {
  SettingsModel model(with_updater(start(), {generated::UpdaterState::checking{}}));
  send(model, I::updateWindowOpened{true});
  EXPECT_FALSE(of(model).update.announcement.has_value()) << "opening is no change of sentence";
  feed(model, {SettingsInput::UpdaterStateChanged{idle(9)}});
  EXPECT_EQ(of(model).update.announcement, "Velunor 1.4 is up to date.");
  feed(model, {SettingsInput::UpdaterStateChanged{idle(10)}});
  EXPECT_FALSE(of(model).update.announcement.has_value()) << "the same sentence";

  SettingsModel none(start());
  const auto state = of(none);
  EXPECT_FALSE(state.update.state.has_value());
  EXPECT_FALSE(state.move_window.offered);
}

}  // namespace velunor::features::settings::state_test
