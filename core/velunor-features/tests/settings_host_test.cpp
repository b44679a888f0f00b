// The settings window running on the screen runtime over logged shell ports:
// what spawn asks, how the recording sheet is opened, kept and closed under
// the request generation, and how effects reach the ports.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screen_fixture.hpp"
#include "settings_fixture.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/features/settings/host/settings_host.hpp"
#include "velunor/features/testing/app_ports.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/features/testing/recording_ports.hpp"
#include "velunor/features/testing/settings_ports.hpp"

namespace velunor::features::settings::host_test {

using fixture::I;
using fixture::K;
using generated::SettingsPane;
using host::SettingsBasis;
using host::SettingsHost;
using host::SettingsPorts;
using testing::LoggedInstaller;
using Names = std::vector<std::string>;

struct PortChoice {
  bool updater = true;
  bool installer = true;
  bool login_changes = true;
  LoggedInstaller::Mode move = LoggedInstaller::Mode::relaunch;
  generated::UpdaterState updater_state{generated::UpdaterState::idle{std::nullopt}};
  bool source = false;
};

class SettingsHostTest : public testing::ScreenTest {
 protected:
  void TearDown() override {
    keyboard_->release_all();
    ScreenTest::TearDown();
  }

  void spawn(SettingsPane pane = SettingsPane::shortcuts, PortChoice choice = {}) {
    ports_.local = local_ = std::make_shared<testing::LoggedLocalSettings>(log_, fixture::local({K::rightOption}));
    ports_.login = std::make_shared<testing::LoggedLoginItems>(log_, generated::LoginStatus::off, choice.login_changes);
    ports_.registration = registration_ =
        std::make_shared<testing::LoggedRegistration>(log_, fixture::registered(K::rightOption));
    ports_.keyboard = keyboard_;
    ports_.keys = keys_;
    ports_.platform = std::make_shared<testing::LoggedPlatformSettings>(log_);
    ports_.chooser = std::make_shared<testing::HeldAppChooser>();
    ports_.names = std::make_shared<testing::FixedAppNames>();
    if (choice.updater)
      ports_.updater = updater_ = std::make_shared<testing::LoggedUpdater>(log_, choice.updater_state);
    if (choice.installer) ports_.installer = std::make_shared<LoggedInstaller>(log_, true, choice.move);
    SettingsBasis basis{clock_, wall_clock_, nullptr, pane};
    host_ = SettingsHost::spawn(runtime_->handle(), std::move(basis), ports_,
                                {formatter_, navigator_, opener_, nullptr}, context_);
    observer_ = observe_with(*host_);
    host_->observe(gate_);
  }

  // Waits on published states until `holds` is true of the current one.
  generated::SettingsState until(const std::function<bool(const generated::SettingsState&)>& holds) {
    for (;;) {
      const auto revision = host_->revision();
      auto state = host_->state();
      if (holds(state)) return state;
      EXPECT_TRUE(observer_->wait_for(revision + 1));
      if (::testing::Test::HasFailure()) return state;
    }
  }

  // Opens a recording from the shortcut pane and waits until the state says
  // so (the sheet is in place by then) and the sheet listens.
  std::shared_ptr<const KeySink> record() {
    host_->send({I::change{}});
    until([](const auto& state) { return state.shortcuts.recording; });
    return keys_->wait_for_listen(++listens_);
  }

