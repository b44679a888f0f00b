#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account_test_support.hpp"
#include "preferences_test_support.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/generated/bootstrap.hpp"

namespace velunor::protocol::generated {
namespace {

using account_test::expect_explained;

std::string notice(std::string_view id, std::string_view severity = "degraded",
                   std::string_view code = "transcriptionSlow", std::string_view rest = "") {
  return R"({"noticeId":")" + std::string(id) + R"(","severity":")" + std::string(severity) + R"(","code":")" +
         std::string(code) + R"(","startedAt":"2024-05-01T09:00:00Z")" + std::string(rest) + "}";
}

constexpr std::string_view kId = "7d444840-9dc0-41dd-a1b3-5f2c8a9e4b10";
constexpr std::string_view kNotUuid = "Filter at noticeId: expected a lowercase canonical UUID";

TEST(ServiceNotice, ReadsItsMembersInOrder) {
  expect_explained<ServiceNotice>({
      {notice(kId), "ok"},
      {notice(kId, "outage", "maintenance", R"(,"endsAt":"2024-05-01T11:00:00.000Z")"), "ok"},
      {notice("7D444840-9DC0-41DD-A1B3-5F2C8A9E4B10"), kNotUuid},
      {notice("7d444840-9dc0-01dd-a1b3-5f2c8a9e4b10"), kNotUuid},
      {notice("7d444840-9dc0-91dd-a1b3-5f2c8a9e4b10"), kNotUuid},
      {notice("{7d444840-9dc0-41dd-a1b3-5f2c8a9e4b10}"), kNotUuid},
      {notice("7d4448409dc041dda1b35f2c8a9e4b10"), kNotUuid},
      {notice(kId, "Outage"), "AnyOf at severity"},
      {notice(kId, "info", "Maintenance"), "AnyOf at code"},
      {R"({"noticeId":")" + std::string(kId) +
           R"(","severity":1,"code":"maintenance","startedAt":"2024-05-01T09:00:00Z"})",
       "AnyOf at severity"},
      {notice(kId, "info", "maintenance", R"(,"endsAt":null)"), "InvalidType at endsAt"},
      {R"({"noticeId":")" + std::string(kId) + R"(","severity":"info","code":"maintenance"})",
       "MissingKey at startedAt"},
  });
  auto open_ended = wire_test::decoded<ServiceNotice>(notice(kId, "info", "clientUpdateRequired"));
  ASSERT_TRUE(open_ended);
  ASSERT_NE(open_ended->decoded_json().if_object(), nullptr);
  EXPECT_EQ(open_ended->decoded_json().if_object()->size(), 4U);
  EXPECT_EQ(open_ended->code(), NoticeCode::clientUpdateRequired);
}

constexpr std::string_view kDeviceId = "3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f";

std::string device(std::string_view platform = "macos") {
  return R"({"deviceId":")" + std::string(kDeviceId) + R"(","name":"Studio","platform":")" + std::string(platform) +
         R"(","agentVersion":"1.4.0","status":"active","lastSeenAt":"2024-05-01T09:30:00Z"})";
}

// A body of either form with every required member, then `members`.
std::string body(bool platform, std::string_view members = "") {
  return R"({"userId":"0b9a7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d","preferences":)" + preferences_test::preferences("[]") +
         R"(,"devices":[)" + device(platform ? "windows" : "macos") +
         R"(],"usage":{"period":{"start":"2024-05-01T00:00:00Z","end":"2024-06-01T00:00:00Z"},"entries":[]},)"
         R"("protocol":{"current":2,"minimumAgentVersion":"1.2.0"},"notices":[)" +
         notice(kId) + R"(],"serverTime":"2024-05-14T12:00:00.500Z")" + std::string(members) + "}";
}

std::string legacy(std::string_view members = "") { return body(false, members); }
std::string platform(std::string_view members = "") {
  return body(true, R"(,"policyContract":"api-policy-2")" + std::string(members));
}

std::string overview(std::string_view actions, std::string_view platform_name = "macos") {
  return R"(,"accountOverview":{"currentDeviceId":")" + std::string(kDeviceId) + R"(","devices":[{"device":)" +
         device(platform_name) + R"(,"isCurrent":true,"actions":[]}],"actions":)" + std::string(actions) + "}";
}

const std::string kPreview =
    R"(,"deletionPreview":{"effects":["devices","data","account"],"previewToken":")" + std::string(64, 'c') + "\"}";

std::string compatibility(std::string_view state) {
  const std::string reason = state == "updateRequired" ? R"("reason":"agentVersionTooOld",)" : "";
  return R"(,"clientCompatibility":{"state":")" + std::string(state) + R"(",)" + reason +
         R"("minimumAgentVersion":"1.2.0"})";
}

std::string readiness(std::string_view state) {
  const std::string reasons = state == "blocked" ? R"(["updateRequired"])" : "[]";
  return R"(,"accountReadiness":{"state":")" + std::string(state) + R"(","reasons":)" + reasons +
         R"(,"serviceCondition":"available"})";
}

