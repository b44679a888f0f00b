// The settings window's objects as the shell holds them: the recording sheet
// it hands out, the revision an observer is told at once, the bundle of
// ports as it crosses, the move's reply answered twice or let go of, wrappers
// without a handle, and a state that does not read.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelunorCore/boundary_runtime.hpp"
#include "VelunorCore/generated/settings_port_interfaces_converters.hpp"
#include "VelunorCore/generated/settings_ports_converters.hpp"
#include "run_awaitable.hpp"
#include "screens/caught_entries.hpp"
#include "screens/settings_fixture.hpp"

namespace VelunorCore::testing::screens::settings_binding {
namespace {

constexpr const char* kMoveFailed = "Drag the app to Applications and open it from there to get updates.";

std::uint64_t handleAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint64_t handle = 0;
  for (std::size_t i = at; i < at + 8; ++i) handle = handle << 8 | bytes[i];
  return handle;
}

bool moving(const SettingsState& state) {
  for (const auto& control : state.moveWindow.controls) {
    if (control.intent == MoveWindowIntent::move) return control.busy;
  }
  return false;
}

TEST_F(SettingsCore, TheOpenSheetComesAsANewWrapperEachTimeOverTheSameSheet) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto prefs = preferences();
  const auto screen = opened(*core, *prefs, SettingsPane::shortcuts);
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->recordingSheet()) << "no sheet before a key is recorded";

  const auto seen = observed(screen);
  screen->send(SettingsIntent{SettingsIntent::add{}});
  ASSERT_TRUE(seen->waitUntil([&] { return screen->state().shortcuts.recording; }));
  const auto first = screen->recordingSheet();
  const auto second = screen->recordingSheet();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->get(), second->get());
  EXPECT_EQ((*first)->state(), (*second)->state());
  // What one wrapper is told, the other's sheet shows.
  const auto sheetSeen = observed(*second);
  (*first)->send(KeyRecordingIntent::cancel);
  EXPECT_TRUE(sheetSeen->waitUntil([&] { return (*second)->state().finished; }));
  ASSERT_TRUE(seen->waitUntil([&] { return !screen->state().shortcuts.recording; }));
  EXPECT_FALSE(screen->recordingSheet()) << "the cancelled sheet is gone";
  run(core->shutdownCompleted());
}

TEST_F(SettingsCore, AnObserverIsToldTheCurrentRevisionBeforeObserveReturns) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto prefs = preferences();
  const auto screen = opened(*core, *prefs, SettingsPane::shortcuts);
  ASSERT_TRUE(screen);
  const auto revision = screen->revision();
  const auto recorder = std::make_shared<RevisionRecorder>();
  screen->observe(recorder);
  ASSERT_FALSE(recorder->revisions().empty());
  EXPECT_GE(recorder->revisions().front(), revision);

  const auto seen = observed(screen);
  screen->send(SettingsIntent{SettingsIntent::add{}});
  ASSERT_TRUE(seen->waitUntil([&] { return screen->recordingSheet().has_value(); }));
  const auto sheet = *screen->recordingSheet();
  const auto sheetRevision = sheet->revision();
  const auto sheetRecorder = std::make_shared<RevisionRecorder>();
  sheet->observe(sheetRecorder);
  ASSERT_FALSE(sheetRecorder->revisions().empty());
  EXPECT_GE(sheetRecorder->revisions().front(), sheetRevision);
  sheet->dismiss();
  run(core->shutdownCompleted());
}

TEST_F(SettingsCore, PortsWithoutTheOptionalOnesCrossAsEightHandlesAndThreeAbsentTags) {
  const auto prefs = preferences();
  const auto before = settingsPortsHeld();
  BoundaryWriter out;
  BoundaryConverter<SettingsPorts>::write(settings.ports(prefs->localSettings(), false), out);
  const auto bytes = out.bytes();
  // local, login, registration, keyboard, keys, platform settings, no
  // updater, chooser, names, no reliability switch, no installer.
  ASSERT_EQ(bytes.size(), 6U * 8 + 1 + 2 * 8 + 2);
  EXPECT_EQ(bytes[48], 0);
  EXPECT_EQ(bytes[65], 0);
  EXPECT_EQ(bytes[66], 0);
  const std::vector<std::size_t> shells{8, 16, 24, 32, 40, 49, 57};
  for (const auto at : shells) {
    SCOPED_TRACE(at);
    EXPECT_EQ(handleAt(bytes, at) % 2, 1U) << "a shell object, in its table";
  }
  const auto local = handleAt(bytes, 0);
  EXPECT_NE(local, 0U);
  EXPECT_EQ(local % 2, 0U) << "the core's own local settings";
  EXPECT_EQ(settingsPortsHeld(), before + shells.size()) << "only the shell's objects were entered";

  // Read back field by field, each shell object leaves its table, in the
  // bundle's order, and the core's comes back as its wrapper, which frees
  // its handle.
  BoundaryReader in(bytes);
  const auto read = [&]<typename Port>(const std::shared_ptr<Port>& port) {
    EXPECT_EQ(BoundaryConverter<std::shared_ptr<Port>>::read(in), port);
  };
  EXPECT_TRUE(
      std::dynamic_pointer_cast<LocalSettingsImpl>(BoundaryConverter<std::shared_ptr<LocalSettings>>::read(in)));
  read(std::shared_ptr<LoginItems>(settings.login));
  read(std::shared_ptr<ShortcutRegistration>(settings.registration));
  read(std::shared_ptr<KeyboardReadings>(settings.keyboard));
  read(std::shared_ptr<RecordingKeys>(settings.keys));
  read(std::shared_ptr<PlatformSettings>(settings.platform));
  EXPECT_FALSE(in.readTag());
  read(std::shared_ptr<AppChooser>(settings.chooser));
  read(std::shared_ptr<AppNames>(settings.names));
  EXPECT_FALSE(in.readTag());
  EXPECT_FALSE(in.readTag());
  EXPECT_EQ(in.remaining(), 0U);
  EXPECT_EQ(settingsPortsHeld(), before);
}

