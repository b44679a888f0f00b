#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/identity/timestamp.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

std::string json_string(const std::string& text) { return "\"" + text + "\""; }

constexpr std::string_view kNotCanonicalUuid = "Filter at (root): expected a lowercase canonical UUID";

TEST(DeviceId, AcceptsLowercaseCanonicalUuidsOfVersionsOneToEight) {
  expect_outcomes<DeviceId>({
      {R"("0f8e6d2c-1b4a-1c3d-ae8f-7a6b5c4d3e2f")", "ok"},
      {R"("0f8e6d2c-1b4a-8c3d-9e8f-7a6b5c4d3e2f")", "ok"},
      {R"("00000000-0000-0000-0000-000000000000")", kNotCanonicalUuid},
      {R"("0F8E6D2C-1B4A-1C3D-AE8F-7A6B5C4D3E2F")", kNotCanonicalUuid},
      {R"("0f8e6d2c-1b4a-9c3d-9e8f-7a6b5c4d3e2f")", kNotCanonicalUuid},
      {R"("0f8e6d2c-1b4a-4c3d-ce8f-7a6b5c4d3e2f")", kNotCanonicalUuid},
      {R"("{0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f}")", kNotCanonicalUuid},
      {R"("0f8e6d2c1b4a-4c3d-9e8f-7a6b5c4d3e2f")", kNotCanonicalUuid},
      {"7", "InvalidType at (root)"},
  });
  // A user id has the same shape but is only ever read.
  expect_outcomes<UserId>({
      {R"("0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f")", "ok"},
      {R"("0F8E6D2C-1B4A-4C3D-9E8F-7A6B5C4D3E2F")", kNotCanonicalUuid},
      {"null", "InvalidType at (root)"},
  });
}

TEST(DeviceName, IsTrimmedWithoutControlsAndAtMost64Characters) {
  std::string astral_64;
  for (int i = 0; i < 64; ++i) astral_64 += "\U0001F600";
  expect_outcomes<DeviceName>({
      {R"("Studio Mac")", "ok"},
      {json_string(astral_64), "ok"},
      {json_string(std::string(64, 'a')), "ok"},
      {json_string(std::string(65, 'a')), "Filter at (root): expected at most 64 Unicode scalar values"},
      {R"("")", "Filter at (root): expected a trimmed, non-empty device name"},
      {R"(" Studio")", "Filter at (root): expected a trimmed, non-empty device name"},
      {R"("Studio ")", "Filter at (root): expected a trimmed, non-empty device name"},
      {R"("Studio\tMac")", "Filter at (root): expected text without control characters"},
      {R"("Studio\u200bMac")", "Filter at (root): expected text without control characters"},
      {R"("Studio\ud800")", "Filter at (root): expected well-formed Unicode text"},
  });
  auto name = DeviceName::make(NativeText::from_text("Studio Mac"));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->text(), "Studio Mac");
  EXPECT_EQ(name->debug(), "DeviceName { value: [REDACTED] }");
}

TEST(DeviceKeyTexts, HaveTheirExactBase64UrlLengths) {
  const std::string key(87, 'A');
  expect_outcomes<DevicePublicKey>({
      {json_string(key), "ok"},
      {json_string("_-9z" + key.substr(4)), "ok"},
      {json_string(key.substr(1)), "Filter at (root): expected an unpadded base64url P-256 public key"},
      {json_string(key + "A"), "Filter at (root): expected an unpadded base64url P-256 public key"},
      {json_string("+" + key.substr(1)), "Filter at (root): expected an unpadded base64url P-256 public key"},
      {json_string("/" + key.substr(1)), "Filter at (root): expected an unpadded base64url P-256 public key"},
      {json_string(key.substr(1) + "="), "Filter at (root): expected an unpadded base64url P-256 public key"},
  });
  expect_outcomes<DeviceKeyFingerprint>({
      {json_string(std::string(43, 'x')), "ok"},
      {json_string(std::string(42, 'x')), "Filter at (root): expected an unpadded base64url SHA-256 fingerprint"},
      {json_string(std::string(44, 'x')), "Filter at (root): expected an unpadded base64url SHA-256 fingerprint"},
  });
}

