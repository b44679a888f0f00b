#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velunor/protocol/reliability/classification.hpp"
#include "velunor/protocol/reliability/reasons.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::reliability {
namespace {

using generated::ReliabilityAppClass;
using generated::ReliabilityMutation;
using generated::ReliabilitySupportedApp;
using Outcome = ReliabilityOutcomeClass;
using Fault = ReliabilityFaultDomain;
using Reason = ReliabilityReason;
using Stage = ReliabilityStage;

Reason reason(std::string_view text) {
  auto decoded = wire_test::decoded<Reason>("\"" + std::string(text) + "\"");
  return decoded ? *decoded : Reason(Reason::executionWriteOther);
}

std::vector<std::string> stages_of(Reason of) {
  std::vector<std::string> out;
  for (const auto stage : terminal_stages(of)) out.emplace_back(stage.literal());
  return out;
}

TEST(ReliabilityReasons, EachReasonHasItsStagesAndDecision) {
  struct Row {
    std::string_view reason;
    std::vector<std::string> stages;
    Outcome::Case outcome_class;
    Fault::Case fault_domain;
  };
  const Row rows[] = {
      {"admission.applicationOff", {"admission"}, Outcome::prerequisiteMissing, Fault::none},
      {"interruption.recoveredAtLaunch", {}, Outcome::unknown, Fault::none},
      {"failure.internal",
       {"admission", "permissions", "capture", "authentication", "connection", "transcription", "transformation",
        "execution", "verification", "clipboardRestoration"},
       Outcome::unexpectedFailure,
       Fault::client},
      {"failure.outcomeUnknown", {"connection", "execution"}, Outcome::unknown, Fault::none},
      {"session.ProviderFailed", {"transcription", "transformation"}, Outcome::unexpectedFailure, Fault::provider},
      {"session.PayloadTooLarge", {"capture", "connection"}, Outcome::unexpectedFailure, Fault::client},
      {"verification.readback.matches", {"verification"}, Outcome::verified, Fault::none},
      {"outcome.applied", {"verification"}, Outcome::verified, Fault::none},
      {"verification.readback.unavailable.noContentCheck",
       {"verification"},
       Outcome::acceptedUnverifiable,
       Fault::none},
      {"rejected.emptyTranscript", {"transcription"}, Outcome::noSpeech, Fault::none},
      {"authentication.accessLimit.fairUse", {"authentication"}, Outcome::prerequisiteMissing, Fault::none},
      {"session.AuthorizationFailed.fairUseLimit", {"authentication"}, Outcome::prerequisiteMissing, Fault::none},
      {"session.SessionCancelled.clientDisconnected", {"connection"}, Outcome::unexpectedFailure, Fault::network},
      {"permissions.targetCapture.unresponsive", {"permissions"}, Outcome::unexpectedFailure, Fault::target},
      {"execution.fallback.noRoute", {"execution"}, Outcome::unexpectedFailure, Fault::target},
      {"session.ServerOverloaded", {"connection"}, Outcome::unexpectedFailure, Fault::service},
      {"session.StaleContext", {"transformation"}, Outcome::targetChanged, Fault::none},
      {"execution.write.other", {"execution"}, Outcome::unconfirmed, Fault::none},
  };
  for (const auto& [text, stages, outcome_class, fault_domain] : rows) {
    SCOPED_TRACE(text);
    const Reason of = reason(text);
    EXPECT_EQ(as_str(of), text);
    EXPECT_EQ(stages_of(of), stages);
    EXPECT_EQ(decision(of), (ReasonDecision{Outcome(outcome_class), Fault(fault_domain)}));
  }
}

// Properties over the whole table that single rows cannot show.
TEST(ReliabilityReasons, TheTableAsAWhole) {
  std::vector<std::string> no_speech;
  std::vector<std::string> unverifiable;
  std::vector<std::string> without_stage;
  std::size_t multi_stage = 0;
  for (std::size_t i = 0; i < Reason::case_count; ++i) {
    const Reason of(static_cast<Reason::Case>(i));
    EXPECT_EQ(as_str(of), of.literal());
    const auto found = decision(of);
    if (found.outcome_class == Outcome(Outcome::noSpeech)) no_speech.emplace_back(as_str(of));
    if (found.outcome_class == Outcome(Outcome::acceptedUnverifiable)) unverifiable.emplace_back(as_str(of));
    if (terminal_stages(of).empty()) without_stage.emplace_back(as_str(of));
    if (terminal_stages(of).size() > 1) ++multi_stage;
    // A verified write blames nothing.
    if (found.outcome_class == Outcome(Outcome::verified)) {
      EXPECT_EQ(found.fault_domain, Fault(Fault::none));
    }
  }
  EXPECT_EQ(no_speech, std::vector<std::string>{"rejected.emptyTranscript"});
  EXPECT_EQ(unverifiable, std::vector<std::string>{"verification.readback.unavailable.noContentCheck"});
  EXPECT_EQ(without_stage, std::vector<std::string>{"interruption.recoveredAtLaunch"});
  EXPECT_EQ(multi_stage, 4u);
}

TEST(ReliabilityClassification, MutationOfEachOutcomeClass) {
  const std::pair<Outcome::Case, ReliabilityMutation::Case> rows[] = {
      {Outcome::verified, ReliabilityMutation::confirmed},
      {Outcome::acceptedUnverifiable, ReliabilityMutation::likely},
      {Outcome::unconfirmed, ReliabilityMutation::possible},
      {Outcome::unknown, ReliabilityMutation::possible},
      {Outcome::targetChanged, ReliabilityMutation::none},
      {Outcome::safetyRefusal, ReliabilityMutation::none},
      {Outcome::prerequisiteMissing, ReliabilityMutation::none},
      {Outcome::noSpeech, ReliabilityMutation::none},
      {Outcome::cancelled, ReliabilityMutation::none},
      {Outcome::unexpectedFailure, ReliabilityMutation::none},
  };
  ASSERT_EQ(std::size(rows), Outcome::case_count);
  for (const auto& [outcome_class, mutation] : rows) {
    EXPECT_EQ(mutation_of(Outcome(outcome_class)), ReliabilityMutation(mutation)) << Outcome(outcome_class);
  }
}

TEST(ReliabilityClassification, ClassOfEachSupportedApp) {
  const std::pair<ReliabilitySupportedApp::Case, ReliabilityAppClass::Case> rows[] = {
      {ReliabilitySupportedApp::notes, ReliabilityAppClass::document},
      {ReliabilitySupportedApp::mail, ReliabilityAppClass::email},
      {ReliabilitySupportedApp::safari, ReliabilityAppClass::browser},
      {ReliabilitySupportedApp::chrome, ReliabilityAppClass::browser},
      {ReliabilitySupportedApp::slack, ReliabilityAppClass::messaging},
      {ReliabilitySupportedApp::vscode, ReliabilityAppClass::code},
      {ReliabilitySupportedApp::cursor, ReliabilityAppClass::other},
      {ReliabilitySupportedApp::textedit, ReliabilityAppClass::other},
      {ReliabilitySupportedApp::word, ReliabilityAppClass::other},
      {ReliabilitySupportedApp::terminal, ReliabilityAppClass::terminal},
      {ReliabilitySupportedApp::other, ReliabilityAppClass::other},
  };
  ASSERT_EQ(std::size(rows), ReliabilitySupportedApp::case_count);
  for (const auto& [app, app_class] : rows) {
    EXPECT_EQ(app_class_of(ReliabilitySupportedApp(app)), ReliabilityAppClass(app_class))
        << ReliabilitySupportedApp(app);
  }
}

}  // namespace
}  // namespace velunor::protocol::reliability
