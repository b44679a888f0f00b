#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account_test_support.hpp"
#include "velunor/protocol/account/selected.hpp"
#include "velunor/protocol/generated/account_overview.hpp"

namespace velunor::protocol::generated {
namespace {

using account_test::expect_explained;

TEST(AccountCapabilities, WritingTonePresetsIsTrueOrAbsent) {
  expect_explained<AccountCapabilities>({
      {R"({"preferenceIntents":true,"writingTonePresets":true})", "ok"},
      {R"({"preferenceIntents":false})", "ok"},
      {R"({"preferenceIntents":true,"writingTonePresets":false})", "InvalidType at writingTonePresets"},
      {R"({"preferenceIntents":true,"writingTonePresets":null})", "InvalidType at writingTonePresets"},
      {R"({"preferenceIntents":true,"writingTonePresets":"true"})", "InvalidType at writingTonePresets"},
      {R"({"preferenceIntents":true,"writingTonePresets":1})", "InvalidType at writingTonePresets"},
      {R"({"preferenceIntents":"true"})", "InvalidType at preferenceIntents"},
      {R"({"writingTonePresets":true})", "MissingKey at preferenceIntents"},
  });
  auto plain = wire_test::decoded<AccountCapabilities>(R"({"preferenceIntents":false})");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->writing_tone_presets());
  EXPECT_EQ(runtime::schema::canonical_bytes(*plain), R"({"preferenceIntents":false})");
  auto presets = wire_test::decoded<AccountCapabilities>(R"({"writingTonePresets":true,"preferenceIntents":true})");
  ASSERT_TRUE(presets);
  EXPECT_TRUE(presets->writing_tone_presets());
  EXPECT_EQ(runtime::schema::canonical_bytes(*presets), R"({"preferenceIntents":true,"writingTonePresets":true})");
  EXPECT_NE(*plain, *presets);
}

TEST(AccountActions, AreSinglePlainLiterals) {
  expect_explained<AccountDeviceAction>({{R"("revoke")", "ok"},
                                         {R"("Revoke")", "InvalidType at (root)"},
                                         {"null", "InvalidType at (root)"},
                                         {"{}", "InvalidType at (root)"}});
  expect_explained<AccountManagementAction>(
      {{R"("deleteAccount")", "ok"}, {R"("DeleteAccount")", "InvalidType at (root)"}, {"1", "InvalidType at (root)"}});
}

// The device id ending in the hexadecimal digit `n`.
std::string id(int n) { return "3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5" + std::string(1, "0123456789abcdef"[n]); }

std::string device(int n, std::string_view platform = "macos", std::string_view status = "active") {
  const std::string revoked = status == "revoked" ? R"(,"revokedAt":"2024-05-02T10:00:00Z")" : "";
  return R"({"deviceId":")" + id(n) + R"(","name":"Device )" + std::to_string(n) + R"(","platform":")" +
         std::string(platform) + R"(","agentVersion":"1.4.0","status":")" + std::string(status) +
         R"(","lastSeenAt":"2024-05-01T09:30:00Z")" + revoked + "}";
}

std::string row(int n, bool current, std::string_view actions = "[]", std::string_view status = "active",
                std::string_view platform = "macos") {
  return R"({"device":)" + device(n, platform, status) + R"(,"isCurrent":)" + (current ? "true" : "false") +
         R"(,"actions":)" + std::string(actions) + "}";
}

std::string overview(int current, const std::vector<std::string>& rows, std::string_view actions = "[]") {
  std::string listed;
  for (const auto& r : rows) listed += (listed.empty() ? "" : ",") + r;
  return R"({"currentDeviceId":")" + id(current) + R"(","devices":[)" + listed + R"(],"actions":)" +
         std::string(actions) + "}";
}

constexpr std::string_view kNotActive = "Filter at (root) on device/status: overview devices must be active";
constexpr std::string_view kCurrentActions = "Filter at (root) on actions: current device has no revoke action";

