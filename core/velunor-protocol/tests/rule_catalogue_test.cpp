#include <gtest/gtest.h>

#include "rule_catalogue_cases.hpp"

namespace velunor::protocol::testing {
namespace {

// The cases of both catalogues run through this one body.
TEST_P(RuleVerdicts, Verdict) { expect_verdict(GetParam()); }

}  // namespace
}  // namespace velunor::protocol::testing
