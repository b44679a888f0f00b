#include "velunor/session/attempt/phase.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace velunor::session {
namespace {

namespace generated = protocol::generated;
using audio::microphone::MicrophoneInputFailure;
using P = DictationPhase;

template <typename T>
std::string shown(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

constexpr DictationAttemptId id{3};

TEST(DictationPhase, DebugFormsCountTextsAndNeverShowThem) {
  const std::u16string lone_surrogate_and_letter{char16_t{0xD800}, u'a'};
  struct Case {
    DictationPhase phase;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {P{}, "Idle { armed: false }"},
      {P{P::Idle{true}}, "Idle { armed: true }"},
      {P{P::Listening{id, lone_surrogate_and_letter}},
       "Listening { attempt: DictationAttemptId { value: 3 }, partial: <2 units> }"},
      {P{P::Listening{id, u"😀 secret"}}, "Listening { attempt: DictationAttemptId { value: 3 }, partial: <8 units> }"},
      {P{P::Writing{id, std::nullopt}}, "Writing { attempt: DictationAttemptId { value: 3 }, final_text: None }"},
      {P{P::Writing{id, u"secret"}}, "Writing { attempt: DictationAttemptId { value: 3 }, final_text: <6 units> }"},
      {P{P::Previewing{id, u""}}, "Previewing { attempt: DictationAttemptId { value: 3 }, replacement: <0 units> }"},
      {P{P::Executing{id}}, "Executing(DictationAttemptId { value: 3 })"},
      {P{P::Completed{id, generated::SessionOutcome::Unverified}},
       "Completed(DictationAttemptId { value: 3 }, Unverified)"},
      {P{P::Cancelled{id, DictationCancel::SessionResigned}},
       "Cancelled(DictationAttemptId { value: 3 }, SessionResigned)"},
      {P{P::Failed{id, {DictationFailure::SignedOut{}}}}, "Failed(DictationAttemptId { value: 3 }, SignedOut)"},
      {P{P::Failed{id, {DictationMicrophoneFailure{DictationMicrophoneFailure::Stalled{}}}}},
       "Failed(DictationAttemptId { value: 3 }, Microphone(Stalled))"},
      {P{P::Failed{id,
                   {DictationMicrophoneFailure{DictationMicrophoneFailure::Input{
                       MicrophoneInputFailure{MicrophoneInputFailure::CaptureFailed{-50}}}}}}},
       "Failed(DictationAttemptId { value: 3 }, Microphone(Input(CaptureFailed(-50))))"},
      {P{P::Failed{id, {DictationServiceRefusal{DictationServiceRefusal::Upgrade{426}}}}},
       "Failed(DictationAttemptId { value: 3 }, Service(Upgrade { status: 426 }))"},
      {P{P::Failed{id,
                   {DictationServiceRefusal{
                       DictationServiceRefusal::Session{generated::SessionFailureCode::ServerOverloaded}}}}},
       "Failed(DictationAttemptId { value: 3 }, Service(Session(ServerOverloaded)))"},
      {P{P::Failed{id, {DictationServiceRefusal{DictationServiceRefusal::Api{protocol::errors::ApiErrorCode{}}}}}},
       "Failed(DictationAttemptId { value: 3 }, Service(Api(" +
           std::string(protocol::errors::name(protocol::errors::ApiErrorCode{})) + ")))"},
      {P{P::Failed{id, {DictationAccessLimit::fairUse}}},
       "Failed(DictationAttemptId { value: 3 }, AccessLimit(fairUse))"},
      {P{P::Refused{id, {DictationRefusal::NoInput{MicrophoneInputFailure{MicrophoneInputFailure::NoInputChosen{}}}}}},
       "Refused(DictationAttemptId { value: 3 }, NoInput(NoInputChosen))"},
      {P{P::Refused{id, {DictationRefusal::MicrophoneBlocked{audio::microphone::MicrophoneAuthorization::Denied}}}},
       "Refused(DictationAttemptId { value: 3 }, MicrophoneBlocked(Denied))"},
      {P{P::Refused{id, {ReplacementRefusal::TooLarge}}},
       "Refused(DictationAttemptId { value: 3 }, Replacement(TooLarge))"},
      {P{P::Refused{id, {DictationRefusal::OutsidePractice{}}}},
       "Refused(DictationAttemptId { value: 3 }, OutsidePractice)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.phase), c.expected);
}

TEST(DictationPhase, TerminalsKeepCancelAndFailureApartButBothSignOut) {
  const DictationTerminal failed{DictationFailure{DictationFailure::SignedOut{}}};
  const DictationTerminal cancelled{DictationCancel::SignedOut};
  EXPECT_NE(failed, cancelled);
  EXPECT_TRUE(failed.signed_out());
  EXPECT_TRUE(cancelled.signed_out());
  EXPECT_FALSE(DictationTerminal{DictationCancel::User}.signed_out());
  EXPECT_FALSE(DictationTerminal{DictationFailure{DictationFailure::Offline{}}}.signed_out());
  EXPECT_EQ(DictationPhase::ended(id, cancelled), (P{P::Cancelled{id, DictationCancel::SignedOut}}));
  EXPECT_EQ(DictationPhase::ended(id, failed), (P{P::Failed{id, {DictationFailure::SignedOut{}}}}));
  EXPECT_EQ(DictationPhase::ended(id, {generated::SessionOutcome::Applied}),
            (P{P::Completed{id, generated::SessionOutcome::Applied}}));
  EXPECT_EQ(DictationPhase::ended(id, {DictationRefusal{DictationRefusal::ApplicationOff{}}}),
            (P{P::Refused{id, {DictationRefusal::ApplicationOff{}}}}));
}

}  // namespace
}  // namespace velunor::session
