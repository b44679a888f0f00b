#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "VelunorPresentation/setup_intent.hpp"
#include "settings_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::settings_section_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;

// The section over a settings screen the test holds, whose recording sheet
// answers what the test scripts.
class SectionSheet : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  std::shared_ptr<SettingsSection> made(SettingsState first) {
    screen = std::make_shared<HeldSettings>(std::move(first));
    section = SettingsSection::make(queue_, screen, nullptr, nullptr);
    queue_.poll();
    return section;
  }
  void publish(SettingsState state) {
    screen->publish(std::move(state));
    while (queue_.poll() > 0) {
    }
  }
  std::shared_ptr<HeldSheet> sheetOfTheCore() {
    auto sheet = std::make_shared<HeldSheet>(sheetState());
    screen->answers.push_back(sheet);
    return sheet;
  }

  std::shared_ptr<HeldSettings> screen;
  std::shared_ptr<SettingsSection> section;
};

TEST_F(SectionSheet, ASectionMadeWhileARecordingRunsStartsWithItsSheet) {
  made(recordingState(true));
  EXPECT_EQ(section->sheet(), nullptr) << "no sheet from the core yet";
  EXPECT_EQ(screen->asked, 1);

  const auto core = std::make_shared<HeldSheet>(sheetState({"fn"}));
  screen = std::make_shared<HeldSettings>(recordingState(true));
  screen->answers.push_back(core);
  section = SettingsSection::make(queue_, screen, nullptr, nullptr);
  ASSERT_NE(section->sheet(), nullptr);
  EXPECT_EQ(section->sheet()->state().caps, std::vector<std::string>{"fn"});
  // The sheet's store sends to the core's sheet.
  section->sheet()->send(KeyRecordingIntent::cancel);
  EXPECT_EQ(core->sent(), std::vector<KeyRecordingIntent>{KeyRecordingIntent::cancel});
}

TEST_F(SectionSheet, TheSheetStoreIsKeptWhileRecordingAndDroppedWhenItEnds) {
  made(recordingState(false));
  EXPECT_EQ(section->sheet(), nullptr);
  sheetOfTheCore();
  publish(recordingState(true));
  const auto first = section->sheet();
  ASSERT_NE(first, nullptr);
  // Other changes while the flag stays set keep the same store, and ask the
  // core for nothing.
  sheetOfTheCore();
  publish(recordingState(true, "Listening for a key"));
  publish(recordingState(true, "Still listening"));
  EXPECT_EQ(section->sheet(), first);
  EXPECT_EQ(screen->asked, 1);
  publish(recordingState(false));
  EXPECT_EQ(section->sheet(), nullptr);
  // The next recording gets a store of its own.
  publish(recordingState(true));
  ASSERT_NE(section->sheet(), nullptr);
  EXPECT_NE(section->sheet(), first);
}

TEST_F(SectionSheet, NoSheetFromTheCoreIsAskedForAgainOnEachChangeWhileRecording) {
  made(recordingState(false));
  screen->answers = {nullptr, nullptr};
  publish(recordingState(true));
  EXPECT_EQ(section->sheet(), nullptr);
  publish(recordingState(true, "Listening"));
  EXPECT_EQ(section->sheet(), nullptr);
  EXPECT_EQ(screen->asked, 2);
  sheetOfTheCore();
  publish(recordingState(true, "Listening still"));
  EXPECT_NE(section->sheet(), nullptr);
  EXPECT_EQ(screen->asked, 3);
  // The flag clearing ends the retries.
  publish(recordingState(false));
  publish(recordingState(false, "Done"));
  EXPECT_EQ(screen->asked, 3);
}

TEST_F(SectionSheet, ASheetClearedFromOutsideComesBackOnTheNextChangedStateOnly) {
  made(recordingState(false));
  const auto core = sheetOfTheCore();
  publish(recordingState(true));
  const auto first = section->sheet();
  ASSERT_NE(first, nullptr);
  section->setSheet(nullptr);
  // An identical state is no change: the store does not pass it on.
  publish(recordingState(true));
  EXPECT_EQ(section->sheet(), nullptr);
  publish(recordingState(true, "Listening"));
  ASSERT_NE(section->sheet(), nullptr);
  EXPECT_NE(section->sheet(), first);
  EXPECT_EQ(screen->asked, 2);
}

TEST_F(SectionSheet, ReadersOfTheSheetHearWhenItComesAndGoes) {
  made(recordingState(false));
  sheetOfTheCore();
  int heard = 0;
  auto watch = Views::trackOnce([&] { (void)section->sheet(); }, [&] { ++heard; });
  publish(recordingState(true));
  EXPECT_EQ(heard, 1);
  watch = Views::trackOnce([&] { (void)section->sheet(); }, [&] { ++heard; });
  publish(recordingState(true, "Listening"));
  EXPECT_EQ(heard, 1) << "the same store is no change";
  publish(recordingState(false));
  EXPECT_EQ(heard, 2);
}

TEST_F(SectionSheet, TheSectionSendsThroughItsStoreAndOutlivesNoneOfItsHooks) {
  made(settingsState());
  section->send(SettingsIntent{SettingsIntent::add{}});
  EXPECT_EQ(screen->sent(), std::vector<SettingsIntent>{SettingsIntent{SettingsIntent::add{}}});
  // Another owner keeps the store; the hook of a released section does nothing.
  const auto store = section->store;
  sheetOfTheCore();
  section.reset();
  publish(recordingState(true));
  EXPECT_EQ(screen->asked, 0);
  EXPECT_TRUE(store->state().shortcuts.recording);
}

TEST(SettingsIntents, OnlyTheRecordingsCancelCancels) {
  const std::vector<SettingsIntent> settings{{SettingsIntent::left{}},
                                             {SettingsIntent::updateWindowClosed{}},
                                             {SettingsIntent::add{}},
                                             {SettingsIntent::removeShortcut{HoldKey::fn}}};
  for (const auto& intent : settings) EXPECT_FALSE(isCancel(intent)) << intent.value.index();
  for (const auto intent : BoundaryEnumCases<KeyRecordingIntent>::all) {
    EXPECT_EQ(isCancel(intent), intent == KeyRecordingIntent::cancel) << static_cast<int>(intent);
  }
  static_assert(SetupIntent<SettingsIntent> && SetupIntent<KeyRecordingIntent>);
}

}  // namespace
}  // namespace VelunorPresentation::settings_section_test
