// The shell's tables of the settings ports and of the device preferences'
// store as the core calls them: the store's answers in the forms the core
// relies on, arguments that do not read, stale and twice-freed handles,
// lowering and lifting of shell objects and of the core's own, and calls the
// core makes on the desktop that never reach the store.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelunorCore/boundary_runtime.hpp"
#include "VelunorPlatform/Base/preference_value.hpp"
#include "screens/caught_entries.hpp"
#include "screens/settings_fixture.hpp"
#include "test_buffers.hpp"

namespace VelunorCore::testing::screens::settings_tables {
namespace {

using VelunorPlatform::PreferenceValue;

constexpr const char* kKeys = "velunor.v1.holdToTalkKeys";

struct StoreTable : SettingsCore {
  StoreTable() { defaults->defaults.setObject("velunor.v1.text", PreferenceValue::text("on")); }
  ~StoreTable() override { table.free(handle); }

  // What a getter slot answers, as bytes.
  Bytes got(void (*slot)(uint64_t, CoreBuffer, CoreBuffer*, CoreCallStatus*), const std::string& key) {
    SlotStatus status;
    CoreBuffer answer{0, 0, nullptr};
    slot(handle, lowerString(key), &answer, &status.status);
    EXPECT_EQ(status.status.code, 0) << status.message();
    return taken(answer);
  }
  bool contains(const std::string& key) {
    SlotStatus status;
    std::int8_t answer = -1;
    table.contains(handle, lowerString(key), &answer, &status.status);
    EXPECT_EQ(status.status.code, 0) << status.message();
    return answer == 1;
  }

  const KeyValueStoreCallbackTable& table = keyValueStoreTable();
  const std::uint64_t handle = lowered<KeyValueStore>(defaults);
};

TEST_F(StoreTable, AGetterAnswersNoneForAMissingKeyAndForAnotherTypeWhichContainsTellsApart) {
  defaults->defaults.setObject(kKeys, PreferenceValue::array({}));
  EXPECT_EQ(got(table.get_bool, "velunor.v1.text"), (Bytes{0})) << "a text is no Boolean";
  EXPECT_TRUE(contains("velunor.v1.text"));
  EXPECT_EQ(got(table.get_bool, "velunor.v1.missing"), (Bytes{0}));
  EXPECT_FALSE(contains("velunor.v1.missing"));
  EXPECT_EQ(got(table.get_texts, "velunor.v1.missing"), (Bytes{0}));
  EXPECT_EQ(got(table.get_texts, kKeys), (Bytes{1, 0, 0, 0, 0})) << "an empty list is a list";
  EXPECT_EQ(got(table.get_text, "velunor.v1.text"), (Bytes{1, 0, 0, 0, 2, 'o', 'n'}));
}

TEST_F(StoreTable, ArgumentsThatDoNotReadAnswerCodeTwoAndReachNothing) {
  const auto calls = settings.log->calls().size();
  // A list of one empty text, then a byte no value holds.
  SlotStatus status;
  std::int8_t untouched = 7;
  table.set_texts(handle, lowerString(kKeys), coreBytes({0, 0, 0, 1, 0, 0, 0, 0, 9}), &untouched, &status.status);
  EXPECT_EQ(status.status.code, 2);
  EXPECT_EQ(status.message(), "The buffer still has data after lifting its containing value");
  EXPECT_EQ(untouched, 7);
  EXPECT_FALSE(defaults->defaults.object(kKeys)) << "nothing was stored";

  // Key 33 is no hold key.
  const auto keyboard = lowered<KeyboardReadings>(settings.keyboard);
  SlotStatus conflict;
  CoreBuffer answer{0, 0, nullptr};
  keyboardReadingsTable().conflict(keyboard, coreBytes({0, 0, 0, 33}), &answer, &conflict.status);
  EXPECT_EQ(conflict.status.code, 2);
  EXPECT_EQ(conflict.message(), "Raw enum value doesn't match any cases");
  EXPECT_EQ(answer.data, nullptr) << "no answer was made";
  keyboardReadingsTable().free(keyboard);
  EXPECT_EQ(settings.log->calls().size(), calls) << "no shell object was called";
}

TEST_F(StoreTable, OneObjectLoweredTwiceHasTwoHandlesEachFreedOnceAndOnlyOnce) {
  const auto before = held<KeyValueStore>();
  const auto second = lowered<KeyValueStore>(defaults);
  EXPECT_NE(second, handle);
  EXPECT_EQ(second % 2, 1U);
  EXPECT_EQ(held<KeyValueStore>(), before + 1);
  table.free(second);
  table.free(second);
  EXPECT_EQ(held<KeyValueStore>(), before) << "the second free of a handle does nothing";
  EXPECT_TRUE(contains("velunor.v1.text")) << "the other handle still reaches the store";

  // A freed handle is stale: the slot calls nothing and leaves the answer.
  const auto calls = settings.log->calls().size();
  SlotStatus status;
  std::int8_t untouched = 7;
  table.contains(second, lowerString("velunor.v1.text"), &untouched, &status.status);
  EXPECT_EQ(status.status.code, 2);
  EXPECT_EQ(status.message(), "The object in the handle map has been dropped already");
  EXPECT_EQ(untouched, 7);
  EXPECT_EQ(settings.log->calls().size(), calls);
}

TEST_F(SettingsCore, AShellObjectLiftsBackOnceAndTheCoresOwnCrossesAsAClone) {
  // Lifting an odd handle takes it out of the table: a second lift is stale.
  const auto handle = lowered<LoginItems>(settings.login);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<LoginItems>>::lift(handle), settings.login);
  try {
    (void)BoundaryConverter<std::shared_ptr<LoginItems>>::lift(handle);
    ADD_FAILURE() << "a second lift answered";
  } catch (const BoundaryInternalError& error) {
    EXPECT_EQ(error.kind(), BoundaryInternalError::Kind::unexpectedStaleHandle);
  }