  testing::SharedLog log_ = std::make_shared<testing::CallLog>();
  std::shared_ptr<testing::ScriptedKeyboard> keyboard_ = std::make_shared<testing::ScriptedKeyboard>();
  std::shared_ptr<testing::RecordingKeysProbe> keys_ = std::make_shared<testing::RecordingKeysProbe>();
  std::shared_ptr<testing::LoggedLocalSettings> local_;
  std::shared_ptr<testing::LoggedRegistration> registration_;
  std::shared_ptr<testing::LoggedUpdater> updater_;
  SettingsPorts ports_;
  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
  std::shared_ptr<async::FixedWallClock> wall_clock_ = std::make_shared<async::FixedWallClock>(fixture::kNow);
  std::shared_ptr<testing::PlainFormatter> formatter_ = std::make_shared<testing::PlainFormatter>();
  std::shared_ptr<testing::RecordingNavigator> navigator_ = std::make_shared<testing::RecordingNavigator>();
  std::shared_ptr<testing::RecordingLinkOpener> opener_ = std::make_shared<testing::RecordingLinkOpener>();
  std::shared_ptr<testing::GateObserver> gate_ = std::make_shared<testing::GateObserver>();
  std::optional<SettingsHost> host_;
  std::shared_ptr<testing::RecordingObserver> observer_;
  std::size_t listens_ = 0;
};

TEST_F(SettingsHostTest, SpawnAsksThePortsOnTheCallersThreadAndFollowsTheUpdater) {
  spawn(SettingsPane::general);
  const Names expected{"Updater::state",           "Updater::automatically_installs",
                       "LocalSettings::read",      "ShortcutRegistration::reading",
                       "AppInstaller::needs_move", "Updater::observe"};
  ASSERT_EQ(log_->names(), expected);
  for (const auto& call : log_->calls()) EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.name;
  ASSERT_TRUE(updater_->listener());
  EXPECT_TRUE(host_->state().general.updates.has_value());
  EXPECT_TRUE(host_->state().move_window.offered);

  const auto before = host_->state().update;
  updater_->listener()->changed(generated::UpdaterState{generated::UpdaterState::checking{}});
  until([&](const auto& state) { return state.update != before; });
}

TEST_F(SettingsHostTest, AbsentOptionalPortsAreNeverAskedAndGiveNoControls) {
  spawn(SettingsPane::general, {.updater = false, .installer = false});
  EXPECT_EQ(log_->names(), (Names{"LocalSettings::read", "ShortcutRegistration::reading"}));
  EXPECT_FALSE(host_->state().general.updates.has_value());
  EXPECT_FALSE(host_->state().move_window.offered);
}

TEST_F(SettingsHostTest, ARecordingRequestOvertakenByAnotherPaneOpensNoSheet) {
  spawn(SettingsPane::shortcuts);
  // The screen's task stops inside the publish of the sounds change, so the
  // change and the move to General queue behind it.
  gate_->arm();
  host_->send({I::sounds{false}});
  gate_->wait_entered();
  host_->send({I::change{}});
  host_->send({I::select{SettingsPane::general}});
  gate_->release();

  until([](const auto& state) { return state.selection == SettingsPane::general; });
  // General's login read is queued behind anything the change would have
  // asked for.
  ASSERT_TRUE(log_->wait_for_call("LoginItems::status"));
  EXPECT_EQ(log_->count("ShortcutRegistration::pause(true)"), 0U);
  EXPECT_FALSE(host_->recording_sheet());
  EXPECT_EQ(keys_->listens(), 0U);
  EXPECT_FALSE(host_->state().shortcuts.recording);
}

TEST_F(SettingsHostTest, TheSheetOutlivesAMoveToItsOwnPaneButNotToAnother) {
  spawn(SettingsPane::shortcuts);
  const auto sink = record();
  const auto sheet = host_->recording_sheet();
  ASSERT_TRUE(sheet);

  host_->send({I::select{SettingsPane::shortcuts}});
  host_->send({I::sounds{false}});
  ASSERT_TRUE(log_->wait_for_call("LocalSettings::write"));
  EXPECT_TRUE(host_->recording_sheet());
  EXPECT_TRUE(sink->is_active());

  host_->send({I::select{SettingsPane::privacy}});
  EXPECT_EQ(keys_->wait_for_finished(1), (std::vector<std::optional<K>>{std::nullopt}));
  EXPECT_FALSE(host_->recording_sheet());
  EXPECT_FALSE(sink->is_active());
  // The resume is followed by a fresh reading, taken after it.
  ASSERT_TRUE(log_->wait_for_call("ShortcutRegistration::pause(false)"));
  ASSERT_TRUE(log_->wait_for_call("ShortcutRegistration::reading"));

  // A late key through the old sink and the sheet's own end change nothing.
  sink->key({{generated::RecordedKey::hold{K::f5}}, generated::KeyPhase::down});
  sheet->send(generated::KeyRecordingIntent::cancel);
  host_->send({I::sounds{true}});
  (void)local_->writes.wait_for(2);
  EXPECT_EQ(keys_->finished_calls().size(), 1U);
  EXPECT_EQ(host_->state().shortcuts.rows.size(), 1U);
}

TEST_F(SettingsHostTest, AResultRacingAHiddenWindowReachesTheShellOnce) {
  spawn(SettingsPane::shortcuts);
  (void)record();
  const auto sheet = host_->recording_sheet();
  ASSERT_TRUE(sheet);
  auto sheet_observer = std::make_shared<testing::RecordingObserver>();
  sheet->observe(sheet_observer);

  // The sheet's own end and the screen's close run at the same time.
  std::thread user([&] { sheet->send(generated::KeyRecordingIntent::cancel); });
  host_->send({I::showing{false}});
  user.join();

  until([](const auto& state) { return !state.shortcuts.recording; });
  for (std::uint64_t seen = 1; !sheet->state().finished; ++seen) ASSERT_TRUE(sheet_observer->wait_for(seen + 1));
  // Whatever either end queued has run once a later job has.
  host_->send({I::sounds{false}});
  ASSERT_TRUE(log_->wait_for_call("LocalSettings::write"));
  EXPECT_EQ(keys_->finished_calls(), (std::vector<std::optional<K>>{std::nullopt}));
}

TEST_F(SettingsHostTest, ARecordedKeyIsStoredAndTheRegistrationReadAfterTheResume) {
  spawn(SettingsPane::shortcuts);
  const auto sink = record();
  const auto sheet = host_->recording_sheet();
  ASSERT_TRUE(sheet);
  auto sheet_observer = std::make_shared<testing::RecordingObserver>();
  sheet->observe(sheet_observer);
  sink->key({{generated::RecordedKey::hold{K::f5}}, generated::KeyPhase::down});
  ASSERT_TRUE(sheet_observer->wait_for(2));  // holding, once the conflict reading came back
  clock_->advance(async::Duration::from_seconds(1));
  sink->key({{generated::RecordedKey::hold{K::f5}}, generated::KeyPhase::up});
  const auto offers_use = [](const generated::KeyRecordingState& state) {
    return std::any_of(state.controls.begin(), state.controls.end(),
                       [](const auto& control) { return control.intent == generated::KeyRecordingIntent::use; });
  };
  for (std::uint64_t seen = 2; !offers_use(sheet->state()); ++seen) ASSERT_TRUE(sheet_observer->wait_for(seen + 1));
  sheet->send(generated::KeyRecordingIntent::use);

  EXPECT_EQ(keys_->wait_for_finished(1), (std::vector<std::optional<K>>{K::f5}));
  const auto writes = local_->writes.wait_for(1);
  ASSERT_EQ(writes.size(), 1U);
  EXPECT_EQ(writes[0], (generated::LocalSettingChange{generated::LocalSettingChange::holdKey{K::f5}}));
  registration_->set_reading(fixture::registered(K::f5));
  ASSERT_TRUE(log_->wait_for_call("ShortcutRegistration::pause(false)"));
  ASSERT_TRUE(log_->wait_for_call("ShortcutRegistration::reading"));
  until([](const auto& state) { return !state.shortcuts.recording && state.shortcuts.rows.size() == 1; });
  EXPECT_FALSE(host_->recording_sheet());
}

// The reading taken after a resume belongs to the recording that ended: a
// newer recording opened while the resume was still queued ignores it, and
// takes the reading of its own resume.
TEST_F(SettingsHostTest, AReadingAfterAResumeCountsOnlyForTheRecordingThatEnded) {
  spawn(SettingsPane::shortcuts);
  (void)record();
  const auto first = host_->recording_sheet();
  ASSERT_TRUE(first);
  registration_->hold_resumes();
  first->send(generated::KeyRecordingIntent::cancel);
  ASSERT_TRUE(log_->wait_for_call("ShortcutRegistration::pause(false)"));

  // The first resume holds the port queue; the second recording opens
  // behind it.
  host_->send({I::change{}});
  until([](const auto& state) { return state.shortcuts.recording; });
  const generated::RegistrationReading suspended{
      {generated::KeyRegistration::suspended{}}, {}, {generated::ReplacementShortcut::unavailable{}}};
  registration_->set_reading(suspended);
  registration_->release_resume();
  // The second sheet listens through the same queue, after the first
  // resume posted its reading.
  (void)keys_->wait_for_listen(++listens_);

  // Leaving the pane ends the second recording. The reading it takes at
  // once and its resume are held, so the state seen once the move is shown
  // has had only the first recording's stale reading.
  registration_->hold_readings();
  host_->send({I::select{SettingsPane::general}});
  const auto moved = until([](const auto& state) { return state.selection == SettingsPane::general; });
  EXPECT_EQ(moved.shortcuts.notice, std::nullopt) << "the first recording's reading was applied";

  registration_->release_readings();
  registration_->release_resume();
  const auto resumed = until([](const auto& state) { return state.shortcuts.notice.has_value(); });
  EXPECT_EQ(resumed.shortcuts.notice, "Velunor is paused");
  EXPECT_FALSE(resumed.shortcuts.recording);
}

TEST_F(SettingsHostTest, LoginAndUpdaterEffectsPostWhatThePortsAnswer) {
  spawn(SettingsPane::general, {.login_changes = false,
                                .updater_state = generated::UpdaterState{generated::UpdaterState::available{{"2.0"}}}});
  host_->send({I::shown{}});
  until([](const auto& state) { return state.general.login.enabled; });

  // A change that did not take still shows the status read after it.
  host_->send({I::loginItem{true}});
  const auto failed = until([](const auto& state) { return state.general.login.hint.has_value(); });
  EXPECT_EQ(failed.general.login.hint, "Velunor couldn't change this. Try again.");
  EXPECT_FALSE(failed.general.login.on);

  // Turning automatic installs on installs the waiting update once the
  // value reads back on.
  host_->send({I::automaticUpdates{true}});
  ASSERT_TRUE(log_->wait_for_call("Updater::install_now"));
  const auto names = log_->names();
  const auto set = std::find(names.begin(), names.end(), "Updater::set_automatically_installs(true)");
  ASSERT_NE(set, names.end());
  EXPECT_EQ(*(set + 1), "Updater::automatically_installs");
}

TEST_F(SettingsHostTest, AMoveWhoseReplyIsDroppedEndsFailed) {
  spawn(SettingsPane::general, {.move = LoggedInstaller::Mode::drop});
  host_->send({I::moveWindowOpened{}});
  host_->send({I::moveToApplications{}});
  const auto state = until([](const auto& s) { return s.move_window.controls.size() == 1; });
  EXPECT_EQ(state.move_window.sentence, "Drag the app to Applications and open it from there to get updates.");
}

TEST_F(SettingsHostTest, AHeldMoveReplyWaitsUntilItIsAnsweredOrItsWindowHasGone) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "window gone");
    log_ = std::make_shared<testing::CallLog>();
    spawn(SettingsPane::general, {.move = LoggedInstaller::Mode::hold});
    const auto installer = std::dynamic_pointer_cast<LoggedInstaller>(ports_.installer);
    host_->send({I::moveWindowOpened{}});
    host_->send({I::moveToApplications{}});
    ASSERT_TRUE(log_->wait_for_call("AppInstaller::move_and_relaunch"));
    EXPECT_EQ(installer->waiting(), std::vector<bool>{true});
    if (answered) {
      installer->answer(generated::AppMoveOutcome::relaunching);
    } else {
      // Neither the reply the shell still holds nor anything else keeps the
      // window, and the window's tasks end with the runtime.
      host_.reset();
      runtime_->shutdown_and_join();
    }
    EXPECT_EQ(installer->waiting(), std::vector<bool>{false});
  }
}

