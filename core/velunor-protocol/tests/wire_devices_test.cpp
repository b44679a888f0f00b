#include <gtest/gtest.h>

#include <string>

#include "account_test_support.hpp"
#include "velunor/protocol/account/selected.hpp"
#include "velunor/protocol/generated/devices.hpp"

namespace velunor::protocol::generated {
namespace {

using account_test::expect_explained;
using account_test::explained;
using runtime::NativeText;

constexpr std::string_view kRevokedAt =
    "Filter at (root) on revokedAt: revokedAt must be present exactly when the device is revoked";

std::string device(std::string_view platform, std::string_view status, std::string_view revoked = "") {
  return R"({"deviceId":"3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f","name":"Studio Mac","platform":")" +
         std::string(platform) + R"(","agentVersion":"1.4.0","status":")" + std::string(status) +
         R"(","lastSeenAt":"2024-05-01T09:30:00Z")" + std::string(revoked) + "}";
}

constexpr std::string_view kRevokedMember = R"(,"revokedAt":"2024-05-02T10:00:00.250Z")";

TEST(Device, RevokedAtExactlyWhenRevokedInBothForms) {
  const std::vector<account_test::Case> cases{
      account_test::Case{device("macos", "active"), "ok"},
      account_test::Case{device("macos", "revoked", kRevokedMember), "ok"},
      account_test::Case{device("macos", "revoked"), kRevokedAt},
      account_test::Case{device("macos", "active", kRevokedMember), kRevokedAt},
      // A present null is read as a timestamp, not taken for absence.
      account_test::Case{device("macos", "revoked", R"(,"revokedAt":null)"), "InvalidType at revokedAt"},
      account_test::Case{device("macos", "Revoked", kRevokedMember), "AnyOf at status"},
      account_test::Case{R"({"deviceId":"3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f","name":" Studio"})",
                         "Filter at name: expected a trimmed, non-empty device name"},
      account_test::Case{R"({"deviceId":"3F2C1A4E-9B7D-4C2E-8A1F-0D9E8C7B6A5F"})",
                         "Filter at deviceId: expected a lowercase canonical UUID"},
      account_test::Case{R"({"deviceId":"3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f"})", "MissingKey at name"},
  };
  expect_explained<Device>(cases);
  expect_explained<PlatformDevice>(cases);
}

TEST(Device, LegacyPlatformIsOnlyMacos) {
  expect_explained<Device>({
      {device("windows", "active"), "AnyOf at platform"},
      {device("ios", "active"), "AnyOf at platform"},
      {device("macOS", "active"), "AnyOf at platform"},
  });
  expect_explained<PlatformDevice>({
      {device("windows", "active"), "ok"},
      {device("ios", "active"), "ok"},
      {device("macOS", "active"), "AnyOf at platform"},
  });
  expect_explained<DevicePlatform>(
      {{R"("macos")", "ok"}, {R"("windows")", "AnyOf at (root)"}, {"1", "AnyOf at (root)"}});
  const std::string extra = device("macos", "active", R"(,"model":"x")");
  EXPECT_EQ(explained<Device>(extra), "ok");
  EXPECT_EQ(explained<Device>(extra, wire_test::strict_context()), "UnexpectedKey at model");
  EXPECT_EQ(explained<PlatformDevice>(extra, wire_test::strict_context()), "UnexpectedKey at model");
}

TEST(Device, SelectedGivesThePlatformFormOfTheSameBody) {
  for (const std::string& body : {device("macos", "active"), device("macos", "revoked", kRevokedMember)}) {
    SCOPED_TRACE(body);
    auto legacy = wire_test::decoded<Device>(body);
    auto platform = wire_test::decoded<PlatformDevice>(body);
    ASSERT_TRUE(legacy && platform);
    auto converted = account::selected(*legacy);
    ASSERT_TRUE(converted) << converted.error().display();
    EXPECT_EQ(*converted, *platform);
    EXPECT_EQ(converted->decoded_json(), legacy->decoded_json());
  }
  auto active = account::selected(*wire_test::decoded<Device>(device("macos", "active")));
  ASSERT_TRUE(active);
  EXPECT_EQ(active->revoked_at(), std::nullopt);
  ASSERT_NE(active->decoded_json().if_object(), nullptr);
  EXPECT_EQ(active->decoded_json().if_object()->size(), 6U);
}

TEST(PlatformDevice, MakeChecksRevocationAgainstTheStatus) {
  auto id = DeviceId::make(NativeText::from_text("3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f"));
  auto name = DeviceName::make(NativeText::from_text("Studio Mac"));
  auto version = AgentVersion::make(NativeText::from_text("1.4.0"));
  auto seen = Timestamp::make(NativeText::from_text("2024-05-01T09:30:00Z"));
  auto revoked = Timestamp::make(NativeText::from_text("2024-05-02T10:00:00.250Z"));
  ASSERT_TRUE(id && name && version && seen && revoked);
  auto made = PlatformDevice::make(*id, *name, Platform::windows, *version, DeviceStatus::revoked, *seen, *revoked);
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(*made, *wire_test::decoded<PlatformDevice>(device("windows", "revoked", kRevokedMember)));
  EXPECT_EQ(made->debug(),
            "PlatformDevice { device_id: DeviceId { value: NativeText { units: [51, 102, 50, 99, 49, 97, 52, 101, 45, "
            "57, 98, 55, 100, 45, 52, 99, 50, 101, 45, 56, 97, 49, 102, 45, 48, 100, 57, 101, 56, 99, 55, 98, 54, 97, "
            "53, 102] } }, name: DeviceName { value: [REDACTED] }, platform: windows, agent_version: AgentVersion { "
            "value: NativeText { units: [49, 46, 52, 46, 48] } }, status: revoked, last_seen_at: Timestamp { value: "
            "NativeText { units: [50, 48, 50, 52, 45, 48, 53, 45, 48, 49, 84, 48, 57, 58, 51, 48, 58, 48, 48, 90] } }, "
            "revoked_at: Some(Timestamp { value: NativeText { units: [50, 48, 50, 52, 45, 48, 53, 45, 48, 50, 84, 49, "
            "48, 58, 48, 48, 58, 48, 48, 46, 50, 53, 48, 90] } }) }");
  EXPECT_EQ(
      explained(PlatformDevice::make(*id, *name, Platform::ios, *version, DeviceStatus::revoked, *seen, std::nullopt)),
      kRevokedAt);
  EXPECT_EQ(explained(PlatformDevice::make(*id, *name, Platform::ios, *version, DeviceStatus::active, *seen, *revoked)),
            kRevokedAt);
}

TEST(DevicesFamily, EveryTypeRoundTrips) {
  account_test::expect_round_trips({
      account_test::round_trip<DeviceStatus>(R"("revoked")"),
      account_test::round_trip<DevicePlatform>(R"("macos")"),
      account_test::round_trip<Device>(device("macos", "active")),
      account_test::round_trip<Device>(device("macos", "revoked", kRevokedMember)),
      account_test::round_trip<PlatformDevice>(device("ios", "active")),
      account_test::round_trip<PlatformDevice>(device("windows", "revoked", kRevokedMember)),
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