  // The core's local settings go as a new handle of the core's; the shell's
  // table is left alone and the wrapper's own handle still works.
  const auto prefs = preferences();
  const auto local = prefs->localSettings();
  const auto before = held<LocalSettings>();
  const auto clone = lowered<LocalSettings>(local);
  EXPECT_EQ(clone % 2, 0U);
  EXPECT_NE(clone, 0U);
  EXPECT_EQ(held<LocalSettings>(), before);
  CoreCallStatus freed{};
  velunor_ffi_fn_free_localsettings(clone, &freed);
  EXPECT_EQ(freed.code, 0);
  EXPECT_EQ(local->read().barPosition, BarEdge::bottom);
}

TEST_F(SettingsCore, ALoginItemThatRefusesAnswersFalseNotAFailure) {
  // Through the core's entry and its proxy into the shell's table.
  settings.login->accepts = false;
  const auto handle = lowered<LoginItems>(settings.login);
  CoreCallStatus status{0, {0, 0, nullptr}};
  EXPECT_EQ(velunor_ffi_fn_method_loginitems_set(handle, 1, &status), 0);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(settings.log->methods(), std::vector<std::string>{"login.set 1"});
  EXPECT_EQ(settings.login->current.load(), LoginStatus::off);
}

TEST_F(SettingsCore, OnTheDesktopTheMoveToTheNoteAndTheKeyboardFlagsNeverReachTheStore) {
  const auto prefs = preferences();
  const auto calls = settings.log->calls().size();
  prefs->moveToNote();
  prefs->setFlag(PreferenceFlag::keyboardTrip, true);
  prefs->setFlag(PreferenceFlag::keyboardStepPassed, true);
  EXPECT_FALSE(prefs->flag(PreferenceFlag::keyboardTrip));
  EXPECT_EQ(settings.log->calls().size(), calls);

  // A phone's preferences keep the diagnostics switch in a note: a note of
  // the shell is called through its table, and the stored value moves into
  // it.
  defaults->defaults.setBool("reliabilityDiagnostics", true);
  const auto note = std::make_shared<ScriptedSwitchNote>(settings.log);
  const auto notes = held<SwitchNote>();
  const auto phone = DevicePreferences::new_(PreferenceKeys::iphone, defaults, std::nullopt, note);
  EXPECT_EQ(held<SwitchNote>(), notes + 1);
  const auto moved = settings.log->calls().size();
  phone->moveToNote();
  EXPECT_TRUE(phone->flag(PreferenceFlag::reliabilityDiagnostics));
  std::vector<std::string> told;
  for (const auto& call : settings.log->calls()) told.push_back(call.method);
  told.erase(told.begin(), told.begin() + static_cast<std::ptrdiff_t>(moved));
  EXPECT_EQ(told, (std::vector<std::string>{"store.getBool reliabilityDiagnostics", "note.kept", "note.keep 1",
                                            "store.remove reliabilityDiagnostics", "note.on"}));
  EXPECT_FALSE(defaults->defaults.object("reliabilityDiagnostics"));
}

}  // namespace
}  // namespace VelunorCore::testing::screens::settings_tables