constexpr std::string_view kPolicy =
    R"(,"applicationPolicy":{"revision":3,"sourceDigest":"00000000000000000000000000000000000000000000000000000000000000ff",)"
    R"("scope":{"platform":"windows","agentVersion":"1.4.0"},"rules":[{"application":{"platform":"windows",)"
    R"("kind":"unpackaged","appUserModelId":"Contoso.Editor"},"operations":["clipboardPaste"]}]})";

constexpr std::string_view kReadiness =
    "Filter at (root) on accountReadiness: blocked exactly when compatibility requires an update";
constexpr std::string_view kDeletionAction =
    "Filter at (root) on accountOverview/actions: deleteAccount exactly when a deletion preview is present";

TEST(BootstrapResponse, EachFormReadsItsOwnPolicyContract) {
  expect_explained<BootstrapResponse>({
      {legacy(), "ok"},
      {legacy(R"(,"policyContract":"api-policy-1")"), "ok"},
      {legacy(R"(,"policyContract":"api-policy-2")"), "InvalidType at policyContract"},
      {legacy(R"(,"policyContract":null)"), "InvalidType at policyContract"},
  });
  expect_explained<PlatformBootstrapResponse>({
      {platform(), "ok"},
      {body(true, R"(,"policyContract":"api-policy-1")"), "InvalidType at policyContract"},
      {body(true), "MissingKey at policyContract"},
      // The legacy device record knows only macOS; the platform one any platform.
      {body(false, R"(,"policyContract":"api-policy-2")"), "ok"},
  });
  expect_explained<BootstrapResponse>({{body(true), "AnyOf at devices/0/platform"}});

  auto with_contract = wire_test::decoded<BootstrapResponse>(legacy(R"(,"policyContract":"api-policy-1")"));
  ASSERT_TRUE(with_contract);
  EXPECT_TRUE(with_contract->policy_contract());
  EXPECT_NE(runtime::schema::canonical_bytes(*with_contract).find(R"("policyContract":"api-policy-1")"),
            std::string::npos);
  auto without = wire_test::decoded<BootstrapResponse>(legacy());
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->policy_contract());
  EXPECT_EQ(without->decoded_json().get("policyContract"), nullptr);
  auto platform_form = wire_test::decoded<PlatformBootstrapResponse>(platform());
  ASSERT_TRUE(platform_form);
  ASSERT_NE(platform_form->decoded_json().get("policyContract"), nullptr);
}

TEST(BootstrapResponse, FeatureFlagsAreAvailableOrAbsent) {
  const std::vector<account_test::Case> cases{
      {R"(,"accountDeletion":"available","snippets":"available")", "ok"},
      {R"(,"accountDeletion":null)", "InvalidType at accountDeletion"},
      {R"(,"accountDeletion":"unavailable")", "InvalidType at accountDeletion"},
      {R"(,"snippets":true)", "InvalidType at snippets"},
  };
  for (const auto& [members, outcome] : cases) {
    EXPECT_EQ(account_test::explained<BootstrapResponse>(legacy(members)), outcome) << members;
    EXPECT_EQ(account_test::explained<PlatformBootstrapResponse>(platform(members)), outcome) << members;
  }
  auto flags = wire_test::decoded<BootstrapResponse>(legacy(R"(,"snippets":"available")"));
  ASSERT_TRUE(flags);
  EXPECT_TRUE(flags->snippets());
  EXPECT_FALSE(flags->account_deletion());
  EXPECT_EQ(flags->decoded_json().get("accountDeletion"), nullptr);
  EXPECT_EQ(*flags->decoded_json().get("snippets"), json::JsonValue::string("available"));
}

// The body with the value of one member replaced.
std::string replaced(const std::string& text, std::string_view key, std::string_view value) {
  auto members = *wire_test::parse(text).if_object();
  for (auto& entry : members) {
    if (entry.key() == key) entry.value = wire_test::parse(value);
  }
  return json::canonical::serialize(json::JsonValue::object(std::move(members)));
}

TEST(BootstrapResponse, MembersAndItemsFailAtTheirOwnPaths) {
  const std::vector<account_test::Case> cases{
      {replaced(legacy(), "devices", "[]"), "ok"},
      {replaced(legacy(), "notices", "[]"), "ok"},
      {replaced(legacy(), "notices", "{}"), "InvalidType at notices"},
      {replaced(legacy(), "devices", "null"), "InvalidType at devices"},
      {replaced(legacy(), "notices", R"([{"noticeId":"x"}])"),
       "Filter at notices/0/noticeId: expected a lowercase canonical UUID"},
      {replaced(legacy(), "usage",
                R"({"period":{"start":"2024-05-02T00:00:00Z","end":"2024-05-01T00:00:00Z"},"entries":[]})"),
       "Filter at usage/period on end: end must not precede start"},
      {replaced(legacy(), "serverTime", R"("2024-05-14 12:00:00Z")"),
       "Filter at serverTime: expected an RFC 3339 UTC timestamp"},
      {legacy(R"(,"accountCapabilities":{"preferenceIntents":true,"writingTonePresets":false})"),
       "InvalidType at accountCapabilities/writingTonePresets"},
      {R"({"userId":"0b9a7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d"})", "MissingKey at preferences"},
  };
  account_test::expect_explained<BootstrapResponse>(cases);
}