TEST_F(SettingsHostTest, WithoutASourceTheAccountPanesSayTheBuildCannotDictate) {
  spawn(SettingsPane::profession);
  host_->send({I::shown{}});
  host_->send({I::accountShown{}});
  const auto state = until([](const auto& s) { return s.profession.message.has_value(); });
  EXPECT_EQ(state.profession.message, "This build of Velunor can't dictate");
  // Nothing without a link configured.
  host_->send({I::compatibility{}});
  host_->send({I::sounds{false}});
  ASSERT_TRUE(log_->wait_for_call("LocalSettings::write"));
  EXPECT_TRUE(opener_->opened.values().empty());
}

// Counts the recording results the adapter posts.
struct ResultCounter {
  using Input = model::SettingsInput;
  using State = std::size_t;
  void input(Input input, const context::ContextFacts&, const screen::Inbox<Input>&) {
    if (std::holds_alternative<Input::RecordingFinished>(input.value)) results->add(1);
  }
  State state(const context::ContextFacts&) const { return results->values().size(); }
  std::shared_ptr<testing::Recorded<int>> results = std::make_shared<testing::Recorded<int>>();
};

TEST_F(SettingsHostTest, TheAdapterForwardsOneEndWhileItsRecordingIsCurrent) {
  struct Row {
    const char* what;
    std::uint64_t mirror;  // the recording generation when the sheet ends
    std::uint64_t requests;
    bool closed_first;
    bool forwarded;
  };
  const Row rows[] = {
      {"current", 3, 5, false, true},
      {"a newer recording", 4, 5, false, false},
      {"an overtaken request", 3, 6, false, false},
      {"closed by the screen first", 3, 5, true, false},
  };
  for (const auto& row : rows) {
    ResultCounter counter;
    auto results = counter.results;
    auto screen = ScreenTest::spawn(std::move(counter));
    auto mirror = std::make_shared<host::Counter>(3);
    auto requests = std::make_shared<host::Counter>(5);
    auto shell = std::make_shared<testing::RecordingKeysProbe>();
    host::RecordingSheetAdapter adapter(shell, screen.inbox(), mirror, requests, 3, 5);
    mirror->store(row.mirror);
    requests->store(row.requests);
    if (row.closed_first) {
      EXPECT_TRUE(adapter.claim_finish()) << row.what;
    }
    adapter.finished(K::f5);
    adapter.finished(K::f6);
    adapter.listen(nullptr);
    EXPECT_EQ(shell->finished_calls(),
              row.forwarded ? std::vector<std::optional<K>>{K::f5} : std::vector<std::optional<K>>{})
        << row.what;
    EXPECT_EQ(shell->listens(), 0U) << row.what << ": no listening once finished or stale";
    if (row.forwarded) {
      EXPECT_EQ(results->wait_for(1).size(), 1U) << row.what;
    }
    EXPECT_FALSE(row.forwarded && adapter.claim_finish()) << row.what;
  }
}

