#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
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
  EXPECT_EQ(outcome(EventId::make(NativeText::from_text(""))), "Filter at (root): expected a lowercase canonical UUID");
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

TEST(ReliabilityUuid, TakesVersionFourOnlyWhereEventAndReportIdsTakeOneToEight) {
  constexpr std::string_view version_four = R"("0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f")";
  constexpr std::string_view version_one = R"("0f8e6d2c-1b4a-1c3d-9e8f-7a6b5c4d3e2f")";
  constexpr std::string_view variant_c = R"("0f8e6d2c-1b4a-4c3d-ce8f-7a6b5c4d3e2f")";
  constexpr std::string_view upper = R"("0f8e6d2c-1b4a-4c3d-9e8f-7A6b5c4d3e2f")";
  constexpr std::string_view not_v4 = "Filter at (root): expected a lowercase version 4 UUID";
  constexpr std::string_view not_canonical = "Filter at (root): expected a lowercase canonical UUID";
  struct Row {
    std::string_view input;
    std::string_view as_reliability_uuid;
    std::string_view as_event_or_report_id;
  };
  const Row rows[] = {
      {version_four, "ok", "ok"},
      {version_one, not_v4, "ok"},
      {variant_c, not_v4, not_canonical},
      {upper, not_v4, not_canonical},
      {"17", "InvalidType at (root)", "InvalidType at (root)"},
  };
  for (const auto& [input, uuid, canonical] : rows) {
    SCOPED_TRACE(input);
    EXPECT_EQ(outcome<ReliabilityUuid>(input), uuid);
    EXPECT_EQ(outcome<EventId>(input), canonical);
    EXPECT_EQ(outcome<ProblemReportId>(input), canonical);
  }
}

TEST(ReliabilityVersion, IsThreeNumbersOfUpToFourDigitsWithoutLeadingZeros) {
  constexpr std::string_view refused = "Filter at (root): expected a semver core";
  expect_outcomes<ReliabilityVersion>({
      {R"("0.0.0")", "ok"},
      {R"("1.10.9999")", "ok"},
      {R"("01.2.3")", refused},
      {R"("10000.0.0")", refused},
      {R"("1.2")", refused},
      {R"("1.2.3.4")", refused},
      {R"("1.2.3-beta")", refused},
      {R"("v1.2.3")", refused},
      {"1.2", "InvalidType at (root)"},
  });
}

TEST(DictationTraceToken, StartsLowercaseAndHoldsAtMostSixtyFourCharacters) {
  constexpr std::string_view refused = "Filter at (root): expected a trace token";
  expect_outcomes<DictationTraceToken>({
      {R"("client.execution")", "ok"},
      {R"("a_B.9")", "ok"},
      {"\"a" + std::string(63, 'x') + "\"", "ok"},
      {"\"a" + std::string(64, 'x') + "\"", refused},
      {R"("Client")", refused},
      {R"("9lives")", refused},
      {R"("_x")", refused},
      {R"("a b")", refused},
      {R"("")", refused},
      {"true", "InvalidType at (root)"},
  });
}

TEST(ReliabilityInstant, ChecksTheShapeOfASecondPreciseUtcInstantOnly) {
  constexpr std::string_view refused = "Filter at (root): expected a UTC instant at second precision";
  expect_outcomes<ReliabilityInstant>({
      {R"("2026-12-15T11:31:14Z")", "ok"},
      // No calendar check: only the digits and separators are looked at.
      {R"("2026-13-15T99:31:14Z")", "ok"},
      {R"("2026-12-15T11:31:14.000Z")", refused},
      {R"("2026-12-15 11:31:14Z")", refused},
      {R"("2026-12-15T11:31:14+00:00")", refused},
      {"20261215", "InvalidType at (root)"},
      {"null", "InvalidType at (root)"},
  });
}

TEST(ReliabilityIds, NewValuesRoundTripAndMakeRefusesWithTheDecodeError) {
  auto uuid = ReliabilityUuid::make(NativeText::from_text("0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f"));
  auto version = ReliabilityVersion::make(NativeText::from_text("1.10.9999"));
  auto token = DictationTraceToken::make(NativeText::from_text("client.execution"));
  auto report = ProblemReportId::make(NativeText::from_text("0f8e6d2c-1b4a-1c3d-9e8f-7a6b5c4d3e2f"));
  auto instant = ReliabilityInstant::make(NativeText::from_text("2026-12-15T11:31:14Z"));
  ASSERT_TRUE(uuid && version && token && report && instant);
  expect_round_trip(*uuid);
  expect_round_trip(*version);
  expect_round_trip(*token);
  expect_round_trip(*report);
  expect_round_trip(*instant);
  EXPECT_EQ(uuid->text(), "0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f");
  // Nothing is shortened or redacted: the debug form lists the code units.
  EXPECT_EQ(ReliabilityVersion::make(NativeText::from_text("1.2.3"))->debug(),
            "ReliabilityVersion { value: NativeText { units: [49, 46, 50, 46, 51] } }");
  EXPECT_EQ(outcome(ReliabilityUuid::make(NativeText::from_text("0f8e6d2c-1b4a-1c3d-9e8f-7a6b5c4d3e2f"))),
            "Filter at (root): expected a lowercase version 4 UUID");
  EXPECT_EQ(outcome(ReliabilityInstant::make(NativeText::from_text("2026-12-15"))),
            "Filter at (root): expected a UTC instant at second precision");
}

// The checks each identifier runs are those the root check table lists for it.
TEST(ReliabilityIds, ChecksAreThoseOfTheRootCheckTable) {
  using live_test::canonical_sample;
  live_test::expect_samples({
      {"ReliabilityUuid", R"("0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f")", &canonical_sample<ReliabilityUuid>},
      {"ReliabilityVersion", R"("1.2.3")", &canonical_sample<ReliabilityVersion>},
      {"DictationTraceToken", R"("client.execution")", &canonical_sample<DictationTraceToken>},
      {"ProblemReportId", R"("0f8e6d2c-1b4a-1c3d-9e8f-7a6b5c4d3e2f")", &canonical_sample<ProblemReportId>},
      {"ReliabilityInstant", R"("2026-12-15T11:31:14Z")", &canonical_sample<ReliabilityInstant>},
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
