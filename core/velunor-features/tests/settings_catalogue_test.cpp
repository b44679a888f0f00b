// The settings examples: the driver that runs one example on the real
// settings model with scripted stand-ins for its sources, and the fixed
// desktop and phone lists it produces.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue_documents.hpp"
#include "velunor/features/settings/engine/engine_message.hpp"
#include "velunor/features/testing/fixture/catalogue_context.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/features/testing/settings/settings_driver.hpp"
#include "velunor/features/testing/settings/settings_fixture.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::settings::catalogue_test {

using catalogue::Driver;
using catalogue::EffectRole;
using catalogue::Net;
using catalogue::SettingsFixture;
using generated::SettingsCatalogueEntry;
using generated::SettingsPane;
using generated::SettingsState;
using model::SettingsEffect;
using protocol::generated::Platform;
using I = generated::SettingsIntent;
using K = context::HoldKey;
namespace wire = protocol::generated;

const std::vector<std::string> kDesktop{"general",
                                        "general-login-approval",
                                        "general-locale-saving",
                                        "general-locale-changed-elsewhere",
                                        "general-locale-offline",
                                        "general-signed-out",
                                        "general-no-origin",
                                        "general-bar-choices",
                                        "shortcuts",
                                        "shortcuts-multiple",
                                        "shortcuts-partial-conflict",
                                        "shortcuts-rejected",
                                        "shortcuts-untrusted",
                                        "shortcuts-choosing-in-setup",
                                        "recording-waiting",
                                        "recording-duplicate",
                                        "recording-refused",
                                        "recording-unsupported",
                                        "recording-too-short",
                                        "recording-accepted",
                                        "recording-shift",
                                        "microphone",
                                        "microphone-fallback",
                                        "microphone-chosen-missing",
                                        "microphone-blocked",
                                        "setup-set-your-own",
                                        "writing-style",
                                        "writing-style-saving",
                                        "writing-style-changed-elsewhere",
                                        "writing-style-offline",
                                        "writing-style-lost-then-offline",
                                        "writing-style-signed-out",
                                        "writing-style-no-origin",
                                        "apps",
                                        "apps-empty",
                                        "apps-unknown-name",
                                        "apps-choosing",
                                        "apps-saving",
                                        "apps-full",
                                        "apps-cannot-keep",
                                        "apps-changed-elsewhere",
                                        "apps-offline",
                                        "apps-context-off",
                                        "privacy",
                                        "privacy-clipboard-on",
                                        "privacy-context-saving",
                                        "privacy-changed-elsewhere",
                                        "privacy-offline",
                                        "privacy-signed-out",
                                        "privacy-no-origin",
                                        "general-updates-up-to-date",
                                        "general-updates-ready",
                                        "update-window-found",
                                        "update-window-looking",
                                        "manual-checking",
                                        "manual-current",
                                        "manual-found",
                                        "manual-offline",
                                        "manual-unavailable",
                                        "manual-disk-image",
                                        "move-offer",
                                        "move-refused",
                                        "settings-replace-row",
                                        "settings-replace-row-space",
                                        "settings-replace-row-rejected",
                                        "profession",
                                        "profession-vet",
                                        "profession-something-else"};

const std::vector<std::string> kPhone{"general",
                                      "general-locale-saving",
                                      "general-locale-offline",
                                      "general-signed-out",
                                      "general-no-origin",
                                      "writing-style",
                                      "writing-style-saving",
                                      "writing-style-changed-elsewhere",
                                      "writing-style-offline",
                                      "writing-style-signed-out",
                                      "writing-style-no-origin"};

// The cases that end with the key-recording sheet still open.
const std::set<std::string> kSheetOpen{"recording-waiting",     "recording-duplicate", "recording-refused",
                                       "recording-unsupported", "recording-too-short", "recording-accepted",
                                       "recording-shift",       "setup-set-your-own"};

std::string sentence(engine::EngineMessage message) { return message.sentence(false); }

class SettingsCatalogue : public ::testing::Test {
 protected:
  SettingsFixture fixture() const {
    auto parsed = SettingsFixture::parse(features::testing::catalogue_documents::read("settings.json"));
    EXPECT_TRUE(parsed);
    return std::move(parsed).value();
  }

