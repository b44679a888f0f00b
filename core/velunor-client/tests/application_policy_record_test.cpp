#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cache_samples.hpp"
#include "velunor/client/cache/application_policy_record.hpp"
#include "velunor/client/identity/application_policy_witness.hpp"

namespace velunor::client::cache {
namespace {

using namespace testing::cache_samples;
using identity::is_lowercase_uuid;

const json::DataPath kAt = {"entries", "applicationPolicy"};

std::string read(const json::JsonValue& value) {
  auto record = ApplicationPolicyRecord::from_json(value, kAt);
  return record ? "ok" : record.error().display();
}

std::string read(std::string_view text) { return read(parse(text)); }

// The record's canonical text with the first (or last) `from` replaced by `to`.
std::string edited(const ApplicationPolicyRecord& record, std::string_view from, std::string_view to,
                   bool last = false) {
  std::string text = canonical(record.canonical_json());
  const auto at = last ? text.rfind(from) : text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in " << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A record around the given value members, stored at 5.
std::string record_text(std::string_view value_members) {
  return R"({"storedAtMs":5,"value":{)" + std::string(value_members) + "}}";
}

std::string terminal_members(std::string_view cumulative = "[]") {
  return R"("generation":")" + std::string(kGeneration) + R"(","scopeHash":")" + kScopeHash +
         R"(","state":"terminal","cumulative":)" + std::string(cumulative);
}

// The JSON array of the canonical forms of the denials.
std::string array_of(const std::vector<generated::ApplicationDenial>& denials) {
  std::vector<std::string> items;
  for (const auto& item : denials) items.push_back(canonical(item.canonical_json()));
  return joined(items);
}

TEST(ApplicationPolicyRecord, ActiveAndTerminalRecordsRoundTrip) {
  for (const auto& record : {active_record(), terminal_record(0)}) {
    const auto json_form = record.canonical_json();
    auto back = ApplicationPolicyRecord::from_json(json_form, kAt);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, record);
    EXPECT_EQ(canonical(back->canonical_json()), canonical(json_form));
  }
  const std::string terminal = canonical(terminal_record(0).canonical_json());
  EXPECT_EQ(terminal, R"({"storedAtMs":0,"value":{"generation":")" + std::string(kGeneration) + R"(","scopeHash":")" +
                          kScopeHash + R"(","state":"terminal","cumulative":[]}})");
  const std::string active = canonical(active_record().canonical_json());
  EXPECT_LT(active.find("\"state\":\"active\",\"accepted\":"), active.find("\"cumulative\":"));
}