TEST_F(SettingsCore, AMoveReplyDeliversItsFirstAnswerAndOneLetGoOfFails) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  settings.installer->outside = true;
  const auto prefs = preferences();
  // Each window asks to move once.
  const auto moveFrom = [&](const SettingsScreen& screen, const RevisionRecorder& seen, std::size_t asked) {
    // Offered once the updater's state is read.
    ASSERT_TRUE(seen.waitUntil([&] { return screen.state().moveWindow.offered; }));
    screen.send(SettingsIntent{SettingsIntent::moveWindowOpened{}});
    screen.send(SettingsIntent{SettingsIntent::moveToApplications{}});
    ASSERT_TRUE(settings.log->waitFor("installer.moveAndRelaunch", asked));
  };

  // Relaunching, then failed: the second answer goes nowhere. The screen
  // takes its inputs in order, so the sounds switched after the answers
  // show once both were handled.
  const auto first = opened(*core, *prefs, SettingsPane::general);
  ASSERT_TRUE(first);
  const auto firstSeen = observed(first);
  moveFrom(*first, *firstSeen, 1);
  const auto reply = settings.installer->replies.latest();
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->isCancelled()) << "the window waits for the move";
  reply->finish(AppMoveOutcome::relaunching);
  EXPECT_TRUE(reply->isCancelled()) << "answered";
  reply->finish(AppMoveOutcome::failed);
  first->send(SettingsIntent{SettingsIntent::sounds{true}});
  ASSERT_TRUE(firstSeen->waitUntil([&] { return first->state().general.sounds.on; }));
  EXPECT_TRUE(moving(first->state()));
  EXPECT_NE(first->state().moveWindow.sentence, kMoveFailed);

  // A reply the shell lets go of unanswered ends the move as failed.
  const auto second = opened(*core, *prefs, SettingsPane::general);
  ASSERT_TRUE(second);
  const auto secondSeen = observed(second);
  moveFrom(*second, *secondSeen, 2);
  settings.installer->replies.release();
  EXPECT_TRUE(secondSeen->waitUntil([&] { return second->state().moveWindow.sentence == kMoveFailed; }));
  run(core->shutdownCompleted());
}

TEST(SettingsWrappers, AWrapperWithoutAHandleGoesWithoutACoreCall) {
  // The testing core stops the process at any call on a handle it never
  // handed out, 0 among them.
  const std::vector<std::pair<const char*, std::function<void()>>> released{
      {"SettingsScreen", [] { (void)std::make_shared<SettingsScreen>(SettingsScreen::NoHandle{}); }},
      {"KeyRecordingScreen", [] { (void)std::make_shared<KeyRecordingScreen>(KeyRecordingScreen::NoHandle{}); }},
      {"KeyRecordingSink", [] { (void)std::make_shared<KeyRecordingSink>(KeyRecordingSink::NoHandle{}); }},
      {"DevicePreferences", [] { (void)std::make_shared<DevicePreferences>(DevicePreferences::NoHandle{}); }},
      {"ChooseReply", [] { (void)std::make_shared<ChooseReply>(ChooseReply::NoHandle{}); }},
      {"MoveReply", [] { (void)std::make_shared<MoveReply>(MoveReply::NoHandle{}); }},
      {"UpdaterChanges", [] { (void)std::make_shared<UpdaterChanges>(UpdaterChanges::NoHandle{}); }},
      {"LocalSettingsImpl", [] { (void)std::make_shared<LocalSettingsImpl>(LocalSettingsImpl::NoHandle{}); }},
      {"KeyValueStoreImpl", [] { (void)std::make_shared<KeyValueStoreImpl>(KeyValueStoreImpl::NoHandle{}); }},
      {"UpdaterImpl", [] { (void)std::make_shared<UpdaterImpl>(UpdaterImpl::NoHandle{}); }},
  };
  for (const auto& [name, release] : released) {
    SCOPED_TRACE(name);
    release();
  }
}

TEST_F(SettingsCore, AStateThatDoesNotReadStopsNamingTheWrapper) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto prefs = preferences();
  const auto screen = opened(*core, *prefs, SettingsPane::general);
  ASSERT_TRUE(screen);
  EXPECT_DEATH(
      {
        padNextSettingsState();
        (void)screen->state();
      },
      "still has data after lifting.*SettingsScreen::state.*settings_and_setup_screens_objects\\.cpp:[0-9]+");
  // Unpadded, the same state reads.
  EXPECT_EQ(screen->state().selection, SettingsPane::general);
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::screens::settings_binding
