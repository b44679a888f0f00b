#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "account_test_support.hpp"
#include "velunor/protocol/generated/enrollment.hpp"

namespace velunor::protocol::generated {
namespace {

using account_test::expect_explained;
using account_test::explained;
using json::JsonValue;
using runtime::MapEntry;
using runtime::NativeText;

const std::string kKey = "BEl" + std::string(80, 'q') + "_-x0";
const std::string kFingerprint = "n4bQgYhMfWWaL-qgxVrQFaO_TxsrC4Is0V1sFbDwCgg";

std::string description(std::string_view platform, std::string_view rest = "") {
  return R"({"publicKey":")" + kKey + R"(","name":"Studio Mac","platform":")" + std::string(platform) +
         R"(","agentVersion":"1.4.0")" + std::string(rest) + "}";
}

std::string registration(std::string_view platform, std::string_view rest = "", std::string_view beside = "") {
  return R"({"registration":)" + description(platform, rest) + std::string(beside) + "}";
}

constexpr std::string_view kOsPattern =
    "Filter at osVersion: expected a string matching the RegExp ^[0-9][0-9A-Za-z.()+-]*$";

TEST(EnrollDeviceRequest, AdmitsOnlyMacosAndChecksTheSystemVersion) {
  expect_explained<EnrollDeviceRequest>({
      {description("macos"), "ok"},
      {description("macos", R"(,"osVersion":"14.4")"), "ok"},
      {description("macos", R"(,"osVersion":"23E214.1.2.3")"), "ok"},
      {description("macos", R"j(,"osVersion":"10.15.7 (19H15)")j"), kOsPattern},
      {description("macos", R"(,"osVersion":"Sonoma 14")"), kOsPattern},
      {description("macos", R"(,"osVersion":".14")"), kOsPattern},
      {description("macos", R"(,"osVersion":"")"), kOsPattern},
      // Over-long and malformed: the length check comes first.
      {description("macos", R"(,"osVersion":")" + std::string(65, 'x') + "\""),
       "Filter at osVersion: expected a value with a length of at most 64"},
      {description("macos", R"(,"osVersion":null)"), "InvalidType at osVersion"},
      {description("windows"), "AnyOf at platform"},
      {description("MacOS"), "AnyOf at platform"},
      {R"({"publicKey":")" + kKey + R"(","name":"Studio Mac","platform":1,"agentVersion":"1.4.0"})",
       "AnyOf at platform"},
      {R"({"publicKey":"short","name":"Studio Mac","platform":"macos","agentVersion":"1.4.0"})",
       "Filter at publicKey: expected an unpadded base64url P-256 public key"},
  });
  // Undeclared members are refused only in strict mode.
  EXPECT_EQ(explained<EnrollDeviceRequest>(description("macos", R"(,"model":"x")")), "ok");
  EXPECT_EQ(explained<EnrollDeviceRequest>(description("macos", R"(,"model":"x")"), wire_test::strict_context()),
            "UnexpectedKey at model");
}

struct Parts {
  DevicePublicKey key;
  DeviceName name;
  AgentVersion version;
};

Parts parts() {
  auto key = DevicePublicKey::make(NativeText::from_text(kKey));
  auto name = DeviceName::make(NativeText::from_text("Studio Mac"));
  auto version = AgentVersion::make(NativeText::from_text("1.4.0"));
  EXPECT_TRUE(key && name && version);
  return {*key, *name, *version};
}

TEST(EnrollDeviceRequest, MakeFillsInTheLegacyPlatform) {
  const auto [key, name, version] = parts();
  auto made = EnrollDeviceRequest::make(key, name, version, NativeText::from_text("14.4"));
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(runtime::schema::canonical_bytes(*made), description("macos", R"(,"osVersion":"14.4")"));
  EXPECT_EQ(made->debug(), "EnrollDeviceRequest { public_key: " + key.debug() +
                               ", name: DeviceName { value: [REDACTED] }, agent_version: " + version.debug() +
                               ", os_version: Some(NativeText { units: [49, 52, 46, 52] }) }");
  auto bare = EnrollDeviceRequest::make(key, name, version, std::nullopt);
  ASSERT_TRUE(bare);
  EXPECT_EQ(runtime::schema::canonical_bytes(*bare), description("macos"));
  EXPECT_EQ(explained(EnrollDeviceRequest::make(key, name, version, NativeText::from_text("beta 2"))), kOsPattern);
}

TEST(PlatformEnrollDeviceRequest, RefusesEveryUndeclaredMemberInEveryMode) {
  const std::vector<account_test::Case> cases{
      {registration("windows"), "ok"},
      {registration("ios", R"(,"osVersion":"17.4.1")"), "ok"},
      {registration("linux"), "AnyOf at registration/platform"},
      {registration("macos", R"(,"model":"MacBookPro18,3")"), "Filter at registration"},
      {registration("macos", "", R"(,"extra":true)"), "Filter at (root)"},
      {registration("macos", R"(,"osVersion":"x")"),
       "Filter at registration/osVersion: expected a string matching the RegExp ^[0-9][0-9A-Za-z.()+-]*$"},
      {R"({})", "MissingKey at registration"},
  };
  expect_explained<PlatformEnrollDeviceRequest>(cases);
  expect_explained<PlatformEnrollDeviceRequest>(cases, wire_test::strict_context());
}

