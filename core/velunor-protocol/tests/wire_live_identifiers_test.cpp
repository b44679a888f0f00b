#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace wire_live_identifiers_test {

using live_test::canonical_sample;
using live_test::json_string;
using runtime::NativeText;
using wire_test::outcome;

constexpr std::string_view kNotUuid = "Filter at (root): expected a lowercase canonical UUID";

TEST(LiveIdentifiersFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"SessionId", json_string(live_test::kSession), &canonical_sample<SessionId>},
      {"TargetId", json_string(live_test::kTarget), &canonical_sample<TargetId>},
      {"ActionId", json_string(live_test::kAction), &canonical_sample<ActionId>},
  });
}

// The three identifiers share one shape; each is run through the same table.
template <class T>
void expect_uuid_rules() {
  const std::vector<std::string> accepted = {
      "6f1c2b1e-8d3a-4c59-8b7e-2a4d5e6f7a8b", "6f1c2b1e-8d3a-4c59-9b7e-2a4d5e6f7a8b",
      "6f1c2b1e-8d3a-4c59-ab7e-2a4d5e6f7a8b", "6f1c2b1e-8d3a-4c59-bb7e-2a4d5e6f7a8b",
      "6f1c2b1e-8d3a-1c59-8b7e-2a4d5e6f7a8b", "6f1c2b1e-8d3a-8c59-8b7e-2a4d5e6f7a8b",
  };
  for (const auto& text : accepted) {
    auto id = wire_test::decoded<T>(json_string(text));
    ASSERT_TRUE(id) << text;
    EXPECT_EQ(id->text(), text);
    EXPECT_EQ(runtime::schema::canonical_bytes(*id), json_string(text));
  }
  const std::vector<std::string> refused = {
      "6F1C2B1E-8D3A-4C59-8B7E-2A4D5E6F7A8B",  // upper case
      "6f1c2b1e-8d3a-4c59-8b7e-2a4d5e6f7a8B",  // one upper-case digit
      "00000000-0000-0000-0000-000000000000",  // version 0
      "6f1c2b1e-8d3a-9c59-8b7e-2a4d5e6f7a8b",  // version 9
      "6f1c2b1e-8d3a-4c59-cb7e-2a4d5e6f7a8b",  // variant c
      "6f1c2b1e-8d3a-4c59-fb7e-2a4d5e6f7a8b",  // variant f
      "6f1c2b1e-8d3a-4c59-7b7e-2a4d5e6f7a8b",  // variant 7
      "6f1c2b1e-8d3a-4c59-0b7e-2a4d5e6f7a8b",  // variant 0
      "6f1c2b1e8d3a4c598b7e2a4d5e6f7a8b",      // no hyphens
      "{6f1c2b1e-8d3a-4c59-8b7e-2a4d5e6f7a8b}", "urn:uuid:6f1c2b1e-8d3a-4c59-8b7e-2a4d5e6f7a8b",
      "6f1c2b1e-8d3a-4c59-8b7e-2a4d5e6f7a8b0",  " 6f1c2b1e-8d3a-4c59-8b7e-2a4d5e6f7a8b",
      "6f1c2b1e-8d3a-4c59-8b7e-2a4d5e6f7a8b ",  "",
  };
  for (const auto& text : refused) EXPECT_EQ(outcome<T>(json_string(text)), kNotUuid) << text;
  for (const auto* text : {"12", "null", "true", "[]", "{}"})
    EXPECT_EQ(outcome<T>(text), "InvalidType at (root)") << text;
  EXPECT_EQ(outcome(T::make(NativeText())), kNotUuid);
  auto made = T::make(NativeText::from_text("6f1c2b1e-8d3a-4c59-8b7e-2a4d5e6f7a8b"));
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, *wire_test::decoded<T>(R"("6f1c2b1e-8d3a-4c59-8b7e-2a4d5e6f7a8b")"));
}

TEST(SessionId, IsALowercaseCanonicalUuid) { expect_uuid_rules<SessionId>(); }
TEST(TargetId, IsALowercaseCanonicalUuid) { expect_uuid_rules<TargetId>(); }
TEST(ActionId, IsALowercaseCanonicalUuid) { expect_uuid_rules<ActionId>(); }

TEST(SessionId, CheckIsObservedAtItsOwnRootAndPrintsItsUnits) {
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<SessionId>(R"("6f1c2b1e-8d3a-4c59-8b7e-2a4d5e6f7a8b")", observed.context()), "ok");
  EXPECT_EQ(*observed.seen, std::vector<std::string>{"SessionId $.checks[0]"});
  auto id = SessionId::make(NativeText::from_text("11f1c2b1-8d3a-1c59-8b7e-2a4d5e6f7a8b"));
  ASSERT_TRUE(id);
  // An identifier is no secret: its debug form shows its units.
  EXPECT_EQ(id->debug().rfind("SessionId { value: NativeText { units: [49, 49, 102,", 0), 0u) << id->debug();
}

}  // namespace wire_live_identifiers_test
}  // namespace velunor::protocol::generated