  state::SettingsFacts facts(bool phone = false) { return {formatter_, context_.links(), "1.4.2", phone}; }

  Driver driver(bool source, SettingsPane pane, std::optional<generated::UpdaterState> updater = std::nullopt,
                bool needs_move = false) {
    return Driver::setup(source, pane, facts(), 1717243200000, std::move(updater), needs_move);
  }

  static void opening(Driver& d) {
    d.send({I::showing{true}});
    d.send({I::windowKey{true}});
    d.send({I::shown{}});
  }

  static SettingsState shown(const Driver& d) { return state::of(d.model, d.environment); }

  // The preferences of the apps pane over the realistic document.
  wire::Preferences reading() const {
    const auto document = fixture();
    return document.preferences(7, std::nullopt, std::nullopt, document.drawn_apps(document.data.drawn_apps.size()))
        .value();
  }

  std::map<std::string, SettingsCatalogueEntry> desktop() {
    std::map<std::string, SettingsCatalogueEntry> by_id;
    auto entries = fixture().catalogue(formatter_, context_);
    EXPECT_TRUE(entries);
    if (!entries) return by_id;
    for (auto& entry : *entries) by_id.emplace(entry.id, std::move(entry));
    return by_id;
  }

  features::testing::PlainFormatter formatter_;
  context::AppContext context_ = features::fixture::catalogue_context(Platform::macos, std::nullopt);
};

TEST_F(SettingsCatalogue, AnswersEachEffectByItsRole) {
  using S = SettingsEffect;
  using R = EffectRole;
  const std::vector<std::pair<SettingsEffect, EffectRole>> cases{
      {{engine::AccountCall{engine::PreferencesRead{}, 1}}, R::serverRequest},
      {{engine::LocaleCall{engine::PreferencesRead{}, 1}}, R::serverRequest},
      {{S::ReadAppNames{{"org.sample.one"}, 1}}, R::appNames},
      {{S::ReadLocal{}}, R::readLocal},
      {{S::WriteLocal{{generated::LocalSettingChange::sounds{true}}}}, R::writeLocal},
      {{S::BarChanged{}}, R::dropped},
      {{S::ReadLogin{}}, R::readLogin},
      {{S::SetLogin{true}}, R::setLogin},
      {{S::OpenLoginItems{}}, R::dropped},
      {{S::ReadRegistration{}}, R::readRegistration},
      {{S::RefreshRegistration{}}, R::dropped},
      {{S::RetryRegistration{}}, R::dropped},
      {{S::PauseForRecording{false}}, R::registrationAfterRecording},
      {{S::OpenPlatformSettings{generated::PlatformSettingsPane::keyboard}}, R::openPlatformSettings},
      {{S::ReadAutomaticInstalls{}}, R::readAutomaticInstalls},
      {{S::SetAutomaticInstalls{true}}, R::setAutomaticInstalls},
      {{S::CheckForUpdate{}}, R::dropped},
      {{S::InstallUpdate{}}, R::dropped},
      {{S::MoveToApplications{}}, R::moveAndRelaunch},
      {{S::OpenRecordingSheet{{K::fn}}}, R::openSheet},
      {{S::CloseRecordingSheet{}}, R::closeSheet},
      {{S::MicrophoneListIntent{{generated::MicrophoneInputsIntent::enter{}}}}, R::dropped},
      {{S::ReliabilityChanged{true}}, R::dropped},
      {{S::ChooseApp{1}}, R::chooseApp},
      {{S::OpenSetup{}}, R::dropped},
      {{S::OpenLink{model::CoreLink::privacyNotice}}, R::dropped},
      {{S::Navigate{ports::ShellDestination::dictionary}}, R::dropped},
  };
  std::set<std::size_t> covered;
  for (const auto& [effect, expected] : cases) {
    EXPECT_EQ(catalogue::role(effect), expected) << effect;
    covered.insert(effect.value.index());
  }
  // Every case of the effect type has its row.
  EXPECT_EQ(covered.size(), catalogue::kEffectRoles.size());
}

