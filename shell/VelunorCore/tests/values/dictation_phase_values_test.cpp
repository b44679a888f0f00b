// The dictation's phase, refusals, failures and reports: the family's shared
// cases as the shell makes, writes and reads them (the core checks the same
// list), and the reads the shell refuses in its own words.

#include <gtest/gtest.h>

#include "VelunorCore/generated/dictation_phase_converters.hpp"
#include "VelunorCore/testing/generated/dictation_phase_cases.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/dictation_phase_cases.hpp"

namespace VelunorCore {
namespace {

using testing::expectCases;
using testing::readFailure;

namespace phaseCases = velunor::ffi::value_cases::dictation_phase;

TEST(DictationPhaseValues, EveryCaseAsItsBytes) { expectCases(phaseCases::each_case); }

TEST(DictationPhaseValues, ReadsThatFailStopTheShellsRead) {
  for (const auto& row : phaseCases::phase_reads) EXPECT_EQ(readFailure<DictationPhase>(row.bytes), row.shell);
  EXPECT_EQ(readFailure<DictationServiceRefusal>(phaseCases::service_upgrade_cut_short.bytes),
            phaseCases::service_upgrade_cut_short.shell);
}

}  // namespace
}  // namespace VelunorCore