TEST(AccountOverviewRow, HoldsAnActiveDeviceAndRevokeOnlyWhenNotCurrent) {
  const std::vector<account_test::Case> cases{
      account_test::Case{row(1, true), "ok"},
      account_test::Case{row(2, false, R"(["revoke"])"), "ok"},
      account_test::Case{row(1, true, R"(["revoke"])"), kCurrentActions},
      account_test::Case{row(2, false, "[]", "revoked"), kNotActive},
      // The array check runs before the record checks.
      account_test::Case{row(2, false, R"(["revoke","revoke"])"),
                         "Filter at actions: expected a value with a length of at most 1"},
      account_test::Case{row(2, false, R"(["Revoke"])"), "InvalidType at actions/0"},
      account_test::Case{R"({"device":)" + device(1) + R"(,"isCurrent":"true","actions":[]})",
                         "InvalidType at isCurrent"},
      account_test::Case{R"({"isCurrent":true,"actions":[]})", "MissingKey at device"},
  };
  expect_explained<AccountOverviewRow>(cases);
  expect_explained<PlatformAccountOverviewRow>(cases);
  expect_explained<AccountOverviewRow>({{row(2, false, "[]", "active", "windows"), "AnyOf at device/platform"}});
  expect_explained<PlatformAccountOverviewRow>({{row(2, false, "[]", "active", "windows"), "ok"}});
}

constexpr std::string_view kNotUnique = "Filter at (root) on devices: overview device identities must be unique";
constexpr std::string_view kNotFirst =
    "Filter at (root) on devices: the authorized current device must be first and uniquely current";

TEST(AccountOverview, ListsOneToTenDevicesWithTheCurrentOneFirst) {
  std::vector<std::string> ten{row(0, true)};
  for (int n = 1; n < 10; ++n) ten.push_back(row(n, false, R"(["revoke"])"));
  std::vector<std::string> eleven = ten;
  eleven.push_back(row(10, false));
  const std::vector<account_test::Case> cases{
      account_test::Case{overview(1, {row(1, true)}), "ok"},
      account_test::Case{overview(1, {row(1, true), row(2, false, R"(["revoke"])")}, R"(["deleteAccount"])"), "ok"},
      account_test::Case{overview(0, ten), "ok"},
      account_test::Case{overview(0, eleven), "Filter at devices: expected a value with a length of at most 10"},
      account_test::Case{overview(1, {}), "Filter at devices: expected a value with a length of at least 1"},
      account_test::Case{overview(1, {row(1, true)}, R"(["deleteAccount","deleteAccount"])"),
                         "Filter at actions: expected a value with a length of at most 1"},
      account_test::Case{overview(1, {row(1, true)}, R"(["DeleteAccount"])"), "InvalidType at actions/0"},
      // Uniqueness runs first, even where the current-first rule fails too.
      account_test::Case{overview(1, {row(1, true), row(1, true)}), kNotUnique},
      account_test::Case{overview(1, {row(1, true), row(1, false)}), kNotUnique},
      account_test::Case{overview(1, {row(2, false), row(1, true)}), kNotFirst},
      account_test::Case{overview(1, {row(2, true)}), kNotFirst},
      account_test::Case{overview(1, {row(1, true), row(2, true)}), kNotFirst},
      account_test::Case{overview(1, {row(1, false)}), kNotFirst},
      // A row's own failure names its index.
      account_test::Case{overview(1, {row(1, true), row(2, false, "[]", "revoked")}),
                         "Filter at devices/1 on device/status: overview devices must be active"},
      account_test::Case{overview(1, {row(1, true, R"(["revoke"])")}),
                         "Filter at devices/0 on actions: current device has no revoke action"},
  };
  expect_explained<AccountOverview>(cases);
  expect_explained<PlatformAccountOverview>(cases);
}

TEST(AccountOverview, DecodedFormListsRowsAndActions) {
  auto single = wire_test::decoded<AccountOverview>(overview(1, {row(1, true)}));
  ASSERT_TRUE(single);
  EXPECT_TRUE(single->actions().empty());
  EXPECT_EQ(runtime::schema::canonical_bytes(*single), overview(1, {row(1, true)}));
  EXPECT_EQ(single->devices().front().debug(),
            "AccountOverviewRow { device: " + single->devices().front().device().debug() +
                ", is_current: true, actions: [] }");
}

