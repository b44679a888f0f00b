#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velunor/client/testing/test_p256_key.hpp"
#include "velunor/client/identity/device_key_record.hpp"
#include "velunor/client/identity/p256.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::identity {
namespace {

using protocol::generated::DeviceId;
using protocol::runtime::NativeText;

// The field prime of P-256, big-endian.
const std::vector<std::uint8_t> kPrime = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff,
                                          0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

DeviceId device_id() { return *DeviceId::make(NativeText::from_text("0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2c")); }

ApplicationPolicyWitness witness() {
  return *ApplicationPolicyWitness::make("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d", WitnessState::committed,
                                         std::string(64, 'a'), std::string(64, 'b'));
}

struct RecordFixture : ::testing::Test {
  testing::TestP256Key key;
  std::vector<std::uint8_t> point = key.public_x963();
  DeviceKeyRecord fresh = *DeviceKeyRecord::make({1, 2, 3, 4}, point, std::nullopt);
  DeviceKeyRecord enrolled = fresh.with_device_id(device_id());
  DeviceKeyRecord witnessed = *enrolled.with_policy_witness(witness());

  // The stored bytes of the enrolled record with `from` replaced by `to`.
  std::string edited(const DeviceKeyRecord& record, const std::string& from, const std::string& to) const {
    std::string text(record.canonical_data().view());
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  }
};

TEST_F(RecordFixture, StoredFormRoundTripsWithAndWithoutDeviceIdAndWitness) {
  for (const auto* record : {&fresh, &enrolled, &witnessed}) {
    const auto bytes = record->canonical_data();
    auto read = DeviceKeyRecord::decode(bytes.view());
    ASSERT_TRUE(read.has_value()) << bytes.view();
    EXPECT_EQ(read->canonical_data(), bytes);
    EXPECT_EQ(read->sealed_key(), protocol::Secret(std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(read->device_id(), record->device_id());
    EXPECT_EQ(read->policy_witness(), record->policy_witness());
  }
  const std::string key_text = protocol::json::canonical::base64url_encode(point);
  EXPECT_EQ(fresh.canonical_data().view(),
            "{\"fingerprint\":\"" + protocol::json::canonical::sha256_base64url(point) +
                "\",\"format\":\"velunor-device-key\",\"protection\":\"secureEnclave\",\"publicKey\":\"" + key_text +
                "\",\"sealedKey\":\"AQIDBA\",\"version\":1}");
  EXPECT_NE(witnessed.canonical_data().view().find("\"version\":2"), std::string::npos);
  EXPECT_EQ(*fresh.public_key_bytes(), point);
  EXPECT_EQ(fresh.identity().fingerprint, fresh.fingerprint());
  EXPECT_EQ(fresh.debug(), "DeviceKeyRecord [REDACTED]");
}

// Each edit breaks one check of the reader; all of them must be refused.
TEST_F(RecordFixture, ReaderRefusesEveryNonCanonicalOrInconsistentForm) {
  const std::string good(enrolled.canonical_data().view());
  const std::string fingerprint = enrolled.fingerprint().text();
  std::string other_fingerprint = fingerprint;
  other_fingerprint[0] = other_fingerprint[0] == 'A' ? 'B' : 'A';
  auto off_curve = point;
  off_curve[64] ^= 0x01;
  const std::string off_curve_text = protocol::json::canonical::base64url_encode(off_curve);
  const std::string witness_text = protocol::json::canonical::serialize(witness().canonical_json());
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{\"format\""},
      {"not an object", "[]"},
      {"repeated member", edited(enrolled, "{", "{\"format\":\"velunor-device-key\",")},
      {"extra space", edited(enrolled, ":1}", ": 1}")},
      {"version as 1.0", edited(enrolled, ":1}", ":1.0}")},
      {"version 3", edited(enrolled, ":1}", ":3}")},
      {"unknown member", edited(enrolled, "\"version\"", "\"zzz\":0,\"version\"")},
      {"other format", edited(enrolled, "velunor-device-key", "velunor-device-kez")},
      {"other protection", edited(enrolled, "secureEnclave", "software")},
      {"null device id", edited(enrolled, "\"0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2c\"", "null")},
      {"empty sealed key", edited(enrolled, "\"AQIDBA\"", "\"\"")},
      {"sealed key not base64url", edited(enrolled, "\"AQIDBA\"", "\"A\"")},
      {"padded sealed key", edited(enrolled, "\"AQIDBA\"", "\"AQIDBA==\"")},
      {"sealed key with an escape", edited(enrolled, "\"AQIDBA\"", "\"AQ\\u0049DBA\"")},
      {"sealed key in the other alphabet", edited(enrolled, "\"AQIDBA\"", "\"AQID+A\"")},
      {"fingerprint of another key", edited(enrolled, fingerprint, other_fingerprint)},
      {"public key off the curve",
       edited(enrolled, protocol::json::canonical::base64url_encode(point), off_curve_text)},
      {"version 1 carrying a witness",
       edited(enrolled, "\"protection\"", "\"policyWitness\":" + witness_text + ",\"protection\"")},
      {"version 2 without a witness", edited(enrolled, ":1}", ":2}")},
      {"witness without a device id", edited(witnessed, "\"deviceId\":\"0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2c\",", "")},
      {"4097 bytes", good + std::string(4097 - good.size(), ' ')},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(DeviceKeyRecord::decode(c.bytes).has_value()) << c.name << ": " << c.bytes;
  }
  // "deviceId" after "fingerprint".
  const std::string reordered = "{\"fingerprint\":\"" + fingerprint +
                                "\",\"deviceId\":\"0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2c\"" +
                                good.substr(good.find(",\"format\""));
  EXPECT_FALSE(DeviceKeyRecord::decode(reordered).has_value());
  EXPECT_TRUE(DeviceKeyRecord::decode(good).has_value());
}

TEST_F(RecordFixture, RecordOfExactly4096BytesIsReadAnd4097IsNot) {
  const std::size_t base = DeviceKeyRecord::make({1}, point, std::nullopt)->canonical_data().size();
  // Every 3 blob bytes add 4 characters: find a blob length that lands on 4096.
  for (std::size_t extra = 0; extra < 4; ++extra) {
    const std::size_t blob = ((4096 - base) / 4) * 3 + 1 + extra;
    auto record = DeviceKeyRecord::make(std::vector<std::uint8_t>(blob, 7), point, std::nullopt);
    const auto bytes = record->canonical_data();
    if (bytes.size() == 4096) {
      EXPECT_TRUE(DeviceKeyRecord::decode(bytes.view()).has_value());
      return;
    }
  }
  FAIL() << "no blob length gives exactly 4096 bytes";
}

TEST_F(RecordFixture, MakeRefusesEmptyBlobAndPointsOffTheCurve) {
  EXPECT_FALSE(DeviceKeyRecord::make({}, point, std::nullopt).has_value());
  auto off_curve = point;
  off_curve[64] ^= 0x01;
  auto refused = DeviceKeyRecord::make({1}, off_curve, std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), protocol::json::SchemaViolation::at({}, protocol::json::Issue::Filter));
}

TEST_F(RecordFixture, IsPointAcceptsOnlyUncompressedCurvePointsWithFieldCoordinates) {
  EXPECT_TRUE(p256::is_point(point));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  auto with_first = [&](std::uint8_t first) {
    auto bytes = point;
    bytes[0] = first;
    return bytes;
  };
  auto x_equal_to_prime = point;
  std::copy(kPrime.begin(), kPrime.end(), x_equal_to_prime.begin() + 1);
  auto y_equal_to_prime = point;
  std::copy(kPrime.begin(), kPrime.end(), y_equal_to_prime.begin() + 33);
  auto off_curve = point;
  off_curve[64] ^= 0x01;
  const std::vector<Case> cases = {
      {"64 bytes", std::vector<std::uint8_t>(point.begin(), point.end() - 1)},
      {"66 bytes",
       [&] {
         auto b = point;
         b.push_back(0);
         return b;
       }()},
      {"first byte 0x02", with_first(0x02)},
      {"first byte 0x03", with_first(0x03)},
      {"first byte 0x00", with_first(0x00)},
      {"x equal to p", x_equal_to_prime},
      {"y equal to p", y_equal_to_prime},
      {"off the curve", off_curve},
      {"infinity", std::vector<std::uint8_t>{0x00}},
      {"all zero",
       [] {
         std::vector<std::uint8_t> b(65, 0);
         b[0] = 4;
         return b;
       }()},
  };
  for (const auto& c : cases) EXPECT_FALSE(p256::is_point(c.bytes)) << c.name;
  // The curve's base point.
  const std::vector<std::uint8_t> generator = {
      0x04, 0x6b, 0x17, 0xd1, 0xf2, 0xe1, 0x2c, 0x42, 0x47, 0xf8, 0xbc, 0xe6, 0xe5, 0x63, 0xa4, 0x40, 0xf2,
      0x77, 0x03, 0x7d, 0x81, 0x2d, 0xeb, 0x33, 0xa0, 0xf4, 0xa1, 0x39, 0x45, 0xd8, 0x98, 0xc2, 0x96, 0x4f,
      0xe3, 0x42, 0xe2, 0xfe, 0x1a, 0x7f, 0x9b, 0x8e, 0xe7, 0xeb, 0x4a, 0x7c, 0x0f, 0x9e, 0x16, 0x2b, 0xce,
      0x33, 0x57, 0x6b, 0x31, 0x5e, 0xce, 0xcb, 0xb6, 0x40, 0x68, 0x37, 0xbf, 0x51, 0xf5};
  EXPECT_TRUE(p256::is_point(generator));
}

TEST(ApplicationPolicyWitness, StatesFixWhichHashesArePresent) {
  const std::string generation = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
  const std::optional<std::string> hash = std::string(64, 'f');
  struct Case {
    WitnessState state;
    bool scope;
    bool record;
    bool valid;
  };
  const std::vector<Case> cases = {
      {WitnessState::inactive, false, false, true},    {WitnessState::inactive, true, false, false},
      {WitnessState::pending, true, true, true},       {WitnessState::pending, true, false, false},
      {WitnessState::committed, true, true, true},     {WitnessState::committed, true, false, false},
      {WitnessState::terminal, true, false, true},     {WitnessState::terminal, true, true, false},
      {WitnessState::resetPending, true, false, true}, {WitnessState::resetPending, false, false, false},
  };
  for (const auto& c : cases) {
    auto made = ApplicationPolicyWitness::make(generation, c.state, c.scope ? hash : std::nullopt,
                                               c.record ? hash : std::nullopt);
    ASSERT_EQ(made.has_value(), c.valid) << c.state << " " << c.scope << c.record;
    if (!made) continue;
    auto read = ApplicationPolicyWitness::from_json(made->canonical_json(), {"policyWitness"});
    ASSERT_TRUE(read.has_value()) << c.state;
    EXPECT_EQ(*read, *made);
  }
}

TEST(ApplicationPolicyWitness, RefusesMalformedGenerationsAndHashes) {
  const std::string good = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
  for (const std::string& generation : {std::string("9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D"),
                                        std::string("9a8b7c6d5e4f4a3b8c2d1e0f9a8b7c6d"), good.substr(1)}) {
    EXPECT_FALSE(ApplicationPolicyWitness::make(generation, WitnessState::inactive, {}, {}).has_value()) << generation;
  }
  // The version digit is not looked at.
  EXPECT_TRUE(ApplicationPolicyWitness::make("9a8b7c6d-5e4f-1a3b-8c2d-1e0f9a8b7c6d", WitnessState::inactive, {}, {}));
  for (const std::string& hash : {std::string(63, 'a'), std::string(65, 'a'), "A" + std::string(63, 'a')}) {
    EXPECT_FALSE(ApplicationPolicyWitness::make(good, WitnessState::terminal, hash, {}).has_value()) << hash;
  }
}

TEST(ApplicationPolicyWitness, ReaderRefusesExtraMembersAndOtherFormatVersions) {
  namespace json = protocol::json;
  auto read = [](std::string_view text) {
    return ApplicationPolicyWitness::from_json(*json::scanner::parse(text), {"policyWitness"});
  };
  const std::string generation = "\"generation\":\"9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d\"";
  EXPECT_TRUE(read("{\"formatVersion\":1," + generation + ",\"state\":\"inactive\"}").has_value());
  auto extra = read("{\"formatVersion\":1," + generation + ",\"state\":\"inactive\",\"x\":1}");
  ASSERT_FALSE(extra.has_value());
  EXPECT_EQ(extra.error(), json::SchemaViolation::at({"policyWitness"}, json::Issue::Filter));
  EXPECT_FALSE(read("{\"formatVersion\":2," + generation + ",\"state\":\"inactive\"}").has_value());
  auto unknown_state = read("{\"formatVersion\":1," + generation + ",\"state\":\"asleep\"}");
  ASSERT_FALSE(unknown_state.has_value());
  EXPECT_EQ(unknown_state.error(), json::SchemaViolation::at({"policyWitness", "state"}, json::Issue::AnyOf));
  EXPECT_FALSE(read("{\"formatVersion\":1," + generation + ",\"state\":\"inactive\",\"scopeHash\":null}"));
}

}  // namespace
}  // namespace velunor::client::identity