// Intents, sign-outs and sheet reads from several threads while sheets open
// and close: the sanitizers watch, and the shell hears at most one end per
// sheet it was told to listen with.
TEST_F(SettingsHostTest, SendsSignOutsAndSheetReadsFromSeveralThreads) {
  spawn(SettingsPane::shortcuts);
  constexpr int kRounds = 200;
  std::thread sender([&] {
    for (int i = 0; i < kRounds; ++i) {
      host_->send({I::change{}});
      host_->send({i % 3 == 0 ? I::select{SettingsPane::privacy} : I::select{SettingsPane::shortcuts}});
      host_->send({I::select{SettingsPane::shortcuts}});
    }
  });
  std::thread signer([&] {
    for (int i = 0; i < kRounds / 4; ++i) host_->signed_out();
  });
  std::thread reader([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (auto sheet = host_->recording_sheet()) (void)sheet->state();
    }
  });
  sender.join();
  signer.join();
  reader.join();
  host_->send({I::select{SettingsPane::general}});
  until([](const auto& state) { return state.selection == SettingsPane::general && !state.shortcuts.recording; });
  ASSERT_TRUE(log_->wait_for_call("LoginItems::status"));
  for (const auto& key : keys_->finished_calls()) EXPECT_FALSE(key.has_value());
}

}  // namespace velunor::features::settings::host_test