TEST_F(SettingsCatalogue, GivesTheModelOnlyTheIntentsTheStateOffers) {
  Driver d = driver(false, SettingsPane::general);
  opening(d);
  d.net.push_back({Net::Pending{}});
  const auto before = shown(d);
  // No preferences source: no locale choice to make, no tone to set.
  d.send({I::locale{wire::Locale::americanEnglish}});
  d.send({I::writing{generated::WritingSwitch::tidyGrammar, true}});
  d.send({I::removeShortcut{K::fn}});
  EXPECT_EQ(shown(d), before);
  EXPECT_EQ(d.net.size(), 1U);
  EXPECT_EQ(d.local.hold_keys, std::vector<K>{K::fn});

  // The bar's switches are on the pane: each reaches the local settings.
  d.send({I::sounds{true}});
  EXPECT_TRUE(d.local.sounds);
  EXPECT_TRUE(shown(d).general.sounds.on);
  EXPECT_TRUE(d.effects.empty());
}

TEST_F(SettingsCatalogue, IgnoresKeysWithoutASheet) {
  Driver d = driver(false, SettingsPane::shortcuts);
  opening(d);
  const auto before = shown(d);
  d.key({generated::RecordedKey::hold{K::rightOption}}, generated::KeyPhase::down);
  d.key({generated::RecordedKey::escape{}}, generated::KeyPhase::down);
  d.accept_recording();
  EXPECT_EQ(shown(d), before);
  EXPECT_FALSE(d.sheet);
  EXPECT_EQ(std::move(d).entry("x").sheet, std::nullopt);
}

TEST_F(SettingsCatalogue, LeavesReadsWithoutAnAnswerWaiting) {
  // An empty queue answers nothing: the pane stays in its loading form.
  Driver empty = driver(true, SettingsPane::writingStyle);
  opening(empty);
  EXPECT_TRUE(shown(empty).writing_style.loading);
  EXPECT_TRUE(empty.effects.empty());

  // A pending answer is used up by the read and answers nothing either.
  Driver pending = driver(true, SettingsPane::writingStyle);
  pending.net = {{Net::Pending{}}, {Net::Answered{reading()}}};
  opening(pending);
  EXPECT_TRUE(shown(pending).writing_style.loading);
  ASSERT_EQ(pending.net.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<Net::Answered>(pending.net.front().value));

  Driver answered = driver(true, SettingsPane::writingStyle);
  answered.net = {{Net::Answered{reading()}}};
  opening(answered);
  EXPECT_FALSE(shown(answered).writing_style.loading);
  EXPECT_TRUE(answered.net.empty());
}

TEST_F(SettingsCatalogue, AnswersTheWriteAndItsRereadFromTheQueueInTurn) {
  Driver d = driver(true, SettingsPane::writingStyle);
  d.net = {{Net::Answered{reading()}}, {Net::Offline{}}, {Net::Offline{}}};
  opening(d);
  // The write's outcome is open, so the model reads again; that read finds
  // the server unreachable too.
  d.send({I::writing{generated::WritingSwitch::tidyGrammar, true}});
  EXPECT_TRUE(d.net.empty());
  const auto failed = shown(d);
  EXPECT_FALSE(failed.writing_style.loading);
  EXPECT_TRUE(failed.writing_style.toggles.empty());
  ASSERT_TRUE(failed.writing_style.notice_action);
  EXPECT_EQ(failed.writing_style.notice_action->intent, I{I::accountTryAgain{}});

  // A third request finds the queue empty and is left unanswered.
  d.send(failed.writing_style.notice_action->intent);
  EXPECT_TRUE(shown(d).writing_style.loading);
}

TEST_F(SettingsCatalogue, AnswersTheChooserFromItsQueue) {
  const auto document = fixture();
  auto apps = document.drawn_apps(4);
  apps.if_array()->push_back(catalogue::app(document.app_template, "com.example.browser", wire::AppStyle::off, true));
  const auto kept = document.preferences(8, std::nullopt, std::nullopt, apps);
  ASSERT_TRUE(kept);
  struct Case {
    std::string name;
    std::deque<std::optional<std::string>> chooser;
    bool choosing;
    std::size_t rows;
  };
  const std::vector<Case> cases{
      {"a chooser that never answers", {std::nullopt}, true, 4},
      {"an empty queue: nothing chosen", {}, false, 4},
      {"a chosen application, kept by the server", {"com.example.browser"}, false, 5},
  };
  for (const auto& c : cases) {
    Driver d = driver(true, SettingsPane::apps);
    d.net = {{Net::Answered{reading()}}, {Net::Answered{*kept}}};
    opening(d);
    d.chooser = c.chooser;
    d.send({I::chooseApp{}});
    const auto state = shown(d);
    ASSERT_TRUE(state.apps.choose_app) << c.name;
    EXPECT_EQ(state.apps.choose_app->busy, c.choosing) << c.name;
    EXPECT_EQ(state.apps.choose_app->enabled, !c.choosing) << c.name;
    EXPECT_EQ(state.apps.rows.size(), c.rows) << c.name;
    EXPECT_TRUE(d.chooser.empty()) << c.name;
  }
}

