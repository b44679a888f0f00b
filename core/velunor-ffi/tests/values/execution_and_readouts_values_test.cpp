// The execution's lease, aim and answers, and the handle's read-outs, as the
// core writes and reads them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/generated/execution_converters.hpp"
#include "velunor/ffi/generated/session_readouts_converters.hpp"
#include "velunor/ffi/testing/value_cases/generated/session_readouts_core.hpp"
#include "velunor/ffi/testing/value_cases/session_readouts_cases.hpp"

namespace velunor::ffi {
namespace {

using session::execution::Aim;
using session::execution::LeaseState;
using testing::bytes;
using testing::Bytes;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;

const std::string uuid = "3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f";

Bytes with_length(const std::string& text) {
  Bytes out{0, 0, 0, static_cast<std::uint8_t>(text.size())};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

protocol::generated::ActionId action_id() {
  return *protocol::generated::ActionId::make(protocol::runtime::NativeText::from_text(uuid));
}

TEST(ExecutionValues, LeaseAndAim) {
  EXPECT_EQ(lowered(LeaseState{LeaseState::Live{}}), Bytes({0, 0, 0, 1}));
  // ended with no claimed action: 4 and the absent tag.
  EXPECT_EQ(lowered(LeaseState{LeaseState::Ended{std::nullopt}}), Bytes({0, 0, 0, 4, 0}));
  EXPECT_EQ(lowered(LeaseState{LeaseState::Ended{action_id()}}), bytes({{0, 0, 0, 4, 1}, with_length(uuid)}));
  EXPECT_EQ(lowered(LeaseState{LeaseState::Claimed{action_id()}}), bytes({{0, 0, 0, 2}, with_length(uuid)}));
  EXPECT_EQ(lowered(LeaseState{LeaseState::Released{action_id()}}), bytes({{0, 0, 0, 3}, with_length(uuid)}));

  const auto text = protocol::generated::ActionText::make(protocol::runtime::NativeText::from_text("hi"));
  ASSERT_TRUE(text);
  EXPECT_EQ(lowered(Aim{Aim::Plain{*text}}), Bytes({0, 0, 0, 2, 0, 0, 0, 2, 'h', 'i'}));
  EXPECT_EQ(lowered(Aim{Aim::Refused{}}), Bytes({0, 0, 0, 3}));
  EXPECT_EQ(lowered(session::execution::LedgerDecision::pending), Bytes({0, 0, 0, 2}));
}

TEST(ExecutionValues, AnswersLiftedFromWholeBuffers) {
  EXPECT_EQ(lift<session::HoldIntent>({0, 0, 0, 2}), session::HoldIntent::replaceSelection);
  EXPECT_EQ(lift<session::TriggerStatus>({0, 0, 0, 2}), session::TriggerStatus::signedOut);
  EXPECT_EQ(lift<session::ports::SystemDisruption>({0, 0, 0, 2}), session::ports::SystemDisruption::sessionResigned);
  EXPECT_EQ(lift<session::ports::SwitchReply>({0, 0, 0, 3}), session::ports::SwitchReply::unavailable);
  EXPECT_EQ(lift_failure<session::ports::SwitchReply>({0, 0, 0, 4}), "Invalid SwitchReply enum value: 4");
  EXPECT_EQ(lift_failure<session::TriggerStatus>({0, 0, 0, 0}), "Invalid TriggerStatus enum value: 0");
  EXPECT_EQ(lift_failure<session::HoldIntent>({0, 0, 0, 3}), "Invalid HoldIntent enum value: 3");
  EXPECT_EQ(lift_failure<session::ports::SystemDisruption>({0, 0, 0, 1, 0}),
            "junk data left in buffer after lifting (count: 1)");
}

TEST(SessionReadouts, EveryCaseAsItsBytes) { testing::expect_cases(value_cases::session_readouts::each_case); }

TEST(SessionReadouts, CensusTimingsAndMarks) {
  // Always 25 bytes, whatever it counts.
  EXPECT_EQ(lowered(session::SessionCensus{}).size(), 25u);

  // The timings with all four values absent are four 0 bytes.
  const auto none =
      protocol::generated::DiagnosticManifestTimings::make(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_EQ(lowered(*none), Bytes({0, 0, 0, 0}));
  const auto some = protocol::generated::DiagnosticManifestTimings::make(5, std::nullopt, 7, std::nullopt);
  ASSERT_TRUE(some);
  EXPECT_EQ(lowered(*some), bytes({{1, 0, 0, 0, 0, 0, 0, 0, 5}, {0}, {1, 0, 0, 0, 0, 0, 0, 0, 7}, {0}}));

  EXPECT_EQ(lift_failure<session::LatencyMark>({0, 0, 0, 0}), "Invalid LatencyMark enum value: 0");
  EXPECT_EQ(lift_failure<session::LatencyMark>({0, 0, 0, 17}), "Invalid LatencyMark enum value: 17");
}

}  // namespace
}  // namespace velunor::ffi
