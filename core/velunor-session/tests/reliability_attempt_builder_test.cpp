#include "velunor/session/reliability/attempt_builder.hpp"

#include <gtest/gtest.h>

#include "reliability_test_support.hpp"
#include "velunor/session/target/reliability_codes.hpp"

namespace velunor::session::reliability {
namespace {

using namespace testing;
using Reason = generated::ReliabilityReason;
using Stage = generated::ReliabilityStage;
using Readback = generated::ReliabilityReadback;
using Route = generated::ReliabilityRoute;
using Tier = generated::ReliabilityTier;
using WireResult = generated::ReliabilityWireResult;

const generated::ReliabilityInstant& recorded_at() {
  static const auto instant =
      generated::ReliabilityInstant::make(NativeText::from_text("2026-12-17T08:00:00Z")).value();
  return instant;
}

generated::ReliabilityAttemptEvent event_of(const DictationAttemptEnd& end, const ExecutionObservation* observation,
                                            ReliabilityWarningReport warning = {}) {
  auto event = ReliabilityAttemptBuilder::event(end, observation, warning, facts(), uuid(1), recorded_at());
  EXPECT_TRUE(event.has_value()) << (event ? "" : event.error().display());
  return std::move(event).value();
}

DictationAttemptEnd applied_end(std::optional<std::uint64_t> action_number) {
  auto end = end_of(1, action_number);
  end.server_action_result = applied(action_number.value_or(1));
  end.stage_reached = Stage::execution;
  end.target_codes = target::ReliabilityTargetCodes{generated::ReliabilitySupportedApp::notes,
                                                    generated::ReliabilityAppClass::document,
                                                    generated::ReliabilityTargetRole::textArea};
  return end;
}

TEST(ReliabilityAttemptBuilder, AnObservationOfAnotherActionIsIgnoredEntirely) {
  auto observation = observation_of(2);
  observation.supported_app = generated::ReliabilitySupportedApp::slack;
  observation.readback = Readback::differs;
  observation.write_outcome = generated::ReliabilityWriteOutcome::accepted;
  observation.text_reads = 3;

  const auto event = event_of(applied_end(1), &observation);
  EXPECT_EQ(event.reason(), Reason::outcomeApplied);
  EXPECT_EQ(event.wire_result(), std::nullopt);
  EXPECT_EQ(event.route(), Route::none);
  EXPECT_EQ(event.ledger(), std::nullopt);
  EXPECT_EQ(event.readback(), std::nullopt);
  EXPECT_EQ(event.text_reads(), std::nullopt);
  EXPECT_EQ(event.supported_app(), generated::ReliabilitySupportedApp::notes);
  EXPECT_EQ(event.action_id()->text(), action(1).text());

  // An end that names no action takes whichever observation it is given.
  const auto taken = event_of(applied_end(std::nullopt), &observation);
  EXPECT_EQ(taken.wire_result(), WireResult::applied);
  EXPECT_EQ(taken.reason(), Reason::verificationReadbackDiffers);
  EXPECT_EQ(taken.supported_app(), generated::ReliabilitySupportedApp::slack);
  EXPECT_EQ(taken.app_class(), generated::ReliabilityAppClass::messaging);
  EXPECT_EQ(taken.action_id()->text(), action(2).text());
  EXPECT_EQ(taken.text_reads(), 3);
}

TEST(ReliabilityAttemptBuilder, AJoinedObservationWithoutResultIsInvalidatedAndKeepsTheEndsClassification) {
  auto end = end_of(1, 1, {DictationCancel::HoldCancelled});
  end.stage_reached = Stage::transcription;
  auto observation = observation_of(1);
  observation.execution.reset();
  observation.write_outcome = generated::ReliabilityWriteOutcome::accepted;
  observation.readback = Readback::matches;

  const auto event = event_of(end, &observation);
  EXPECT_EQ(event.wire_result(), WireResult::invalidated);
  EXPECT_EQ(event.reason(), Reason::cancellationHoldCancelled);
  EXPECT_EQ(event.terminal_stage(), Stage::cancellation);
  // The readback still counts towards how far the attempt got.
  EXPECT_EQ(event.stage_reached(), Stage::verification);
  EXPECT_EQ(event.outcome_class(), generated::ReliabilityOutcomeClass::cancelled);
}

TEST(ReliabilityAttemptBuilder, LatenciesNeedBothMarksInOrderAndStopAtOneMinute) {
  auto end = applied_end(1);
  DictationLatency latency;
  const auto at = [](std::uint64_t ms) { return async::Duration::from_millis(ms); };
  latency.mark(LatencyMark::keyDown, at(1000));
  latency.mark(LatencyMark::firstBuffer, at(1250));
  latency.mark(LatencyMark::firstPartial, at(900));  // before the first buffer
  latency.mark(LatencyMark::keyUp, at(2000));
  latency.mark(LatencyMark::actionReceived, at(77000));  // 75 s after key-up
  latency.mark(LatencyMark::mutationWritten, at(77400));
  end = end.with_latency(latency);

  const auto event = event_of(end, nullptr);
  EXPECT_EQ(event.hotkey_to_capture_ms(), 250);
  EXPECT_EQ(event.first_audio_to_partial_ms(), std::nullopt);
  EXPECT_EQ(event.release_to_action_ms(), 60000);
  EXPECT_EQ(event.action_to_mutation_ms(), 400);

  // A replacement counts from the end of its preview, which is unknown here.
  end.operation = generated::ReliabilityOperation::replaceSelection;
  EXPECT_EQ(event_of(end, nullptr).action_to_mutation_ms(), std::nullopt);
}

TEST(ReliabilityAttemptBuilder, ApplicationClassFollowsTheSupportedAppNotTheObservation) {
  auto observation = observation_of(1);
  observation.supported_app = generated::ReliabilitySupportedApp::cursor;
  observation.app_class = generated::ReliabilityAppClass::code;
  const auto event = event_of(applied_end(1), &observation);
  EXPECT_EQ(event.supported_app(), generated::ReliabilitySupportedApp::cursor);
  EXPECT_EQ(event.app_class(), generated::ReliabilityAppClass::other);
}

TEST(ReliabilityAttemptBuilder, ClassifiesTheWriteBeforeTheServersResult) {
  struct Case {
    const char* name;
    std::optional<generated::ReliabilityFallbackPath> fallback;
    std::optional<generated::ReliabilityWriteOutcome> outcome;
    std::optional<Readback> readback;
    Route route;
    std::optional<Tier> tier;
    Reason reason;
    Stage terminal;
  };
  using Path = generated::ReliabilityFallbackPath;
  using Outcome = generated::ReliabilityWriteOutcome;
  const std::vector<Case> cases = {
      {"no content check, direct, window",
       {},
       Outcome::accepted,
       Readback::unavailableNoContentCheck,
       Route::direct,
       Tier::window,
       Reason::outcomeApplied,
       Stage::verification},
      {"no content check, paste only",
       {},
       Outcome::accepted,
       Readback::unavailableNoContentCheck,
       Route::pasteOnly,
       Tier::window,
       Reason::verificationReadbackUnavailableNoContentCheck,
       Stage::verification},
      {"no content check, watch tier",
       {},
       Outcome::accepted,
       Readback::unavailableNoContentCheck,
       Route::direct,
       Tier::watch,
       Reason::verificationReadbackUnavailableNoContentCheck,
       Stage::verification},
      {"accepted, matches",
       {},
       Outcome::accepted,
       Readback::matches,
       Route::direct,
       {},
       Reason::verificationReadbackMatches,
       Stage::verification},
      {"accepted, text unreadable",
       {},
       Outcome::accepted,
       Readback::unavailableTextUnreadable,
       Route::direct,
       {},
       Reason::verificationReadbackUnavailableTextUnreadable,
       Stage::verification},
      {"fallback without route",
       Path::noRoute,
       Outcome::accepted,
       Readback::matches,
       Route::fallback,
       {},
       Reason::executionFallbackNoRoute,
       Stage::execution},
      {"fallback refused falls to the result",
       Path::refused,
       Outcome::cannotComplete,
       {},
       Route::fallback,
       {},
       Reason::outcomeApplied,
       Stage::verification},
      {"api disabled",
       {},
       Outcome::apiDisabled,
       {},
       Route::direct,
       {},
       Reason::executionWriteApiDisabled,
       Stage::execution},
      {"other, differs",
       {},
       Outcome::other,
       Readback::differs,
       Route::direct,
       {},
       Reason::verificationReadbackDiffers,
       Stage::verification},
      {"other, unchanged falls to the result",
       {},
       Outcome::other,
       Readback::unchanged,
       Route::direct,
       {},
       Reason::outcomeApplied,
       Stage::verification},
      {"other, no readback", {}, Outcome::other, {}, Route::direct, {}, Reason::executionWriteOther, Stage::execution},
      {"illegal argument falls to the result",
       {},
       Outcome::illegalArgument,
       {},
       Route::direct,
       {},
       Reason::outcomeApplied,
       Stage::verification},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto observation = observation_of(1);
    observation.fallback_path = c.fallback;
    observation.write_outcome = c.outcome;
    observation.readback = c.readback;
    observation.route = c.route;
    observation.tier = c.tier;
    const auto event = event_of(applied_end(1), &observation);
    EXPECT_EQ(event.reason(), c.reason);
    EXPECT_EQ(event.terminal_stage(), c.terminal);
  }

  // An expired ledger leaves the judgement to the end.
  auto expired = observation_of(1);
  expired.ledger = generated::ReliabilityLedger::expired;
  expired.write_outcome = Outcome::apiDisabled;
  auto cancelled = end_of(1, 1, {DictationCancel::User});
  EXPECT_EQ(event_of(cancelled, &expired).reason(), Reason::cancellationUser);
}

TEST(ReliabilityAttemptBuilder, OnlyAJoinedObservationReportsTheWritesDetail) {
  auto observation = observation_of(1, /*joined=*/false);
  observation.route = Route::pasteOnly;
  observation.ledger = generated::ReliabilityLedger::pending;
  observation.write_outcome = generated::ReliabilityWriteOutcome::apiDisabled;
  observation.readback = Readback::differs;
  observation.writes = 5;
  observation.text_reads = 40;
  observation.settle_polls = -2;
  observation.execution_ms = 90000;
  observation.restore = generated::ReliabilityRestore::restored;

  const auto unjoined = event_of(applied_end(1), &observation);
  EXPECT_EQ(unjoined.route(), Route::pasteOnly);
  EXPECT_EQ(unjoined.ledger(), generated::ReliabilityLedger::pending);
  EXPECT_EQ(unjoined.wire_result(), WireResult::applied);
  EXPECT_EQ(unjoined.reason(), Reason::outcomeApplied);
  EXPECT_EQ(unjoined.write_outcome(), std::nullopt);
  EXPECT_EQ(unjoined.readback_availability(), std::nullopt);
  EXPECT_EQ(unjoined.writes(), std::nullopt);
  EXPECT_EQ(unjoined.restore(), std::nullopt);

  observation.joined = true;
  const auto joined = event_of(applied_end(1), &observation);
  EXPECT_EQ(joined.reason(), Reason::executionWriteApiDisabled);
  EXPECT_EQ(joined.stage_reached(), Stage::clipboardRestoration);
  EXPECT_EQ(joined.readback_availability(), generated::ReliabilityReadbackAvailability::structurallyUnavailable);
  EXPECT_EQ(joined.writes(), 1);
  EXPECT_EQ(joined.text_reads(), 10);
  EXPECT_EQ(joined.settle_polls(), 0);
  EXPECT_EQ(joined.execution_ms(), 60000);
}

TEST(ReliabilityAttemptBuilder, WarningsAndIdentifiersAreReportedAsGiven) {
  auto end = applied_end(1);
  end.session_id = session(1);
  end.practice = true;
  const auto event = event_of(
      end, nullptr, {generated::ReliabilityWarning::clipboard, generated::ReliabilityWarningDetail::restoreFailed});
  EXPECT_TRUE(event.warning_shown());
  EXPECT_EQ(event.warning_detail(), generated::ReliabilityWarningDetail::restoreFailed);
  EXPECT_EQ(event.session_id()->text(), session(1).text());
  EXPECT_EQ(event.surface(), generated::ReliabilitySurface::practice);
  EXPECT_EQ(event.mutation(), generated::ReliabilityMutation::confirmed);
  EXPECT_FALSE(event_of(applied_end(1), nullptr).warning_shown());
  // A version-1 UUID is a valid session identifier but not a reliability one.
  end.session_id = generated::SessionId::make(NativeText::from_text("00000000-0000-1000-8000-000000000001")).value();
  EXPECT_EQ(event_of(end, nullptr).session_id(), std::nullopt);
}

TEST(ExecutionObservation, WireCodeOfEachResult) {
  const auto id = action(1);
  using generated::ActionFailureReason;
  const std::vector<std::pair<generated::ActionResult, WireResult>> cases = {
      {applied(1), WireResult::applied},
      {generated::ActionResult(
           generated::ActionStale::make(id, std::nullopt, generated::StaleReason::RevisionChanged).value()),
       WireResult::staleRevisionChanged},
      {generated::ActionResult(
           generated::ActionUnverified::make(id, std::nullopt, generated::UnverifiedReason::Interrupted).value()),
       WireResult::unverifiedInterrupted},
      {generated::ActionResult(
           generated::ActionFailed::make(id, std::nullopt, ActionFailureReason::permissionDenied).value()),
       WireResult::failedPermissionDenied},
  };
  for (const auto& [result, code] : cases) EXPECT_EQ(ExecutionObservation::wire_code(result), code) << result;
}

TEST(ReliabilityTargetCodes, ATargetWithoutAKnownBundleIdIsOtherAndOther) {
  for (const auto bundle :
       {std::optional<std::string_view>(), std::optional<std::string_view>("com.example.nowhere")}) {
    for (const auto role :
         {generated::ReliabilityTargetRole::textField, generated::ReliabilityTargetRole::webContent}) {
      const auto codes = target::ReliabilityTargetCodes::of(bundle, role);
      EXPECT_EQ(codes.supported_app, generated::ReliabilitySupportedApp::other);
      EXPECT_EQ(codes.app_class, generated::ReliabilityAppClass::other);
      EXPECT_EQ(codes.target_role, role);
    }
  }
}

}  // namespace
}  // namespace velunor::session::reliability
