// The settings model as a pure reducer: every model is reached through its
// inputs, and each case checks the effects of one more input and what the
// model then holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_fixture.hpp"

namespace velunor::features::settings::model_test {

using namespace fixture;
using E = SettingsEffect;
using generated::LocalSettingChange;
using Names = std::vector<std::string>;

TEST(SettingsModel, PaneChangesAndWindowEvents) {
  struct Row {
    const char* what;
    generated::SettingsIntent intent;
    Names effects;
  };
  const Row rows[] = {
      {"the pane already selected", {I::select{generated::SettingsPane::general}}, {}},
      {"another pane that reads the account", {I::select{generated::SettingsPane::writingStyle}}, {"AccountCall"}},
      {"shortcuts", {I::select{generated::SettingsPane::shortcuts}}, {"ReadLocal", "ReadRegistration"}},
      {"the general pane shown", {I::shown{}}, {"ReadLocal", "ReadLogin", "LocaleCall"}},
      {"application active on General re-reads the login item", {I::applicationActive{true}}, {"ReadLogin"}},
      {"application inactive", {I::applicationActive{false}}, {}},
  };
  for (const auto& row : rows) {
    SettingsModel model(start());
    EXPECT_EQ(names(send(model, row.intent)), row.effects) << row.what;
  }

  SettingsModel elsewhere(start());
  send(elsewhere, I::showing{false});
  send(elsewhere, I::select{generated::SettingsPane::privacy});
  EXPECT_EQ(elsewhere.selected_pane, generated::SettingsPane::privacy);
  EXPECT_TRUE(send(elsewhere, I::applicationActive{true}).empty()) << "hidden: nothing is read";
  send(elsewhere, I::showing{true});
  EXPECT_TRUE(send(elsewhere, I::applicationActive{true}).empty()) << "not on General: no login read";
}

TEST(SettingsModel, RecordingAddsOrReplacesKeys) {
  struct Row {
    const char* what;
    std::vector<K> keys;
    generated::SettingsIntent opener;
    std::vector<K> others;
    E written;
    std::vector<K> after;
  };
  const Row rows[] = {
      {"change without keys adds", {}, {I::change{}}, {}, written(LocalSettingChange::holdKeys{{K::f5}}), {K::f5}},
      {"add appends",
       {K::rightOption},
       {I::add{}},
       {K::rightOption},
       written(LocalSettingChange::holdKeys{{K::rightOption, K::f5}}),
       {K::rightOption, K::f5}},
      {"change replaces the primary key",
       {K::rightOption, K::fn},
       {I::change{}},
       {K::fn},
       written(LocalSettingChange::holdKey{K::f5}),
       {K::f5, K::fn}},
      {"a new primary drops its repeat",
       {K::rightOption, K::f5},
       {I::change{}},
       {K::f5},
       written(LocalSettingChange::holdKey{K::f5}),
       {K::f5}},
      {"changing a later key keeps the order",
       {K::rightOption, K::fn, K::leftShift},
       {I::changeKey{K::fn}},
       {K::rightOption, K::leftShift},
       written(LocalSettingChange::holdKeys{{K::rightOption, K::f5, K::leftShift}}),
       {K::rightOption, K::f5, K::leftShift}},
  };
  for (const auto& row : rows) {
    SettingsModel model(start(row.keys));
    EXPECT_EQ(send(model, row.opener),
              (std::vector<E>{{E::PauseForRecording{true}}, {E::OpenRecordingSheet{row.others}}}))
        << row.what;
    EXPECT_TRUE(model.recording) << row.what;
    EXPECT_TRUE(send(model, I::add{}).empty()) << row.what << ": a second sheet never opens";
    const auto effects = feed(model, {SettingsInput::RecordingFinished{model.recording_generation, K::f5}});
    EXPECT_EQ(effects,
              (std::vector<E>{row.written, {E::ReadLocal{}}, {E::ReadRegistration{}}, {E::PauseForRecording{false}}}))
        << row.what;
    EXPECT_EQ(model.local_values.hold_keys, row.after) << row.what;
    EXPECT_FALSE(model.recording) << row.what;
  }
}

TEST(SettingsModel, RecordingEndsWithoutAKeyWhenTheWindowGoesOrTheAnswerIsStale) {
  const Names closed = {"CloseRecordingSheet", "ReadLocal", "ReadRegistration", "PauseForRecording"};
  struct Row {
    const char* what;
    generated::SettingsIntent intent;
    Names effects;
  };
  const Row rows[] = {
      {"hiding the window", {I::showing{false}}, closed},
      {"leaving the window", {I::left{}}, closed},
      {"another pane",
       {I::select{generated::SettingsPane::profession}},
       {"CloseRecordingSheet", "ReadLocal", "ReadRegistration", "PauseForRecording", "AccountCall"}},
      {"the shortcuts pane shown again", {I::shown{}}, {"ReadLocal", "ReadRegistration"}},
  };
  for (const auto& row : rows) {
    SettingsModel model(start());
    send(model, I::select{generated::SettingsPane::shortcuts});
    send(model, I::add{});
    const auto opened = model.recording_generation;
    EXPECT_EQ(names(send(model, row.intent)), row.effects) << row.what;
    if (row.effects.front() == "CloseRecordingSheet") {
      EXPECT_FALSE(model.recording) << row.what;
      EXPECT_GT(model.recording_generation, opened) << row.what;
      EXPECT_TRUE(feed(model, {SettingsInput::RecordingFinished{opened, K::f5}}).empty())
          << row.what << ": the closed sheet's answer";
      EXPECT_EQ(model.local_values.hold_keys, std::vector<K>{K::rightOption}) << row.what;
    }
  }

  SettingsModel model(start());
  send(model, I::add{});
  const auto gen = model.recording_generation;
  feed(model, {SettingsInput::RecordingFinished{gen, std::nullopt}});
  const auto after = registered(K::f1);
  feed(model, {SettingsInput::RegistrationAfterRecording{after, gen - 1}});
  EXPECT_EQ(model.registration_reading, registered(K::rightOption)) << "an older recording's reading";
  feed(model, {SettingsInput::RegistrationAfterRecording{after, gen}});
  EXPECT_EQ(model.registration_reading, after);
  EXPECT_FALSE(model.awaiting_registration);
}

TEST(SettingsModel, LocalReadingsAskedBeforeALaterChangeAreDropped) {
  SettingsModel model(start());
  send(model, I::shown{});  // reads the local settings
  EXPECT_EQ(send(model, I::sounds{false}), std::vector<E>{written(LocalSettingChange::sounds{false})});
  auto stale = local();
  stale.sounds = true;
  feed(model, {SettingsInput::Local{stale}});
  EXPECT_FALSE(model.local_values.sounds) << "asked for before the change";

  send(model, I::clipboard{false});  // writes, then reads again
  auto fresh = local();
  fresh.sounds = false;
  fresh.clipboard_consent = false;
  fresh.bar_shows_words = false;
  feed(model, {SettingsInput::Local{fresh}});
  EXPECT_EQ(model.local_values, fresh) << "asked for after the change";

  auto unasked = fresh;
  unasked.sounds = true;
  feed(model, {SettingsInput::Local{unasked}});
  EXPECT_EQ(model.local_values, fresh) << "no reading was asked for";
}

TEST(SettingsModel, AccountChangesOnlyWhenTheyChangeSomething) {
  ReadingShape shape;
  shape.apps = {app_json("com.example.editor", "casual")};
  struct Row {
    const char* what;
    generated::SettingsIntent intent;
    bool calls;
  };
  const Row rows[] = {
      {"the application's current style", {I::appStyle{"com.example.editor", wire::AppStyle::casual}}, false},
      {"an unknown application", {I::appStyle{"com.example.other", wire::AppStyle::formal}}, false},
      {"a new style", {I::appStyle{"com.example.editor", wire::AppStyle::formal}}, true},
      {"nearby text as it is", {I::appContext{"com.example.editor", true}}, false},
      {"removing it", {I::removeApp{"com.example.editor"}}, true},
      {"the account's nearby text as it is", {I::context{true}}, false},
      {"a writing switch as it is", {I::writing{generated::WritingSwitch::tidyGrammar, true}}, false},
      {"a writing switch changed", {I::writing{generated::WritingSwitch::allowEmoji, true}}, true},
      {"the default tone as it is", {I::defaultTone{wire::SelectableWritingTone::casual}}, false},
      {"swearing changed", {I::profanity{wire::ProfanityHandling::leave}}, true},
      {"an unset word list counts as on", {I::professionWordList{true}}, false},
  };
  for (const auto& row : rows) {
    auto model = loaded(start(), shape);
    const auto effects = send(model, row.intent);
    EXPECT_EQ(names(effects), row.calls ? Names{"AccountCall"} : Names{}) << row.what;
  }

  auto saving = loaded(start(), shape);
  send(saving, I::context{false});
  EXPECT_TRUE(send(saving, I::profession{wire::Profession::vet}).empty()) << "a change during a save is dropped";
}

TEST(SettingsModel, UpdatesAndTheMove) {
  struct Row {
    const char* what;
    std::optional<generated::UpdaterState> state;
    Names look;
  };
  const Row rows[] = {
      {"available installs", version_state("available"), {"InstallUpdate"}},
      {"downloading waits", version_state("downloading"), {}},
      {"idle checks", idle(), {"CheckForUpdate"}},
      {"failed checks again", failed(generated::UpdaterFailure::offline), {"CheckForUpdate"}},
      {"no updater", std::nullopt, {}},
  };
  for (const auto& row : rows) {
    SettingsModel model(row.state ? with_updater(start(), *row.state) : start());
    EXPECT_EQ(names(send(model, I::lookForUpdate{})), row.look) << row.what;
    EXPECT_EQ(names(send(model, I::automaticUpdates{true})), row.state ? Names{"SetAutomaticInstalls"} : Names{})
        << row.what;
  }

  SettingsModel model(with_updater(start(), idle(), true));
  EXPECT_EQ(names(send(model, I::moveToApplications{})), Names{"MoveToApplications"});
  EXPECT_TRUE(send(model, I::moveToApplications{}).empty()) << "already moving";
  feed(model, {SettingsInput::Moved{generated::AppMoveOutcome::relaunching}});
  EXPECT_TRUE(send(model, I::moveToApplications{}).empty()) << "still moving while it relaunches";
  feed(model, {SettingsInput::Moved{generated::AppMoveOutcome::failed}});
  EXPECT_EQ(model.move_state, model::MoveState::failed);
  send(model, I::moveWindowOpened{});
  EXPECT_EQ(model.move_state, model::MoveState::idle) << "the window opened again";

  SettingsModel in_place(with_updater(start(), idle(), false));
  EXPECT_TRUE(send(in_place, I::moveToApplications{}).empty()) << "nothing to move";
}

TEST(SettingsModel, PreviousWindowHoldsTheFactsBeforeTheirLastChange) {
  SettingsModel model(with_updater(start(), idle(5)));
  EXPECT_FALSE(model.previous_window.has_value());
  send(model, I::updateWindowOpened{true});
  const model::UpdateWindowFacts closed{idle(5), false, false};
  EXPECT_EQ(model.previous_window, closed);
  feed(model, {SettingsInput::UpdaterStateChanged{{generated::UpdaterState::checking{}}}});
  const model::UpdateWindowFacts open{idle(5), true, true};
  EXPECT_EQ(model.previous_window, open);
  send(model, I::sounds{false});
  EXPECT_EQ(model.previous_window, open) << "a step that leaves the window alone";
  feed(model, {SettingsInput::UpdaterStateChanged{{generated::UpdaterState::checking{}}}});
  EXPECT_EQ(model.previous_window, open) << "the same state again";

  SettingsModel without(start());
  send(without, I::updateWindowOpened{true});
  EXPECT_EQ(without.update_window(), model::UpdateWindowFacts{}) << "no updater, no window";
  EXPECT_FALSE(without.previous_window.has_value());
}

TEST(SettingsModel, ChosenAppsNeedTheCurrentChoiceAndAWritableAccount) {
  auto model = loaded(start());
  EXPECT_EQ(send(model, I::chooseApp{}), std::vector<E>{{E::ChooseApp{0}}});
  EXPECT_TRUE(model.choosing_app);
  feed(model, {SettingsInput::SignedOut{}});
  EXPECT_TRUE(feed(model, {SettingsInput::ChosenApp{"com.example.editor", 0}}).empty()) << "while signed out";
  EXPECT_FALSE(model.choosing_app);

  load_account(model, preferences());
  EXPECT_TRUE(feed(model, {SettingsInput::ChosenApp{"com.example.editor", 0}}).empty())
      << "a choice asked for before the sign-out";
  EXPECT_FALSE(model.chosen_app.has_value());
  const auto choice = model.account_engine.choice_generation;
  EXPECT_EQ(names(feed(model, {SettingsInput::ChosenApp{"com.example.editor", choice}})), Names{"AccountCall"});
  EXPECT_TRUE(feed(model, {SettingsInput::ChosenApp{std::nullopt, choice}}).empty()) << "cancelled";
}

TEST(SettingsModel, SignOutClosesTheSheetAndAsksToSignIn) {
  auto model = loaded(start());
  send(model, I::add{});
  EXPECT_EQ(names(feed(model, {SettingsInput::SignedOut{}})),
            (Names{"CloseRecordingSheet", "ReadLocal", "ReadRegistration", "PauseForRecording"}));
  EXPECT_EQ(model.account_engine.state,
            engine::EngineState{engine::EngineState::Failed{service::ServiceStatus::signInRequired}});
  EXPECT_EQ(model.locale_engine.phase, engine::LocalePhase::unknown);
  EXPECT_EQ(model.local_values, local()) << "local settings stay";
}

TEST(SettingsModel, AppNamesFollowTheReadingsApplications) {
  ReadingShape shape;
  shape.apps = {app_json("com.zed"), app_json("com.alpha")};
  SettingsModel model(start());
  const auto generation = account_read(send(model, I::accountShown{}));
  ASSERT_TRUE(generation);
  const auto effects = feed(
      model,
      {SettingsInput::AccountRead{readings::PreferencesReading{preferences(shape), true, true, true}, *generation}});
  ASSERT_EQ(effects.size(), 1U);
  EXPECT_EQ(effects[0], (E{E::ReadAppNames{{"com.alpha", "com.zed"}, model.app_names_generation}}));
  feed(model, {SettingsInput::AppNamesRead{model.app_names_generation - 1, {{"com.zed", "Old"}}}});
  EXPECT_TRUE(model.app_names.empty()) << "an older request";
  feed(model, {SettingsInput::AppNamesRead{model.app_names_generation, {{"com.zed", "Zed"}}}});
  EXPECT_EQ(model.app_names.at("com.zed"), "Zed");
  EXPECT_TRUE(send(model, I::sounds{false}).size() == 1) << "unchanged ids ask nothing";
}

}  // namespace velunor::features::settings::model_test