TEST(DeviceProofSignature, Is86CharactersEndingInAZeroBitCharacter) {
  constexpr std::string_view refused = "Filter at (root): expected a canonical unpadded base64url P1363 signature";
  const std::string body(85, 'z');
  expect_outcomes<DeviceProofSignature>({
      {json_string(body + "A"), "ok"},
      {json_string(body + "Q"), "ok"},
      {json_string(body + "g"), "ok"},
      {json_string(body + "w"), "ok"},
      {json_string(body + "B"), refused},
      {json_string(body + "x"), refused},
      {json_string(body.substr(1) + "A"), refused},
      {json_string(body + "AA"), refused},
      {json_string(body.substr(1) + "A="), refused},
  });
  auto signature = DeviceProofSignature::make(NativeText::from_text(body + "w"));
  ASSERT_TRUE(signature);
  EXPECT_EQ(signature->debug(), "DeviceProofSignature { value: [REDACTED] }");
}

TEST(DeviceProofNonce, IsTheCanonicalFormOf16To32Bytes) {
  constexpr std::string_view refused =
      "Filter at (root): expected a canonical unpadded base64url nonce of 16 to 32 bytes";
  // Lengths of 16 to 32 bytes, each ending in a character that is valid
  // whatever the leftover bits are.
  for (std::size_t length : {22u, 23u, 24u, 26u, 27u, 28u, 30u, 31u, 32u, 34u, 35u, 36u, 38u, 39u, 40u, 42u, 43u}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(outcome<DeviceProofNonce>(json_string(std::string(length, 'A'))), "ok");
  }
  for (std::size_t length : {0u, 20u, 21u, 25u, 29u, 33u, 37u, 41u, 44u}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(outcome<DeviceProofNonce>(json_string(std::string(length, 'A'))), refused);
  }
  const std::string base(21, 'k');
  expect_outcomes<DeviceProofNonce>({
      {json_string(base + "Q"), "ok"},
      {json_string(base + "R"), refused},
      {json_string(base + "kE"), "ok"},
      {json_string(base + "kF"), refused},
      {json_string(base + "k8"), "ok"},
      {json_string(base.substr(1) + "+/"), refused},
  });
  auto nonce = DeviceProofNonce::make(NativeText::from_text(base + "Q"));
  ASSERT_TRUE(nonce);
  EXPECT_EQ(nonce->debug(), "DeviceProofNonce { value: [REDACTED] }");
}

TEST(Timestamp, IsARealUtcInstantWithOptionalMilliseconds) {
  constexpr std::string_view not_rfc = "Filter at (root): expected an RFC 3339 UTC timestamp";
  constexpr std::string_view not_real = "Filter at (root): expected a real instant in canonical form";
  expect_outcomes<Timestamp>({
      {R"("2024-02-29T12:00:00Z")", "ok"},
      {R"("2000-02-29T00:00:00Z")", "ok"},
      {R"("2024-05-01T08:30:00.000Z")", "ok"},
      {R"("0000-01-01T00:00:00Z")", "ok"},
      {R"("9999-12-31T23:59:59.999Z")", "ok"},
      {R"("2023-02-29T12:00:00Z")", not_real},
      {R"("1900-02-29T12:00:00Z")", not_real},
      {R"("2024-13-01T00:00:00Z")", not_real},
      {R"("2024-04-31T00:00:00Z")", not_real},
      {R"("2024-05-01T24:00:00Z")", not_real},
      {R"("2024-05-01T23:60:00Z")", not_real},
      {R"("2024-05-01T23:59:60Z")", not_real},
      {R"("2024-05-01T08:30:00.5Z")", not_rfc},
      {R"("2024-05-01T08:30:00+00:00")", not_rfc},
      {R"("2024-05-01t08:30:00Z")", not_rfc},
      {R"("2024-05-01T08:30:00z")", not_rfc},
      {R"("2024-05-01 08:30:00Z")", not_rfc},
      {"0", "InvalidType at (root)"},
  });
}