TEST(BootstrapResponse, BlockedExactlyWhenCompatibilityRequiresAnUpdate) {
  const std::vector<account_test::Case> cases{
      {compatibility("updateRequired") + readiness("blocked"), "ok"},
      {compatibility("supported") + readiness("ready"), "ok"},
      {compatibility("updateRequired") + readiness("ready"), kReadiness},
      {compatibility("supported") + readiness("blocked"), kReadiness},
      // With only one of the two there is nothing to agree with.
      {compatibility("updateRequired"), "ok"},
      {readiness("blocked"), "ok"},
  };
  for (const auto& [members, outcome] : cases) {
    EXPECT_EQ(account_test::explained<BootstrapResponse>(legacy(members)), outcome) << members;
    EXPECT_EQ(account_test::explained<PlatformBootstrapResponse>(platform(members)), outcome) << members;
  }
}

TEST(BootstrapResponse, DeleteAccountExactlyWithADeletionPreview) {
  expect_explained<BootstrapResponse>({
      {legacy(overview(R"(["deleteAccount"])") + kPreview), "ok"},
      {legacy(overview("[]")), "ok"},
      {legacy(overview(R"(["deleteAccount"])")), kDeletionAction},
      {legacy(overview("[]") + kPreview), kDeletionAction},
      {legacy(kPreview), "ok"},
      // Both checks fail: the readiness check runs first.
      {legacy(compatibility("updateRequired") + readiness("ready") + overview(R"(["deleteAccount"])")), kReadiness},
  });
  expect_explained<PlatformBootstrapResponse>({
      {platform(overview(R"(["deleteAccount"])", "ios") + kPreview), "ok"},
      {platform(overview(R"(["deleteAccount"])", "ios")), kDeletionAction},
      {platform(kPreview), "ok"},
  });
}

TEST(BootstrapResponse, PolicyAndReleaseBelongToThePlatformForm) {
  const std::string members = std::string(kPolicy) + R"(,"release":{"channel":"appStore"})";
  expect_explained<PlatformBootstrapResponse>({
      {platform(members), "ok"},
      {platform(R"(,"release":{"channel":"beta"})"), "InvalidType at release/channel"},
  });
  // The legacy form does not know them: ignored, or refused when strict.
  EXPECT_EQ(account_test::explained<BootstrapResponse>(legacy(members)), "ok");
  EXPECT_EQ(account_test::explained<BootstrapResponse>(legacy(kPolicy), wire_test::strict_context()),
            "UnexpectedKey at applicationPolicy");
  EXPECT_EQ(account_test::explained<BootstrapResponse>(legacy(R"(,"release":{"channel":"appStore"})"),
                                                       wire_test::strict_context()),
            "UnexpectedKey at release");
  auto read = wire_test::decoded<PlatformBootstrapResponse>(platform(members));
  ASSERT_TRUE(read && read->application_policy() && read->release());
  EXPECT_EQ(read->application_policy()->revision(), 3);
}

TEST(BootstrapFamily, EveryTypeRoundTrips) {
  const std::string everything = compatibility("updateRequired") + readiness("blocked") +
                                 R"(,"accountCapabilities":{"preferenceIntents":true,"writingTonePresets":true})" +
                                 R"(,"accountDeletion":"available","snippets":"available")" + kPreview;
  account_test::expect_round_trips({
      account_test::round_trip<NoticeId>("\"" + std::string(kId) + "\""),
      account_test::round_trip<NoticeSeverity>(R"("outage")"),
      account_test::round_trip<NoticeCode>(R"("maintenance")"),
      account_test::round_trip<ServiceNotice>(notice(kId)),
      account_test::round_trip<ServiceNotice>(
          notice(kId, "info", "maintenance", R"(,"endsAt":"2024-05-01T11:00:00Z")")),
      account_test::round_trip<BootstrapResponse>(legacy()),
      account_test::round_trip<BootstrapResponse>(
          legacy(everything + overview(R"(["deleteAccount"])") + R"(,"policyContract":"api-policy-1")")),
      // Legacy preference entries name their application by bundle id alone.
      account_test::round_trip<BootstrapResponse>(
          replaced(legacy(), "preferences", preferences_test::preferences(preferences_test::mac_entries(2, false)))),
      account_test::round_trip<PlatformBootstrapResponse>(platform()),
      account_test::round_trip<PlatformBootstrapResponse>(
          replaced(platform(), "preferences", preferences_test::preferences(preferences_test::mac_entries(2, true)))),
      account_test::round_trip<PlatformBootstrapResponse>(
          platform(everything + overview(R"(["deleteAccount"])", "ios") + std::string(kPolicy) +
                   R"(,"release":{"channel":"appStore"})")),
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
