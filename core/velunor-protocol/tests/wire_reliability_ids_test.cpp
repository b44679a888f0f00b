#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/reliability_ids.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

TEST(EventId, IsALowercaseUuidOfVersionsOneToEight) {
  constexpr std::string_view refused = "Filter at (root): expected a lowercase canonical UUID";
  expect_outcomes<EventId>({
      {R"("0f8e6d2c-1b4a-1c3d-9e8f-7a6b5c4d3e2f")", "ok"},
      {R"("0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f")", "ok"},
      {R"("0F8E6D2C-1B4A-4C3D-9E8F-7A6B5C4D3E2F")", refused},
      {R"("0f8e6d2c-1b4a-0c3d-9e8f-7a6b5c4d3e2f")", refused},
      {R"("0f8e6d2c-1b4a-9c3d-9e8f-7a6b5c4d3e2f")", refused},
      {R"("0f8e6d2c-1b4a-4c3d-ce8f-7a6b5c4d3e2f")", refused},
      {R"("0f8e6d2c1b4a4c3d9e8f7a6b5c4d3e2f")", refused},
      {R"("00000000-0000-0000-0000-000000000000")", refused},
      {"12", "InvalidType at (root)"},
      {"null", "InvalidType at (root)"},
      {"{}", "InvalidType at (root)"},
  });
}

TEST(TraceId, Is32LowercaseHexDigitsNotAllZero) {
  constexpr std::string_view not_hex = "Filter at (root): expected 32 lowercase hex digits";
  expect_outcomes<TraceId>({
      {"\"" + std::string(31, '0') + "1\"", "ok"},
      {R"("4bf92f3577b34da6a3ce929d0e0e4736")", "ok"},
      {"\"" + std::string(32, '0') + "\"", "Filter at (root): expected a trace ID that is not all zeros"},
      {"\"" + std::string(31, 'a') + "\"", not_hex},
      {"\"" + std::string(33, 'a') + "\"", not_hex},
      // The pattern runs first, so 31 zeros never reach the non-zero check.
      {"\"" + std::string(31, '0') + "\"", not_hex},
      {R"("4BF92F3577B34DA6A3CE929D0E0E4736")", not_hex},
      {"4", "InvalidType at (root)"},
      {"null", "InvalidType at (root)"},
  });
}

TEST(ReliabilityIds, MakeChecksAndValuesRoundTrip) {
  auto event = EventId::make(NativeText::from_text("0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f"));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->text(), "0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f");
  expect_round_trip(*event);
  auto trace = TraceId::make(NativeText::from_text("4bf92f3577b34da6a3ce929d0e0e4736"));
  ASSERT_TRUE(trace);
  expect_round_trip(*trace);
  EXPECT_EQ(outcome(TraceId::make(NativeText::from_text(std::string(32, '0')))),
            "Filter at (root): expected a trace ID that is not all zeros");
  EXPECT_EQ(outcome(EventId::make(NativeText::from_text(""))),
            "Filter at (root): expected a lowercase canonical UUID");
}

TEST(TraceId, ChecksRunUnderTheTypeOrTheEnclosingRoot) {
  wire_test::Observed observed;
  ASSERT_TRUE(TraceId::decode(wire_test::parse(R"("4bf92f3577b34da6a3ce929d0e0e4736")"), {}, observed.context()));
  const runtime::Context inside = observed.context().enter("InternalError", "$", false).child("fields.traceId");
  ASSERT_TRUE(TraceId::decode(wire_test::parse(R"("4bf92f3577b34da6a3ce929d0e0e4736")"), {"traceId"}, inside));
  ASSERT_EQ(observed.seen->size(), 4u);
  EXPECT_EQ((*observed.seen)[0], "TraceId $.checks[0]");
  EXPECT_EQ((*observed.seen)[3], "InternalError $.fields.traceId.checks[1]");
}

}  // namespace
}  // namespace velunor::protocol::generated
