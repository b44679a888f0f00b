// The dictation's phase, refusals, failures and reports: the family's shared
// cases as the core makes, writes and reads them (the shell checks the same
// list), and the reads the core refuses in its own words.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/dictation_phase_cases.hpp"
#include "velunor/ffi/generated/dictation_phase_converters.hpp"
#include "velunor/ffi/testing/value_cases/generated/dictation_phase_core.hpp"

namespace velunor::ffi {
namespace {

using protocol::generated::ReliabilityAppClass;
using protocol::generated::ReliabilitySupportedApp;
using protocol::generated::ReliabilityTargetRole;
using session::DictationPhase;
using session::DictationServiceRefusal;
using testing::bytes;
using testing::Bytes;
using testing::expect_cases;
using testing::lift;
using testing::lift_failure;

namespace phase_cases = value_cases::dictation_phase;
const Bytes& attempt7 = phase_cases::attempt7;

TEST(DictationPhaseValues, EveryCaseAsItsBytes) { expect_cases(phase_cases::each_case); }

TEST(DictationPhaseValues, ATargetRefusalReadsItsCodes) {
  // The record's equality leaves out the codes; they are read here.
  const auto back = lift<session::target::TargetRefusal>(phase_cases::target_refusal);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->reliability_target.supported_app, ReliabilitySupportedApp::notes);
  EXPECT_EQ(back->reliability_target.app_class, ReliabilityAppClass::document);
  EXPECT_EQ(back->reliability_target.target_role, ReliabilityTargetRole::none);
  EXPECT_EQ(back->boundary, protocol::generated::ReliabilityTargetFailureBoundary::unknown);
}

TEST(DictationPhaseValues, RefusalsNameTheTypeRead) {
  for (const auto& row : phase_cases::phase_reads) EXPECT_EQ(lift_failure<DictationPhase>(row.bytes), row.core);
  EXPECT_EQ(lift_failure<DictationServiceRefusal>(phase_cases::service_upgrade_cut_short.bytes),
            phase_cases::service_upgrade_cut_short.core);
  EXPECT_EQ(lift_failure<session::DictationAccessLimit>({0, 0, 0, 2}), "Invalid DictationAccessLimit enum value: 2");
}

TEST(DictationPhaseValues, TextsPassTheirConstructors) {
  // An empty replacement is no ActionText.
  const auto refused = lift_failure<DictationPhase>(bytes({{0, 0, 0, 5}, attempt7, {0, 0, 0, 0}}));
  EXPECT_TRUE(
      refused.starts_with("Lifting custom type `velunor::protocol::generated::ActionText` from FFI type "
                          "`std::string` failed at "))
      << refused;
  EXPECT_NE(refused.find("\nCaused by: "), std::string::npos) << refused;
}

}  // namespace
}  // namespace velunor::ffi
