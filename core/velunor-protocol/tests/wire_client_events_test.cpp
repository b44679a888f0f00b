#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/client_events.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

TEST(AudioEnded, CountsFramesInThirtyTwoBits) {
  constexpr std::string_view kRange = "Filter at frameCount: expected a value between 0 and 4294967295";
  expect_outcomes<AudioEnded>({
      {R"({"type":"audioEnded","frameCount":0})", "ok"},
      {R"({"type":"audioEnded","frameCount":4294967295})", "ok"},
      {R"({"type":"audioEnded","frameCount":-1})", kRange},
      {R"({"type":"audioEnded","frameCount":4294967296})", kRange},
      {R"({"type":"audioEnded","frameCount":2.5})", "Filter at frameCount: expected an integer"},
      {R"({"type":"audioEnded","frameCount":"3"})", "InvalidType at frameCount"},
      {R"({"type":"audioEnded"})", "MissingKey at frameCount"},
      {R"({"type":"heartbeat","frameCount":1})", "InvalidType at type"},
  });
  auto twelve = wire_test::decoded<AudioEnded>(R"({"frameCount":12.0,"type":"audioEnded"})");
  ASSERT_TRUE(twelve);
  EXPECT_EQ(twelve->frame_count(), 12);
  EXPECT_EQ(runtime::schema::canonical_bytes(*twelve), R"({"type":"audioEnded","frameCount":12})");

  EXPECT_EQ(outcome(AudioEnded::make(4294967296)), kRange);
  auto made = AudioEnded::make(4294967295);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->debug(), "AudioEnded { frame_count: 4294967295 }");
}

TEST(AudioEnded, FrameCountChecksRunAloneThenAsAGroup) {
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<AudioEnded>(R"({"type":"audioEnded","frameCount":3})", observed.context()), "ok");
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{
                                "AudioEnded $.fields.frameCount.checks[0]",
                                "AudioEnded $.fields.frameCount.checks[1].checks[0]",
                                "AudioEnded $.fields.frameCount.checks[1].checks[1]",
                            }));
}

TEST(HeartbeatAndCancel, HoldNothingButTheirLiteral) {
  expect_outcomes<Heartbeat>({
      {R"({"type":"heartbeat"})", "ok"},
      {R"({"type":"heartbeat","at":1})", "ok"},
      {R"({"type":"sessionCancelled"})", "InvalidType at type"},
      {R"({})", "MissingKey at type"},
  });
  EXPECT_EQ(outcome<Heartbeat>(R"({"type":"heartbeat","at":1})", wire_test::strict_context()), "UnexpectedKey at at");
  expect_outcomes<SessionCancelRequested>({
      {R"({"type":"sessionCancelled"})", "ok"},
      {R"({"type":"sessionCancelRequested"})", "InvalidType at type"},
  });
  // Built directly: there is only one value of each.
  EXPECT_EQ(runtime::schema::canonical_bytes(Heartbeat()), R"({"type":"heartbeat"})");
  EXPECT_EQ(runtime::schema::canonical_bytes(SessionCancelRequested()), R"({"type":"sessionCancelled"})");
  EXPECT_EQ(Heartbeat().debug(), "Heartbeat");
}

TEST(ClientEventsFamily, EveryTypeRoundTrips) {
  auto audio = AudioEnded::make(77);
  ASSERT_TRUE(audio);
  expect_round_trip(*audio);
  expect_round_trip(Heartbeat());
  expect_round_trip(SessionCancelRequested());
}

}  // namespace
}  // namespace velunor::protocol::generated
