// The records of the account, preferences and dictionary handles against the
// bytes the core writes and reads for them; their hashes follow their fields.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "VelunorCore/generated/client_handles_converters.hpp"
#include "VelunorCore/generated/values_converters.hpp"
#include "record_hashes.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore {
namespace client_handles_values_test {

using testing::bytes;
using testing::Bytes;
using testing::i64;
using testing::text;

const PlatformDeviceValue kStudio{"d1", "Studio", Platform::macos, "1.2.3", DeviceStatus::active, "2024-05-01", {}};
// The active device: its revokedAt is a single absent tag.
const Bytes kStudioBytes =
    bytes({text("d1"), text("Studio"), {0, 0, 0, 1}, text("1.2.3"), {0, 0, 0, 1}, text("2024-05-01"), {0}});

TEST(ClientHandleRecordsShell, AnAccountBootstrapIsItsDevicesThenOneFlagByte) {
  EXPECT_EQ(testing::readBack<AccountBootstrap>({0, 0, 0, 0, 0}), (AccountBootstrap{{}, false}));
  // Any byte but 0 reads as true.
  EXPECT_EQ(testing::readBack<AccountBootstrap>({0, 0, 0, 0, 2}), (AccountBootstrap{{}, true}));
  EXPECT_EQ(testing::readBack<AccountBootstrap>(bytes({{0, 0, 0, 1}, kStudioBytes, {1}})),
            (AccountBootstrap{{kStudio}, true}));
  EXPECT_NE(testing::readFailure<AccountBootstrap>(bytes({{0, 0, 0, 2}, kStudioBytes, {1}})), "read")
      << "a device short";
  testing::expectHashFollowsFields(
      AccountBootstrap{{kStudio}, true},
      {{"devices", AccountBootstrap{{}, true}}, {"validated", AccountBootstrap{{kStudio}, false}}});
}

TEST(ClientHandleRecordsShell, APreferencesPatchWritesItsRevisionThenEachOptionalMember) {
  PreferencesPatch onlyRevision;
  onlyRevision.revision = 41;
  EXPECT_EQ(testing::written(onlyRevision), bytes({i64(41), {0, 0, 0, 0, 0, 0, 0}}));
  const PreferencesPatch full{
      .revision = -3,
      .locale = Locale::americanEnglish,
      .writingStyle = WritingStyleValue{true, true, true, false, true, false, ProfanityHandling::soften},
      .defaultStyle = AppStyle::off,
      .contextEnabled = false,
      .apps = std::vector<AppPreferenceValue>{{ApplicationValue{ApplicationValue::ios{IosKeyboardType::emailAddress,
                                                                                      IosReturnKeyKind::send}},
                                               AppStyle::concise, true}},
      .profession = Profession::other,
      .professionWordList = true,
  };
  // The iOS application is its tag and two 32-bit tags, no strings.
  EXPECT_EQ(testing::written(full), bytes({i64(-3),
                                           {1, 0, 0, 0, 2},
                                           {1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 2},
                                           {1, 0, 0, 0, 7},
                                           {1, 0},
                                           {1, 0, 0, 0, 1, 0, 0, 0, 4},
                                           {0, 0, 0, 6, 0, 0, 0, 8},
                                           {0, 0, 0, 4, 1},
                                           {1, 0, 0, 0, 4},
                                           {1, 1}}));
  testing::expectHashFollowsFields(full, {{"revision",
                                           [&] {
                                             auto other = full;
                                             other.revision = 0;
                                             return other;
                                           }()},
                                          {"no apps",
                                           [&] {
                                             auto other = full;
                                             other.apps.reset();
                                             return other;
                                           }()},
                                          {"empty apps", [&] {
                                             auto other = full;
                                             other.apps.emplace();
                                             return other;
                                           }()}});
}

TEST(ClientHandleRecordsShell, ADictionaryListingIsItsEntriesThenTheFirstPagesTotal) {
  const DictionaryEntryValue alpha{"e1", "alpha", 1, "2026-01-02", "2026-01-03"};
  EXPECT_EQ(testing::readBack<DictionaryListing>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), (DictionaryListing{{}, 0}));
  EXPECT_EQ(testing::readBack<DictionaryListing>(bytes(
                {{0, 0, 0, 1}, text("e1"), text("alpha"), i64(1), text("2026-01-02"), text("2026-01-03"), i64(7)})),
            (DictionaryListing{{alpha}, 7}));
  testing::expectHashFollowsFields(DictionaryListing{{alpha}, 7},
                                   {{"entries", DictionaryListing{{}, 7}}, {"total", DictionaryListing{{alpha}, 8}}});
}

}  // namespace client_handles_values_test
}  // namespace VelunorCore