TEST(PlatformEnrollDeviceRequest, MakeBuildsTheRegistrationWithoutExtras) {
  const auto [key, name, version] = parts();
  auto made = PlatformEnrollDeviceRequestRegistration::make(key, name, Platform::windows, version, std::nullopt, {});
  ASSERT_TRUE(made) << made.error().display();
  auto request = PlatformEnrollDeviceRequest::make(*made, {});
  ASSERT_TRUE(request) << request.error().display();
  EXPECT_EQ(runtime::schema::canonical_bytes(*request), registration("windows"));
  wire_test::expect_round_trip(*request);

  const std::vector<MapEntry> extra{MapEntry{u"model", JsonValue::string("x")}};
  EXPECT_EQ(
      explained(PlatformEnrollDeviceRequestRegistration::make(key, name, Platform::ios, version, std::nullopt, extra)),
      "Filter at (root)");
  EXPECT_EQ(explained(PlatformEnrollDeviceRequest::make(*made, extra)), "Filter at (root)");
}

TEST(PlatformEnrollDeviceRequest, RegistrationChecksAreObservedUnderItsParent) {
  const wire_test::Observed nested;
  EXPECT_EQ(wire_test::outcome<PlatformEnrollDeviceRequest>(registration("ios"), nested.context()), "ok");
  const std::vector<std::string> expected{
      "PlatformEnrollDeviceRequest $.fields.registration.fields.publicKey.checks[0]",
      "PlatformEnrollDeviceRequest $.fields.registration.fields.name.checks[0]",
      "PlatformEnrollDeviceRequest $.fields.registration.fields.name.checks[1]",
      "PlatformEnrollDeviceRequest $.fields.registration.fields.name.checks[2]",
      "PlatformEnrollDeviceRequest $.fields.registration.fields.name.checks[3]",
      "PlatformEnrollDeviceRequest $.fields.registration.fields.agentVersion.checks[0]",
      "PlatformEnrollDeviceRequest $.fields.registration.fields.agentVersion.checks[1]",
      "PlatformEnrollDeviceRequest $.fields.registration.checks[0]",
  };
  std::vector<std::string> seen = *nested.seen;
  ASSERT_EQ(seen.size(), expected.size() + 1);
  EXPECT_EQ(seen.back(), "PlatformEnrollDeviceRequest $.checks[0]");
  seen.pop_back();
  EXPECT_EQ(seen, expected);

  const wire_test::Observed alone;
  EXPECT_EQ(wire_test::outcome<PlatformEnrollDeviceRequestRegistration>(description("ios"), alone.context()), "ok");
  EXPECT_EQ(*alone.seen, expected);
}

std::string response(std::string_view contract) {
  return R"({"policyContract":")" + std::string(contract) +
         R"(","device":{"deviceId":"3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f","name":"Studio PC","platform":"windows",)"
         R"("agentVersion":"1.4.0","status":"active","lastSeenAt":"2024-05-01T09:30:00Z"}})";
}

TEST(PlatformEnrollDeviceResponse, CarriesThePlatformContract) {
  expect_explained<PlatformEnrollDeviceResponse>({
      {response("api-policy-2"), "ok"},
      {response("api-policy-1"), "InvalidType at policyContract"},
      {response("legacy"), "InvalidType at policyContract"},
      {R"({"device":{}})", "MissingKey at policyContract"},
      {R"({"policyContract":"api-policy-2","device":{}})", "MissingKey at device/deviceId"},
  });
  auto decoded = wire_test::decoded<PlatformEnrollDeviceResponse>(response("api-policy-2"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->device().platform(), Platform::windows);
}

TEST(KeyboardKey, RequestAndResponseCarryTheKeyAndItsFingerprint) {
  expect_explained<RegisterKeyboardKeyRequest>({
      {R"({"publicKey":")" + kKey + "\"}", "ok"},
      {R"({"publicKey":")" + kKey + "=\"}", "Filter at publicKey: expected an unpadded base64url P-256 public key"},
      {"{}", "MissingKey at publicKey"},
  });
  expect_explained<RegisterKeyboardKeyResponse>({
      {R"({"fingerprint":")" + kFingerprint + "\"}", "ok"},
      {R"({"fingerprint":")" + kFingerprint + "A\"}",
       "Filter at fingerprint: expected an unpadded base64url SHA-256 fingerprint"},
  });
  auto made = RegisterKeyboardKeyRequest::make(parts().key);
  ASSERT_TRUE(made);
  EXPECT_EQ(runtime::schema::canonical_bytes(*made), R"({"publicKey":")" + kKey + "\"}");
}

TEST(EnrollmentFamily, EveryTypeRoundTrips) {
  account_test::expect_round_trips({
      account_test::round_trip<EnrollDeviceRequestPlatform>(R"("macos")"),
      account_test::round_trip<EnrollDeviceRequest>(description("macos")),
      account_test::round_trip<EnrollDeviceRequest>(description("macos", R"(,"osVersion":"14.4")")),
      account_test::round_trip<PlatformEnrollDeviceRequestRegistration>(description("ios", R"(,"osVersion":"17.4.1")")),
      account_test::round_trip<PlatformEnrollDeviceRequest>(registration("windows")),
      account_test::round_trip<PlatformEnrollDeviceResponse>(response("api-policy-2")),
      account_test::round_trip<RegisterKeyboardKeyRequest>(R"({"publicKey":")" + kKey + "\"}"),
      account_test::round_trip<RegisterKeyboardKeyResponse>(R"({"fingerprint":")" + kFingerprint + "\"}"),
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