TEST_F(SettingsCatalogue, AnswersTheMoveOnlyWithAnOutcome) {
  using generated::MoveWindowIntent;
  const auto move_window = [&](std::optional<generated::AppMoveOutcome> outcome) {
    Driver d = driver(false, SettingsPane::general, generated::UpdaterState{generated::UpdaterState::checking{}}, true);
    opening(d);
    d.send({I::moveWindowOpened{}});
    d.move_outcome = outcome;
    d.send({I::moveToApplications{}});
    return shown(d).move_window;
  };
  const auto moving = move_window(std::nullopt);
  EXPECT_TRUE(moving.offered);
  ASSERT_EQ(moving.controls.size(), 2U);
  EXPECT_TRUE(moving.controls[1].busy);
  EXPECT_FALSE(moving.controls[1].enabled);

  const auto refused = move_window(generated::AppMoveOutcome::failed);
  ASSERT_EQ(refused.controls.size(), 1U);
  EXPECT_EQ(refused.controls[0].intent, MoveWindowIntent::notNow);
}

TEST_F(SettingsCatalogue, RecordsKeysOnTheSheetClock) {
  Driver d = driver(false, SettingsPane::shortcuts);
  d.local.hold_keys = {K::fn, K::leftShift};
  opening(d);
  // Changing the first key: the recorded one takes its place.
  d.send({I::change{}});
  ASSERT_TRUE(d.sheet);
  EXPECT_EQ(d.clock, async::Duration::from_seconds(100));
  d.hold(K::rightOption, async::Duration::from_millis(999));
  EXPECT_EQ(d.sheet->model.state().hint, "Hold it a little longer");
  d.accept_recording();
  ASSERT_TRUE(d.sheet);
  d.hold(K::rightOption, async::Duration::from_seconds(1));
  EXPECT_EQ(d.clock, async::Duration::of(101, 999'000'000));
  d.accept_recording();
  EXPECT_FALSE(d.sheet);
  EXPECT_EQ(d.local.hold_keys, (std::vector<K>{K::rightOption, K::leftShift}));
  EXPECT_EQ(d.model.local_values.hold_keys, d.local.hold_keys);
  EXPECT_FALSE(shown(d).shortcuts.recording);

  // Escape cancels: no key changes, the sheet closes.
  d.send({I::add{}});
  ASSERT_TRUE(d.sheet);
  d.key({generated::RecordedKey::escape{}}, generated::KeyPhase::down);
  EXPECT_FALSE(d.sheet);
  EXPECT_EQ(d.local.hold_keys, (std::vector<K>{K::rightOption, K::leftShift}));

  // Leaving the pane closes an open sheet without a key.
  d.send({I::add{}});
  ASSERT_TRUE(d.sheet);
  d.send({I::select{SettingsPane::general}});
  EXPECT_FALSE(d.sheet);
  EXPECT_FALSE(shown(d).shortcuts.recording);
}

TEST_F(SettingsCatalogue, ListsEveryCaseInOrderForEveryAcceptedDocument) {
  const std::string realistic = features::testing::catalogue_documents::read("settings.json");
  std::string exact = realistic;
  exact.replace(exact.find(R"("fullAppCount": 200)"), 19, R"("fullAppCount": 4)");
  for (const auto& text : {realistic, exact}) {
    const auto document = SettingsFixture::parse(text);
    ASSERT_TRUE(document);
    const auto desktop = document->catalogue(formatter_, context_);
    const auto phone = document->phone_catalogue(formatter_, context_);
    ASSERT_TRUE(desktop);
    ASSERT_TRUE(phone);
    std::vector<std::string> ids;
    for (const auto& entry : *desktop) {
      ids.push_back(entry.id);
      EXPECT_EQ(entry.sheet.has_value(), kSheetOpen.contains(entry.id)) << entry.id;
      EXPECT_FALSE(entry.state.phone.keyboard_row) << entry.id;
    }
    EXPECT_EQ(ids, kDesktop);
    ids.clear();
    for (const auto& entry : *phone) {
      ids.push_back(entry.id);
      EXPECT_FALSE(entry.sheet) << entry.id;
      EXPECT_TRUE(entry.state.phone.keyboard_row) << entry.id;
    }
    EXPECT_EQ(ids, kPhone);
  }
}

