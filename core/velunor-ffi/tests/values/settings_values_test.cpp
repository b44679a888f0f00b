// The settings screen's state, intents, key recording and port values, the
// device preference selectors and the microphone screen: the family's shared
// cases as the core makes, writes and reads them (the shell checks the same
// list), and the reads the core refuses in its own words.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/settings_cases.hpp"
#include "velunor/ffi/generated/screen_shared_converters.hpp"
#include "velunor/ffi/generated/settings_ports_converters.hpp"
#include "velunor/ffi/generated/settings_screen_converters.hpp"
#include "velunor/ffi/testing/value_cases/generated/screen_shared_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/settings_ports_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/settings_screen_core.hpp"

namespace velunor::ffi::settings_values {
namespace {

using namespace features::generated;
using testing::absent;
using testing::bytes;
using testing::expect_bytes_round_trip;
using testing::expect_cases;
using testing::lift_failure;
using testing::text;
using HoldKey = protocol::generated::ReliabilityHotkeyKey;
namespace cases = value_cases::settings;

TEST(SettingsValues, EveryCaseAsItsBytes) { expect_cases(cases::each_case); }

TEST(SettingsValues, IntentReadsThatFail) {
  for (const auto& row : cases::intent_reads) EXPECT_EQ(lift_failure<SettingsIntent>(row.bytes), row.core);
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<KeyRecordingIntent>({0, 0, 0, 4}), "Invalid KeyRecordingIntent enum value: 4"},
      {lift_failure<ChoiceOption>(bytes({text("T"), {0, 0, 0, 2}, {2}})), "unexpected byte for Boolean"},
      {lift_failure<SettingsToggle>(bytes({text("t"), text("L"), absent, {0, 1, 0}, {0, 0, 0, 16, 1}, {0, 0, 0, 99}})),
       "Invalid SettingsIntent enum value: 99"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(SettingsValues, ReadsOfOddBytes) {
  // The payload byte 2 of a Boolean is refused here; the shell reads it as true.
  EXPECT_EQ(lift_failure<SettingsIntent>({0, 0, 0, 46, 2}), "unexpected byte for Boolean");
  EXPECT_EQ(lift_failure<SettingsPane>({0, 0, 0}), "not enough bytes remaining in buffer (3 < 4)");
  EXPECT_EQ(lift_failure<RecordedKey>({0, 0, 0, 4, 0, 0, 0, 0, 2}), "unexpected tag byte for Option");

  // Every hold key by its case number, and none past the last.
  for (std::uint8_t number = 1; number <= 32; ++number) {
    SCOPED_TRACE(static_cast<int>(number));
    expect_bytes_round_trip<HoldKey>({0, 0, 0, number});
  }
  EXPECT_EQ(lift_failure<HoldKey>({0, 0, 0, 33}), "Invalid HoldKey enum value: 33");
}

TEST(SettingsPortValues, ReadsThatFail) {
  const struct {
    std::string failure;
    std::string_view expected;
  } rows[] = {
      {lift_failure<KeyRegistration>(cases::registration_bad_key.bytes), cases::registration_bad_key.core},
      {lift_failure<KeyRegistration>({0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 8}), "Invalid KeyConflict enum value: 8"},
      {lift_failure<KeyRegistration>({0, 0, 0, 9}), "Invalid KeyRegistration enum value: 9"},
      {lift_failure<ReplacementShortcut>({0, 0, 0, 4}), "Invalid ReplacementShortcut enum value: 4"},
      {lift_failure<LocalSettingChange>({0, 0, 0, 11}), "Invalid LocalSettingChange enum value: 11"},
      {lift_failure<LoginStatus>({0, 0, 0, 5}), "Invalid LoginStatus enum value: 5"},
      {lift_failure<RecordedKey>({0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 6, 0}), "Invalid ChordModifier enum value: 6"},
      {lift_failure<RecordedKey>({0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 7}), "Invalid ChordKey enum value: 7"},
      {lift_failure<KeyEvent>({0, 0, 0, 2, 0, 0, 0, 3}), "Invalid KeyPhase enum value: 3"},
      {lift_failure<PlatformSettingsPane>({0, 0, 0, 4}), "Invalid PlatformSettingsPane enum value: 4"},
      {lift_failure<UpdaterState>({0, 0, 0, 9}), "Invalid UpdaterState enum value: 9"},
      {lift_failure<UpdaterState>(cases::updater_bad_failure.bytes), cases::updater_bad_failure.core},
      {lift_failure<AppMoveOutcome>({0, 0, 0, 3}), "Invalid AppMoveOutcome enum value: 3"},
      {lift_failure<BarEdge>({0, 0, 0, 3}), "Invalid BarEdge enum value: 3"},
      {lift_failure<PreferenceFlag>({0, 0, 0, 0x0C}), "Invalid PreferenceFlag enum value: 12"},
      {lift_failure<PreferenceKeys>({0, 0, 0, 1, 0}), "junk data left in buffer after lifting (count: 1)"},
      {lift_failure<PreferenceKeys>({0, 0, 0, 3}), "Invalid PreferenceKeys enum value: 3"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(MicrophoneScreenValues, ReadsThatFail) {
  EXPECT_EQ(lift_failure<MicrophoneInputsIntent>(cases::microphone_bad_pick.bytes), cases::microphone_bad_pick.core);
  EXPECT_EQ(lift_failure<MicrophoneInputsIntent>({0, 0, 0, 8}), "Invalid MicrophoneInputsIntent enum value: 8");
}

}  // namespace
}  // namespace velunor::ffi::settings_values
