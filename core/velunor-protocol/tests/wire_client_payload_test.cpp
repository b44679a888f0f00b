#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/client_payload.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::canonical_sample;
using live_test::wire_sample;
using wire_test::expect_outcomes;
using wire_test::outcome;

constexpr std::string_view kPayloadCapabilities =
    R"({"readSelection":true,"readSurroundingText":true,"insertText":true,"replaceSelection":true,)"
    R"("replaceRange":false,"syntheticKeys":false})";

std::string payload_started(std::string_view application) {
  return R"({"type":"sessionStarted","requestedOperation":"replaceSelection","target":{"id":")" +
         std::string(live_test::kTarget) + R"(","application":)" + std::string(application) +
         R"(,"role":"textField","editable":true,"secureState":"notSecure","capabilities":)" +
         std::string(kPayloadCapabilities) +
         R"(},"context":{"before":"Hi ","selected":"there","after":"","selectionRange":{"start":3,"end":8}},)"
         R"("preferenceRevision":0})";
}

const std::string kLegacyStarted = payload_started(R"({"bundleId":"com.example.notes"})");
const std::string kPlatformStarted = payload_started(R"({"platform":"macos","bundleId":"com.example.notes"})");
const std::string kContextUpdated = R"({"type":"contextUpdated","targetId":")" + std::string(live_test::kTarget) +
                                    R"(","context":{"before":"","selected":"","after":"x","revision":5}})";
const std::string kActionResult = R"({"type":"actionResult","result":{"status":"applied","actionId":")" +
                                  std::string(live_test::kAction) + R"(","observedRevision":5}})";

TEST(ClientPayload, TypeChoosesTheMemberWhoseFailureIsFinal) {
  constexpr std::string_view kRange = "Filter at frameCount: expected a value between 0 and 4294967295";
  const std::initializer_list<wire_test::DecodeCase> cases = {
      {R"({"type":"heartbeat"})", "ok"},
      {R"({"type":"heartbeat","at":1})", "ok"},
      {R"({"type":"sessionCancelled"})", "ok"},
      {R"({"type":"audioEnded","frameCount":0})", "ok"},
      {R"({"type":"audioEnded","frameCount":4294967295})", "ok"},
      {R"({"type":"audioEnded","frameCount":-1})", kRange},
      {R"({"type":"audioEnded","frameCount":4294967296})", kRange},
      {R"({"type":"audioEnded"})", "MissingKey at frameCount"},
      {R"({"type":"sessionAccepted"})", "AnyOf at (root)"},
      {R"({"type":"sessionCancelRequested"})", "AnyOf at (root)"},
      {R"({"type":5})", "AnyOf at (root)"},
      {R"({"type":null})", "AnyOf at (root)"},
      {R"({"frameCount":1})", "AnyOf at (root)"},
      {"[]", "AnyOf at (root)"},
      {R"("heartbeat")", "AnyOf at (root)"},
  };
  expect_outcomes<ClientPayload>(cases);
  expect_outcomes<PlatformClientPayload>(cases);
  EXPECT_EQ(outcome<ClientPayload>(R"({"type":"heartbeat","at":1})", wire_test::strict_context()),
            "UnexpectedKey at at");
  // Each contract's session start carries its own target.
  EXPECT_EQ(outcome<ClientPayload>(kLegacyStarted), "ok");
  EXPECT_EQ(outcome<ClientPayload>(kPlatformStarted), "InvalidType at target/application/platform");
  EXPECT_EQ(outcome<PlatformClientPayload>(kPlatformStarted), "ok");
  EXPECT_EQ(outcome<PlatformClientPayload>(kLegacyStarted), "AnyOf at target/application");
}

TEST(ClientPayload, EqualWhenTheSameAlternativeHoldsEqualValues) {
  auto twelve = wire_test::decoded<ClientPayload>(R"({"type":"audioEnded","frameCount":12.0})");
  auto twelve_again = wire_test::decoded<ClientPayload>(R"({"frameCount":12,"type":"audioEnded"})");
  auto thirteen = wire_test::decoded<ClientPayload>(R"({"type":"audioEnded","frameCount":13})");
  ASSERT_TRUE(twelve && twelve_again && thirteen);
  EXPECT_EQ(*twelve, *twelve_again);
  EXPECT_NE(*twelve, *thirteen);
  EXPECT_EQ(ClientPayload(Heartbeat()), ClientPayload(Heartbeat()));
  EXPECT_NE(ClientPayload(Heartbeat()), ClientPayload(SessionCancelRequested()));
  EXPECT_EQ(runtime::schema::canonical_bytes(*twelve), R"({"type":"audioEnded","frameCount":12})");
  EXPECT_EQ(runtime::schema::canonical_bytes(ClientPayload(SessionCancelRequested())),
            R"({"type":"sessionCancelled"})");

  // The decoded form writes the legacy application with its platform.
  auto legacy = wire_test::decoded<ClientPayload>(kLegacyStarted);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(json::canonical::serialize(*legacy->decoded_json().get("target")->get("application")),
            R"({"platform":"macos","bundleId":"com.example.notes"})");
}

TEST(ClientPayloadFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"SessionStarted", kLegacyStarted, &wire_sample<ClientPayload>},
      {"AudioEnded", R"({"type":"audioEnded","frameCount":7})", &canonical_sample<ClientPayload>},
      {"ContextUpdated", kContextUpdated, &canonical_sample<ClientPayload>},
      {"ActionResultReported", kActionResult, &canonical_sample<ClientPayload>},
      {"SessionCancelRequested", R"({"type":"sessionCancelled"})", &canonical_sample<ClientPayload>},
      {"Heartbeat", R"({"type":"heartbeat"})", &canonical_sample<ClientPayload>},
      {"PlatformSessionStarted", kPlatformStarted, &canonical_sample<PlatformClientPayload>},
      {"AudioEnded (platform)", R"({"type":"audioEnded","frameCount":0})", &canonical_sample<PlatformClientPayload>},
      {"ContextUpdated (platform)", kContextUpdated, &canonical_sample<PlatformClientPayload>},
      {"ActionResultReported (platform)", kActionResult, &canonical_sample<PlatformClientPayload>},
      {"SessionCancelRequested (platform)", R"({"type":"sessionCancelled"})", &canonical_sample<PlatformClientPayload>},
      {"Heartbeat (platform)", R"({"type":"heartbeat"})", &canonical_sample<PlatformClientPayload>},
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