TEST_F(SettingsCatalogue, FailsTheWholeListWhenADerivedValueDoesNotDecode) {
  auto document = fixture();
  // Parsing has checked the derived values; a value spoiled afterwards
  // fails the cases that derive from it, and every one of them fails the
  // whole list.
  document.value = catalogue::with(document.value, "updatedAt", protocol::json::JsonValue::string("yesterday"));
  EXPECT_FALSE(document.catalogue(formatter_, context_));
  EXPECT_FALSE(document.phone_catalogue(formatter_, context_));
}

TEST_F(SettingsCatalogue, ShowsTheTypicalStates) {
  const auto entries = desktop();
  ASSERT_EQ(entries.size(), kDesktop.size());
  const auto at = [&](const std::string& id) -> const SettingsCatalogueEntry& { return entries.at(id); };
  const auto document = fixture();
  const auto& data = document.data;

  // The locale read answered at revision 8.
  const auto& general = at("general").state.general;
  ASSERT_TRUE(general.locale);
  EXPECT_TRUE(general.locale->enabled);
  EXPECT_TRUE(general.locale->options[0].selected);
  EXPECT_EQ(general.locale_message, std::nullopt);
  EXPECT_EQ(at("general-login-approval").state.general.login_action->intent, I{I::openLoginItems{}});
  EXPECT_TRUE(at("general-locale-saving").state.general.locale->busy);
  EXPECT_TRUE(at("general-locale-saving").state.general.locale->options[1].selected);
  const auto& elsewhere = at("general-locale-changed-elsewhere").state.general;
  EXPECT_EQ(elsewhere.locale_message, sentence({engine::EngineMessage::ChangedElsewhere{}}));
  EXPECT_TRUE(elsewhere.locale->options[0].selected);
  EXPECT_FALSE(elsewhere.locale->busy);
  EXPECT_FALSE(at("general-locale-offline").state.general.locale);
  EXPECT_TRUE(at("general-locale-offline").state.general.locale_message);
  EXPECT_EQ(at("general-signed-out").state.general.locale_message,
            engine::status_message(service::ServiceStatus::signInRequired, false));
  const auto& bar = at("general-bar-choices").state.general;
  EXPECT_TRUE(bar.sounds.on);
  EXPECT_TRUE(bar.position.options[1].selected);
  EXPECT_FALSE(bar.shows_words.on);
  EXPECT_TRUE(bar.hides_when_idle.on);

  // No preferences source: nothing is read.
  EXPECT_FALSE(at("general-no-origin").state.general.locale);
  EXPECT_EQ(at("general-no-origin").state.general.locale_message, std::nullopt);
  const auto& private_pane = at("privacy-no-origin").state.privacy;
  EXPECT_FALSE(private_pane.loading);
  EXPECT_FALSE(private_pane.context);
  // Where the voice goes, what is kept of it and who reads it, whatever the
  // account: what this computer's service does.
  EXPECT_EQ(private_pane.fact_where, protocol::copy::privacy_audio_where());
  EXPECT_EQ(private_pane.fact_kept, protocol::copy::privacy_audio_kept());
  EXPECT_EQ(private_pane.fact_notes, protocol::copy::privacy_kept_readers());
  EXPECT_FALSE(at("writing-style-no-origin").state.writing_style.loading);

  const auto keys = [&](const std::string& id) {
    std::vector<K> found;
    for (const auto& row : at(id).state.shortcuts.rows) found.push_back(row.key);
    return found;
  };
  EXPECT_EQ(keys("shortcuts"), std::vector<K>{K::fn});
  EXPECT_EQ(keys("shortcuts-multiple"), (std::vector<K>{K::fn, K::leftShift, K::f8}));
  EXPECT_FALSE(at("shortcuts-multiple").sheet);
  EXPECT_FALSE(at("shortcuts-multiple").state.shortcuts.recording);
  const auto& partial = at("shortcuts-partial-conflict").state.shortcuts.rows;
  ASSERT_EQ(partial.size(), 3U);
  EXPECT_TRUE(partial[0].notice_refuses);
  EXPECT_TRUE(partial[0].notice);
  EXPECT_FALSE(partial[1].notice);
  EXPECT_FALSE(partial[2].notice);
  EXPECT_TRUE(at("shortcuts-rejected").state.shortcuts.notice_refuses);
  EXPECT_TRUE(at("shortcuts-untrusted").state.shortcuts.notice_action);
  EXPECT_EQ(at("shortcuts-choosing-in-setup").state.shortcuts.notice,
            "Finish choosing a key in the setup window first.");

  // The sheet: waiting, refused three ways, too short against just long
  // enough.
  const auto sheet = [&](const std::string& id) { return at(id).sheet.value(); };
  EXPECT_EQ(sheet("recording-waiting").chip, std::nullopt);
  EXPECT_TRUE(sheet("recording-waiting").caps.empty());
  EXPECT_TRUE(at("recording-waiting").state.shortcuts.recording);
  EXPECT_EQ(sheet("recording-duplicate").chip->text, "This shortcut is already added.");
  EXPECT_TRUE(sheet("recording-refused").chip->refused);
  EXPECT_EQ(sheet("recording-refused").caps, context::caps(K::controlSpace));
  EXPECT_EQ(sheet("recording-unsupported").chip->text,
            "Velunor can't use this key. " + sheet("recording-unsupported").supported_keys);
  EXPECT_EQ(sheet("recording-too-short").hint, "Hold it a little longer");
  EXPECT_EQ(sheet("recording-too-short").chip, std::nullopt);
  EXPECT_EQ(sheet("recording-accepted").chip->text, "That's your talk key");
  EXPECT_FALSE(sheet("recording-accepted").chip->refused);
  EXPECT_EQ(sheet("recording-accepted").caps, context::caps(K::rightOption));
  EXPECT_EQ(sheet("recording-shift").caps, context::caps(K::leftShift));
  EXPECT_EQ(sheet("setup-set-your-own").caps, context::caps(K::controlSpace));
  EXPECT_FALSE(at("setup-set-your-own").state.shortcuts.recording);

  EXPECT_EQ(at("microphone").state, at("microphone-fallback").state);
  EXPECT_EQ(at("microphone").state, at("microphone-blocked").state);
  EXPECT_TRUE(at("microphone").state.microphone.switch_back.on);
  EXPECT_FALSE(at("microphone-chosen-missing").state.microphone.switch_back.on);

  // Writing style.
  const auto& writing = at("writing-style").state.writing_style;
  EXPECT_FALSE(writing.loading);
  EXPECT_EQ(writing.message, std::nullopt);
  EXPECT_EQ(at("writing-style-changed-elsewhere").state.writing_style.message,
            sentence({engine::EngineMessage::ChangedElsewhere{}}));
  EXPECT_EQ(at("writing-style-signed-out").state.writing_style.notice_action->intent, I{I::signIn{}});
  EXPECT_EQ(at("writing-style-offline").state.writing_style.notice_action->intent, I{I::accountTryAgain{}});
  EXPECT_TRUE(at("writing-style-saving").state.writing_style.toggles[3].busy);
  EXPECT_TRUE(at("writing-style-changed-elsewhere").state.writing_style.toggles[4].on);

  // Apps.
  const auto names = [&](const std::string& id) {
    std::vector<std::string> found;
    for (const auto& row : at(id).state.apps.rows) found.push_back(row.name);
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(names("apps"), (std::vector<std::string>{"Mail", "Notes", "Terminal", "Vault"}));
  EXPECT_TRUE(names("apps-empty").empty());
  EXPECT_FALSE(at("apps-empty").state.apps.loading);
  EXPECT_EQ(names("apps-unknown-name"), (std::vector<std::string>{"Mail", "Notes", "Vault", data.unknown_name_app}));
  EXPECT_TRUE(at("apps-choosing").state.apps.choose_app->busy);
  const auto& saving = at("apps-saving").state.apps.rows;
  EXPECT_EQ(std::count_if(saving.begin(), saving.end(), [](const auto& row) { return row.busy; }), 1);
  EXPECT_EQ(at("apps-full").state.apps.rows.size(), data.full_app_count);
  EXPECT_EQ(at("apps-full").state.apps.message, sentence({engine::EngineMessage::AppLimit{}}));
  EXPECT_EQ(at("apps-cannot-keep").state.apps.message, sentence({engine::EngineMessage::AppRefused{}}));
  EXPECT_EQ(names("apps-changed-elsewhere"), (std::vector<std::string>{"Mail", "Notes", "Terminal"}));
  EXPECT_EQ(at("apps-changed-elsewhere").state.apps.message, sentence({engine::EngineMessage::ChangedElsewhere{}}));
  EXPECT_TRUE(at("apps-offline").state.apps.rows.empty());
  EXPECT_EQ(at("apps-offline").state.apps.notice_action->intent, I{I::accountTryAgain{}});
  EXPECT_TRUE(at("apps-context-off").state.apps.context_off_line);
  EXPECT_FALSE(at("apps").state.apps.context_off_line);

  // Privacy.
  EXPECT_TRUE(at("privacy").state.privacy.context->on);
  EXPECT_FALSE(at("privacy").state.privacy.clipboard.on);
  EXPECT_TRUE(at("privacy-clipboard-on").state.privacy.clipboard.on);
  EXPECT_TRUE(at("privacy-offline").state.privacy.clipboard.on);
  EXPECT_TRUE(at("privacy-context-saving").state.privacy.context->busy);
  EXPECT_FALSE(at("privacy-context-saving").state.privacy.context->on);
  const auto& privacy_elsewhere = at("privacy-changed-elsewhere").state.privacy;
  EXPECT_TRUE(privacy_elsewhere.context->on);
  EXPECT_EQ(privacy_elsewhere.message, sentence({engine::EngineMessage::ChangedElsewhere{}}));
  EXPECT_EQ(at("privacy-signed-out").state.privacy.message,
            engine::status_message(service::ServiceStatus::signInRequired, false));

  // Updates and the move to Applications.
  EXPECT_TRUE(at("general-updates-up-to-date").state.general.updates);
  EXPECT_FALSE(at("general-updates-up-to-date").state.update.visible);
  EXPECT_TRUE(at("update-window-found").state.update.visible);
  EXPECT_FALSE(at("update-window-found").state.update.manual);
  EXPECT_TRUE(at("manual-found").state.update.manual);
  EXPECT_FALSE(at("manual-unavailable").state.general.updates);
  EXPECT_TRUE(at("move-offer").state.move_window.offered);
  EXPECT_EQ(at("move-offer").state.move_window.controls.size(), 2U);
  EXPECT_TRUE(at("move-offer").state.move_window.controls[1].enabled);
  EXPECT_EQ(at("move-refused").state.move_window.controls.size(), 1U);
  EXPECT_FALSE(at("manual-disk-image").state.update.sentences.empty());

  // The replace-shortcut row.
  for (const auto* id : {"settings-replace-row", "settings-replace-row-space", "settings-replace-row-rejected"}) {
    EXPECT_EQ(at(id).state.shortcuts.rows.size(), 1U) << id;
  }
  EXPECT_EQ(keys("settings-replace-row-space"), std::vector<K>{K::optionSpace});
  EXPECT_NE(at("settings-replace-row-rejected").state.shortcuts, at("settings-replace-row-space").state.shortcuts);

  // Profession: the document's own, then two others.
  const auto profession = [&](const std::string& id) {
    const auto& options = at(id).state.profession.profession.options;
    const auto chosen =
        std::find_if(options.begin(), options.end(), [](const auto& option) { return option.selected; });
    return chosen == options.end() ? I{I::shown{}} : chosen->intent;
  };
  EXPECT_EQ(profession("profession"), I{I::profession{wire::Profession::medicalWriter}});
  EXPECT_EQ(profession("profession-vet"), I{I::profession{wire::Profession::vet}});
  EXPECT_EQ(profession("profession-something-else"), I{I::profession{wire::Profession::other}});
}

}  // namespace velunor::features::settings::catalogue_test