TEST(AccountOverview, SelectedConvertsEveryRowThroughThePlatformConstructors) {
  const std::string body =
      overview(1, {row(1, true), row(2, false, R"(["revoke"])"), row(3, false)}, R"(["deleteAccount"])");
  auto legacy = wire_test::decoded<AccountOverview>(body);
  auto platform = wire_test::decoded<PlatformAccountOverview>(body);
  ASSERT_TRUE(legacy && platform);
  auto converted = account::selected(*legacy);
  ASSERT_TRUE(converted) << converted.error().display();
  EXPECT_EQ(*converted, *platform);
  EXPECT_EQ(converted->decoded_json(), legacy->decoded_json());
  EXPECT_EQ(converted->devices().size(), 3U);
  EXPECT_EQ(converted->devices()[1].actions().size(), 1U);
  EXPECT_EQ(converted->actions().size(), 1U);
  EXPECT_EQ(converted->devices()[2].device().platform(), Platform::macos);
}

TEST(PlatformAccountOverview, ConstructorsRefuseWhatTheWireRefuses) {
  auto current = wire_test::decoded<PlatformDevice>(device(1, "windows"));
  auto other = wire_test::decoded<PlatformDevice>(device(2, "ios"));
  auto gone = wire_test::decoded<PlatformDevice>(device(3, "ios", "revoked"));
  ASSERT_TRUE(current && other && gone);
  const AccountDeviceAction revoke;
  EXPECT_EQ(account_test::explained(PlatformAccountOverviewRow::make(*current, true, {revoke})), kCurrentActions);
  EXPECT_EQ(account_test::explained(PlatformAccountOverviewRow::make(*gone, false, {})), kNotActive);
  EXPECT_EQ(account_test::explained(PlatformAccountOverviewRow::make(*other, false, {revoke, revoke})),
            "Filter at actions: expected a value with a length of at most 1");

  auto first = PlatformAccountOverviewRow::make(*current, true, {});
  auto second = PlatformAccountOverviewRow::make(*other, false, {revoke});
  ASSERT_TRUE(first && second);
  auto current_id = current->device_id();
  auto made = PlatformAccountOverview::make(current_id, {*first, *second}, {AccountManagementAction{}});
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(*made, *wire_test::decoded<PlatformAccountOverview>(overview(
                       1, {row(1, true, "[]", "active", "windows"), row(2, false, R"(["revoke"])", "active", "ios")},
                       R"(["deleteAccount"])")));
  EXPECT_EQ(account_test::explained(PlatformAccountOverview::make(current_id, {*second, *first}, {})), kNotFirst);
  EXPECT_EQ(account_test::explained(PlatformAccountOverview::make(current_id, {*first, *first}, {})), kNotUnique);
  EXPECT_EQ(account_test::explained(PlatformAccountOverview::make(current_id, {}, {})),
            "Filter at devices: expected a value with a length of at least 1");
  EXPECT_EQ(account_test::explained(PlatformAccountOverview::make(other->device_id(), {*first, *second}, {})),
            kNotFirst);
}

TEST(AccountOverviewFamily, EveryTypeRoundTrips) {
  account_test::expect_round_trips({
      account_test::round_trip<AccountDeviceAction>(R"("revoke")"),
      account_test::round_trip<AccountManagementAction>(R"("deleteAccount")"),
      account_test::round_trip<AccountCapabilities>(R"({"preferenceIntents":false})"),
      account_test::round_trip<AccountCapabilities>(R"({"preferenceIntents":true,"writingTonePresets":true})"),
      account_test::round_trip<AccountOverviewRow>(row(2, false, R"(["revoke"])")),
      account_test::round_trip<PlatformAccountOverviewRow>(row(2, false, "[]", "active", "ios")),
      account_test::round_trip<AccountOverview>(overview(1, {row(1, true), row(2, false)}, R"(["deleteAccount"])")),
      account_test::round_trip<PlatformAccountOverview>(
          overview(1, {row(1, true, "[]", "active", "windows"), row(2, false, R"(["revoke"])")})),
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