TEST(Timestamp, CountsMillisecondsSinceTheEpoch) {
  struct Case {
    std::string_view text;
    std::int64_t expected;
  };
  constexpr std::int64_t day = 86'400'000;
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59.999Z", -1},
      {"1970-01-02T00:00:00.001Z", day + 1},
      {"2000-03-01T00:00:00Z", 11'017 * day},
      {"1600-03-01T00:00:00Z", -135'080 * day},
      {"2024-02-29T12:00:00Z", 1'709'208'000'000},
      {"2024-02-29T12:00:00.250Z", 1'709'208'000'250},
      {"0000-01-01T00:00:00Z", -62'167'219'200'000},
      {"9999-12-31T23:59:59.999Z", 253'402'300'799'999},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    auto timestamp = Timestamp::make(NativeText::from_text(text));
    ASSERT_TRUE(timestamp) << timestamp.error().display();
    EXPECT_EQ(identity::epoch_milliseconds(*timestamp), expected);
  }
}

TEST(Timestamp, KeepsItsTextSoEqualInstantsMayDiffer) {
  auto plain = Timestamp::make(NativeText::from_text("2024-05-01T08:30:00Z"));
  auto zero_millis = Timestamp::make(NativeText::from_text("2024-05-01T08:30:00.000Z"));
  ASSERT_TRUE(plain);
  ASSERT_TRUE(zero_millis);
  EXPECT_NE(*plain, *zero_millis);
  EXPECT_EQ(zero_millis->text(), "2024-05-01T08:30:00.000Z");
  EXPECT_EQ(identity::epoch_milliseconds(*plain), identity::epoch_milliseconds(*zero_millis));
}

TEST(IsoDate, ChecksTheShapeOnly) {
  expect_outcomes<IsoDate>({
      {R"("2024-05-01")", "ok"},
      {R"("2024-13-45")", "ok"},
      {R"("2024-5-01")", "Filter at (root): expected a YYYY-MM-DD date"},
      {R"("2024-05-01T00:00:00Z")", "Filter at (root): expected a YYYY-MM-DD date"},
  });
}

TEST(HttpsUrl, AcceptsHttpsWithoutCredentialsAndChecksTheLengthFirst) {
  constexpr std::string_view refused = "Filter at (root): expected an https URL without credentials";
  const std::string long_path = "https://a.example/" + std::string(2049 - 18, 'p');
  ASSERT_EQ(long_path.size(), 2049u);
  expect_outcomes<HttpsUrl>({
      {R"("https://help.example.com:8443/docs/a?b=c#d")", "ok"},
      {R"("https://help.example.com")", "ok"},
      {json_string(long_path.substr(0, 2048)), "ok"},
      {R"("http://help.example.com:8443/docs/a?b=c#d")", refused},
      {R"("https://user:secret@help.example.com/docs")", refused},
      {R"("https://help.example.com?b=c")", refused},
      {R"("https://help.example.com/a b")", refused},
      {R"("https://[::1]/docs")", refused},
      {json_string(long_path), "Filter at (root): expected a value with a length of at most 2048"},
      {json_string("http://" + std::string(2042, 'x')),
       "Filter at (root): expected a value with a length of at most 2048"},
  });
}

TEST(IdentityValues, MakeChecksAndEveryValueRoundTrips) {
  auto device = DeviceId::make(NativeText::from_text("0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f"));
  ASSERT_TRUE(device);
  EXPECT_EQ(device->text(), "0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f");
  EXPECT_EQ(outcome(DeviceId::make(NativeText::from_text("nope"))), kNotCanonicalUuid);
  expect_round_trip(*device);
  expect_round_trip(*wire_test::decoded<UserId>(R"("0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f")"));
  expect_round_trip(*DeviceName::make(NativeText::from_text("Büro \U0001F600")));
  expect_round_trip(*DevicePublicKey::make(NativeText::from_text(std::string(87, 'B'))));
  expect_round_trip(*DeviceKeyFingerprint::make(NativeText::from_text(std::string(43, '_'))));
  expect_round_trip(*DeviceProofSignature::make(NativeText::from_text(std::string(86, 'A'))));
  expect_round_trip(*DeviceProofNonce::make(NativeText::from_text(std::string(22, 'A'))));
  expect_round_trip(*Timestamp::make(NativeText::from_text("2024-05-01T08:30:00.123Z")));
  expect_round_trip(*IsoDate::make(NativeText::from_text("2024-05-01")));
  expect_round_trip(*HttpsUrl::make(NativeText::from_text("https://help.example.com/docs")));
}

}  // namespace
}  // namespace velunor::protocol::generated
