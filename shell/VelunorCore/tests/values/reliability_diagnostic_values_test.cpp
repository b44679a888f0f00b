// The attempt diagnostic and the execution trace: the family's shared cases
// as the shell writes them for the core (the core checks the same list), and
// the vocabularies' cases past their last.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/reliability_converters.hpp"
#include "VelunorCore/testing/generated/reliability_cases.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/reliability_cases.hpp"

namespace VelunorCore::reliabilityDiagnosticValues {
namespace {

namespace cases = velunor::ffi::value_cases::reliability;
using cases::case_number;

TEST(ReliabilityValues, EveryCaseAsItsBytes) { testing::expectCases(cases::each_case); }

TEST(AttemptDiagnosticValues, VocabulariesPastTheirLastCaseAreRefused) {
  using testing::readFailure;
  const std::string badCase = "Raw enum value doesn't match any cases";
  EXPECT_EQ(readFailure<DictationTraceStepName>(case_number(21)), badCase);
  EXPECT_EQ(readFailure<DictationTraceAttributeKey>(case_number(20)), badCase);
  EXPECT_EQ(readFailure<DictationReaimGap>(case_number(22)), badCase);
  EXPECT_EQ(readFailure<ReliabilityRecheck>(case_number(0)), badCase);
}

}  // namespace
}  // namespace VelunorCore::reliabilityDiagnosticValues
