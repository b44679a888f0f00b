#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cache_harness.hpp"
#include "velunor/client/cache/envelope.hpp"

namespace velunor::client::cache {
namespace {

using namespace testing::cache_samples;
// A plain name here, since the client also has a namespace of that name.
using testing::cache_samples::preferences;

std::string decoding(std::string_view bytes) {
  auto envelope = SnapshotEnvelope::decode(bytes);
  return envelope ? "ok" : envelope.error().display();
}

SnapshotEnvelope full_envelope() {
  SnapshotEnvelope envelope = SnapshotEnvelope::empty(device());
  envelope.user_id = user();
  envelope.preferences = Stamped<generated::Preferences>{.stored_at_ms = 0, .value = preferences()};
  envelope.usage = Stamped<generated::UsageSummaryResponse>{.stored_at_ms = 12, .value = usage()};
  envelope.protocol_requirements =
      Stamped<generated::ProtocolRequirements>{.stored_at_ms = 34, .value = requirements()};
  envelope.application_policy = active_record();
  return envelope;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in " << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(SnapshotEnvelope, ADeviceIdAloneIsFourMembersAndVersionOne) {
  const auto envelope = SnapshotEnvelope::empty(device());
  const std::string bytes = envelope.canonical_data();
  EXPECT_EQ(bytes,
            R"({"deviceId":")" + device().text() + R"(","entries":{},"format":"velunor-snapshot-cache","version":1})");
  auto back = SnapshotEnvelope::decode(bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, envelope);
}

TEST(SnapshotEnvelope, EveryEntryRoundTripsInItsFileOrder) {
  const auto envelope = full_envelope();
  const std::string bytes = envelope.canonical_data();
  auto back = SnapshotEnvelope::decode(bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, envelope);
  std::vector<std::size_t> order;
  for (std::string_view key :
       {R"("deviceId")", R"("entries")", R"("applicationPolicy")", R"("preferences")", R"("protocolRequirements")",
        R"("usage")", R"("format")", R"("userId")", R"("version":2})"}) {
    order.push_back(bytes.find(key));
    EXPECT_NE(order.back(), std::string::npos) << key;
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << bytes;
  EXPECT_NE(bytes.find(R"("usage":{"storedAtMs":12,"value":{)"), std::string::npos);

  auto without_policy = envelope;
  without_policy.application_policy.reset();
  EXPECT_NE(without_policy.canonical_data().find(R"("version":1})"), std::string::npos);
  EXPECT_EQ(SnapshotEnvelope::decode(without_policy.canonical_data()).value(), without_policy);
}

struct EnvelopeFileTest : ::testing::Test, testing::CacheHarness {};

TEST_F(EnvelopeFileTest, RefusesEveryFileThatIsNotExactlyCanonicalAndLeavesItOnDisk) {
  const std::string full = full_envelope().canonical_data();
  auto v1 = full_envelope();
  v1.application_policy.reset();
  const std::string one = v1.canonical_data();
  const std::string bare = SnapshotEnvelope::empty(device()).canonical_data();
  const std::string policy_member =
      R"("applicationPolicy":)" + canonical(full_envelope().application_policy->canonical_json()) + ",";
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "Malformed"},
      {"{\"deviceId\":", "Malformed"},
      {"[]", "InvalidType at (root)"},
      {bare + "\n", "UnexpectedKey at (root)"},
      {replaced(bare, "{\"deviceId\"", "{ \"deviceId\""), "UnexpectedKey at (root)"},
      {replaced(bare, ",\"version\":1}", ",\n  \"version\": 1\n}"), "UnexpectedKey at (root)"},
      {R"({"entries":{},"deviceId":")" + device().text() + R"(","format":"velunor-snapshot-cache","version":1})",
       "UnexpectedKey at (root)"},
      {replaced(bare, R"("version":1)", R"("version":1.0)"), "UnexpectedKey at (root)"},
      {replaced(bare, R"("format")", R"("extra":true,"format")"), "UnexpectedKey at (root)"},
      {replaced(one, R"("storedAtMs":12)", R"("storedAtMs":1.2e1)"), "UnexpectedKey at (root)"},
      {replaced(bare, "velunor-snapshot-cache", "velunor-snapshot-cache-2"), "InvalidType at format"},
      {replaced(full, "velunor-snapshot-cache", "other"), "InvalidType at format"},
      {replaced(bare, R"("format":"velunor-snapshot-cache",)", ""), "MissingKey at format"},
      {replaced(bare, R"(,"version":1)", ""), "MissingKey at version"},
      {replaced(bare, R"("version":1)", R"("version":"1")"), "InvalidType at version"},
      {replaced(bare, R"("version":1)", R"("version":1.5)"), "Filter at version"},
      {replaced(bare, R"("version":1)", R"("version":3)"), "Filter at (root)"},
      {replaced(bare, R"("version":1)", R"("version":0)"), "Filter at (root)"},
      {replaced(bare, R"("version":1)", R"("version":2)"), "MissingKey at entries/applicationPolicy"},
      {replaced(one, R"("entries":{)", std::string(R"("entries":{)") + policy_member), "UnexpectedKey at (root)"},
      {replaced(bare, R"("entries":{},)", ""), "MissingKey at entries"},
      {replaced(bare, R"("entries":{})", R"("entries":[])"), "InvalidType at entries"},
      {replaced(bare, device().text(), "not-a-device"), "Filter at deviceId: expected a lowercase canonical UUID"},
      {replaced(bare, R"("version":1)", R"("userId":null,"version":1)"), "InvalidType at userId"},
      {replaced(bare, R"("entries":{})", R"("entries":{"usage":null})"), "InvalidType at entries/usage"},
      {replaced(bare, R"("entries":{})", R"("entries":{"usage":[]})"), "InvalidType at entries/usage"},
      {replaced(bare, R"("entries":{})", R"("entries":{"usage":{"value":{}}})"),
       "MissingKey at entries/usage/storedAtMs"},
      {replaced(one, R"("storedAtMs":12)", R"("storedAtMs":"12")"), "InvalidType at entries/usage/storedAtMs"},
      {replaced(one, R"("storedAtMs":12)", R"("storedAtMs":1.5)"), "Filter at entries/usage/storedAtMs"},
      {replaced(one, R"("storedAtMs":12)", R"("storedAtMs":-1)"), "Filter at entries/usage"},
      {replaced(one, R"("storedAtMs":0)", R"("storedAtMs":-1)"), "Filter at entries/preferences"},
      {replaced(bare, R"("entries":{})", R"("entries":{"preferences":{"storedAtMs":1}})"),
       "MissingKey at entries/preferences/value"},
      {replaced(one, R"("locale":"en-GB")", R"("locale":"xx")"), "AnyOf at entries/preferences/value/locale"},
      {replaced(full, R"("state":"active")", R"("state":"terminal")"), "Filter at entries/applicationPolicy/value"},
  };
  enroll();
  auto cache = make_cache();
  for (const auto& c : cases) {
    EXPECT_EQ(decoding(c.bytes), c.expected) << c.bytes;
    // Read as the restore at start reads it: refused, and the file untouched.
    ASSERT_TRUE(files->save(c.bytes));
    EXPECT_EQ(run(cache.load_policy_envelope(true, device())),
              std::unexpected(error::ClientError::local(error::LocalFailure::invalidInput)));
    EXPECT_EQ(file_content(), c.bytes);
  }
  // A stored time of zero is a time like any other.
  EXPECT_EQ(decoding(one), "ok");
  EXPECT_NE(one.find(R"("preferences":{"storedAtMs":0,)"), std::string::npos);
}

}  // namespace
}  // namespace velunor::client::cache
