// The focused field's context, readback, revalidation and facts: the
// family's shared cases as the core makes, writes and reads them (the shell
// checks the same list), and the reads the core refuses in its own words.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/target_context_cases.hpp"
#include "velunor/ffi/generated/target_context_converters.hpp"
#include "velunor/ffi/testing/value_cases/generated/target_context_core.hpp"

namespace velunor::ffi::target_context_values {
namespace {

using namespace session::target;
using session::execution::readback::InsertionTrace;
using session::execution::readback::Readback;
using session::execution::readback::ReadbackGap;
using testing::bytes;
using testing::Bytes;
using testing::expect_bytes_round_trip;
using testing::expect_cases;
using testing::lift_failure;

namespace cases = value_cases::target_context;
using testing::text;

TEST(TargetContextValues, EveryCaseAsItsBytes) { expect_cases(cases::each_case); }

TEST(TargetContextValues, AnInsertionTraceWithEveryOptionalPresentReadsBack) {
  expect_bytes_round_trip<InsertionTrace>(bytes({{0, 0, 0, 1},
                                                 {1, 0, 0, 0, 8},
                                                 {1, 0, 0, 0, 2},
                                                 {1, 0, 0, 0, 4, 0, 0, 0, 1},
                                                 {0, 0, 0, 7},
                                                 {0, 0, 0, 3},
                                                 {0, 0, 0, 1},
                                                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                 {0},
                                                 {0, 0, 0, 2},
                                                 {1},
                                                 {1, 0, 0, 0, 5},
                                                 {1, 0, 0, 0, 4},
                                                 {1, 0, 0, 0, 2}}));
}

TEST(TargetContextValues, ReadsOfFactsAndComparisonsThatFail) {
  EXPECT_EQ(lift_failure<RevisionAvailability>({0, 0, 0, 2}), "Invalid RevisionAvailability enum value: 2");
  EXPECT_EQ(lift_failure<KeyboardContext>({0, 0, 0, 12, 0, 0, 0, 1}), "Invalid IosKeyboardType enum value: 12");
  EXPECT_EQ(lift_failure<KeyboardContext>({0, 0, 0, 1, 0, 0, 0, 14}), "Invalid IosReturnKeyKind enum value: 14");
  // A role of 8 fails before the subrole is read: four bytes are enough.
  EXPECT_EQ(lift_failure<ElementShape>({0, 0, 0, 8}), "Invalid ElementRole enum value: 8");
  EXPECT_EQ(lift_failure<TargetComparison>({0, 0, 0, 2, 0, 0, 0, 9}), "Invalid TargetChange enum value: 9");
  EXPECT_EQ(lift_failure<TargetComparison>({0, 0, 0, 3}), "Invalid TargetComparison enum value: 3");
  EXPECT_EQ(lift_failure<FocusChange>({0, 0, 0, 7}), "Invalid FocusChange enum value: 7");
}

const std::string target_text{cases::target_text};

TEST(TargetContextValues, ReadsStopAtTheirFirstFailingField) {
  const struct {
    Bytes bytes;
    std::string failure;
  } captured[] = {
      {cases::captured_bad_operation.bytes, std::string(cases::captured_bad_operation.core)},
      {bytes({text(target_text), {0, 0, 0, 1}, {0, 0, 0, 5}}), "Invalid ContextAnchor enum value: 5"},
      {bytes({text(target_text), {0, 0, 0, 1}, {0, 0, 0, 4}, {0, 0, 0, 21}}), "Invalid ContextGap enum value: 21"},
      {bytes({text(target_text), {0, 0, 0, 1}, {0, 0, 0, 4}, {0, 0, 0, 5}, {0, 0, 0, 7}}),
       "Invalid AnchorGap enum value: 7"},
  };
  for (const auto& c : captured) EXPECT_EQ(lift_failure<CapturedContext>(c.bytes), c.failure);

  EXPECT_EQ(lift_failure<Readback>({0, 0, 0, 5}), "Invalid Readback enum value: 5");
  EXPECT_EQ(lift_failure<Readback>(cases::readback_bad_gap.bytes), cases::readback_bad_gap.core);
  EXPECT_EQ(lift_failure<SecureVerdict>({0, 0, 0, 2, 0, 0, 0, 2}), "Invalid SecureEvidence enum value: 2");
  EXPECT_EQ(lift_failure<SecureVerdict>({0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 10}),
            "Invalid TargetCaptureFailure enum value: 10");
  EXPECT_EQ(lift_failure<Utf16Range>(cases::range_left_over.bytes), cases::range_left_over.core);
  EXPECT_EQ(lift_failure<Utf16Range>(Bytes(15, 0)), "not enough bytes remaining in buffer (7 < 8)");
  EXPECT_EQ(lift_failure<AnchorAvailability>({0, 0, 0, 4}), "Invalid AnchorAvailability enum value: 4");
  EXPECT_EQ(lift_failure<ContextReach>({0, 0, 0, 2, 0}), "junk data left in buffer after lifting (count: 1)");

  const Bytes trace_origin_5 = bytes({{0, 0, 0, 4}, {0}, {0}, {0}, {0, 0, 0, 1}, {0, 0, 0, 5}});
  EXPECT_EQ(lift_failure<InsertionTrace>(trace_origin_5), "Invalid ReliabilityOrigin enum value: 5");

  // A target id the constructor refuses fails the whole record.
  const auto refused = lift_failure<CapturedContext>(bytes({text("3F2B8C4E-1D2A-4B6C-9E8F-0A1B2C3D4E5F")}));
  EXPECT_TRUE(refused.starts_with("Lifting custom type `velunor::protocol::generated::TargetId`")) << refused;
}

}  // namespace
}  // namespace velunor::ffi::target_context_values