TEST(ApplicationPolicyRecord, DigestCoversTheStoredTime) {
  const auto record = active_record();
  auto later = record;
  later.stored_at_ms += 1;
  EXPECT_EQ(record.digest(), active_record().digest());
  EXPECT_NE(record.digest(), later.digest());
  EXPECT_EQ(record.digest(), policy_digest(canonical(record.canonical_json())));
  EXPECT_EQ(policy_digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(ApplicationPolicyRecord, LowercaseUuids) {
  EXPECT_TRUE(is_lowercase_uuid(kGeneration));
  EXPECT_TRUE(is_lowercase_uuid("00000000-0000-0000-0000-000000000000"));
  EXPECT_FALSE(is_lowercase_uuid("5F0C2A9E-1B7D-4C3E-8A6F-2D9B0E4C7A13"));
  EXPECT_FALSE(is_lowercase_uuid("{5f0c2a9e-1b7d-4c3e-8a6f-2d9b0e4c7a1}"));
  EXPECT_FALSE(is_lowercase_uuid("5f0c2a9e1b7d4c3e8a6f2d9b0e4c7a13"));
  EXPECT_FALSE(is_lowercase_uuid("5f0c2a9e-1b7d-4c3e-8a6f-2d9b0e4c7a1g"));
  EXPECT_FALSE(is_lowercase_uuid("5f0c2a9e-1b7d-4c3e-8a6f2-d9b0e4c7a13"));
}

TEST(ApplicationPolicyRecord, ReaderRefusalsNameIssueAndPath) {
  const auto active = active_record();
  const std::string upper(kGeneration.size(), 'A');
  const std::string windows_rule = denial(kWindowsApplication);
  struct Case {
    std::string json;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"[]", "InvalidType at entries/applicationPolicy"},
      {R"({"value":{}})", "MissingKey at entries/applicationPolicy/storedAtMs"},
      {R"({"storedAtMs":"5","value":{}})", "InvalidType at entries/applicationPolicy/storedAtMs"},
      {R"({"storedAtMs":1.5,"value":{}})", "Filter at entries/applicationPolicy/storedAtMs"},
      {edited(active, R"("storedAtMs":1700000000000)", R"("storedAtMs":-1)"), "Filter at entries/applicationPolicy"},
      {edited(active, R"("storedAtMs":1700000000000)", R"("storedAtMs":0)"), "ok"},
      {R"({"storedAtMs":5})", "MissingKey at entries/applicationPolicy/value"},
      {R"({"storedAtMs":5,"value":[]})", "InvalidType at entries/applicationPolicy/value"},
      {record_text(R"("scopeHash":"x")"), "MissingKey at entries/applicationPolicy/value/generation"},
      {record_text(R"("generation":7)"), "InvalidType at entries/applicationPolicy/value/generation"},
      {record_text(R"("generation":")" + std::string(kGeneration) + R"(","state":"terminal","cumulative":[])"),
       "MissingKey at entries/applicationPolicy/value/scopeHash"},
      {edited(active, R"("state":"active")", R"("state":"Active")"), "AnyOf at entries/applicationPolicy/value/state"},
      {edited(active, R"("state":"active")", R"("state":1)"), "AnyOf at entries/applicationPolicy/value/state"},
      {record_text(terminal_members() + R"(,"accepted":null)"),
       "InvalidType at entries/applicationPolicy/value/accepted"},
      {record_text(terminal_members("{}")), "InvalidType at entries/applicationPolicy/value/cumulative"},
      {record_text(R"("generation":")" + std::string(kGeneration) + R"(","scopeHash":")" + kScopeHash +
                   R"(","state":"terminal")"),
       "MissingKey at entries/applicationPolicy/value/cumulative"},
      {record_text(terminal_members()), "ok"},
      // The consistency checks.
      {edited(active, std::string(kGeneration), upper), "Filter at entries/applicationPolicy/value"},
      {edited(active, std::string(kGeneration), "{" + std::string(kGeneration).substr(0, 34) + "}"),
       "Filter at entries/applicationPolicy/value"},
      {edited(active, std::string(kGeneration), "5f0c2a9e1b7d4c3e8a6f2d9b0e4c7a13"),
       "Filter at entries/applicationPolicy/value"},
      {record_text(R"("generation":")" + std::string(kGeneration) + R"(","scopeHash":")" + kScopeHash +
                   R"(","state":"active","cumulative":[])"),
       "Filter at entries/applicationPolicy/value"},
      {record_text(terminal_members() + R"(,"accepted":)" + policy_json({})),
       "Filter at entries/applicationPolicy/value"},
      {record_text(terminal_members("[" + denial(mac("com.example.mail")) + "]")),
       "Filter at entries/applicationPolicy/value"},
      // Not normalised: out of order, one application twice, capitals.
      {record_text(terminal_members(joined({denial(mac("com.example.zeta")), denial(mac("com.example.alpha"))}))),
       "Filter at entries/applicationPolicy/value"},
      {edited(active, canonical(active.cumulative[0].canonical_json()),
              canonical(active.cumulative[0].canonical_json()) + "," + canonical(active.cumulative[0].canonical_json()),
              true),
       "Filter at entries/applicationPolicy/value"},
      {edited(active, R"("bundleId":"com.example.mail"},"operations")",
              R"("bundleId":"com.example.Mail"},"operations")", true),
       "Filter at entries/applicationPolicy/value"},
      // A rule of the accepted policy missing from the cumulative list.
      {edited(active, "," + canonical(active.cumulative[1].canonical_json()) + "]}}", "]}}"),
       "Filter at entries/applicationPolicy/value"},
      // A Windows denial next to an accepted macOS policy.
      {edited(active, "]}}", "," + windows_rule + "]}}"), "Filter at entries/applicationPolicy/value"},
      // An accepted policy whose own rules are not normalised.
      {edited(active, canonical(active.accepted->canonical_json()),
              policy_json({denial(mac("com.example.mail")), denial(mac("com.example.editor"))})),
       "Filter at entries/applicationPolicy/value"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.json), c.expected) << c.json;
}

TEST(ApplicationPolicyRecord, TheDenialCountIsBoundedBeforeAnyConsistencyCheck) {
  // A terminal record may hold no denial at all, so these fail only on
  // consistency unless the count bound fires first.
  EXPECT_EQ(read(record_text(terminal_members(array_of(mac_denials(200))))),
            "Filter at entries/applicationPolicy/value");
  EXPECT_EQ(read(record_text(terminal_members(array_of(mac_denials(201))))),
            "Filter at entries/applicationPolicy/value/cumulative");
  // Out of order as well: still the count.
  auto reversed = mac_denials(201);
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(read(record_text(terminal_members(array_of(reversed)))),
            "Filter at entries/applicationPolicy/value/cumulative");
}

// An active record of 200 macOS denials whose canonical array text is
// exactly `total` bytes long.
ApplicationPolicyRecord record_of_denial_bytes(std::size_t total) {
  const std::string sample = denial(mac(""));
  const std::size_t overhead = canonical(parse(sample)).size();
  const std::size_t count = 200;
  // "[" and "]", the commas, and each denial's text around its bundle id.
  std::size_t bundle_bytes = total - 2 - (count - 1) - count * overhead;
  std::vector<std::string> rules;
  for (std::size_t i = 0; i < count; ++i) {
    std::string bundle = "a" + std::to_string(1000 + i) + ".b";
    const std::size_t share = bundle_bytes / (count - i);
    if (bundle.size() < share) bundle.insert(1, share - bundle.size(), 'x');
    bundle_bytes -= bundle.size();
    rules.push_back(denial(mac(bundle)));
  }
  auto record = active_record({rules.front()});
  std::vector<generated::ApplicationDenial> denials;
  for (const auto& rule : rules) denials.push_back(decoded<generated::ApplicationDenial>(rule));
  record.cumulative = normalized(std::move(denials));
  EXPECT_EQ(denial_bytes(record.cumulative).size(), total);
  return record;
}

TEST(ApplicationPolicyRecord, TheDenialTextIsBoundedAt65536Bytes) {
  EXPECT_EQ(read(record_of_denial_bytes(65536).canonical_json()), "ok");
  EXPECT_EQ(read(record_of_denial_bytes(65537).canonical_json()), "Filter at entries/applicationPolicy/value");
}

}  // namespace
}  // namespace velunor::client::cache
