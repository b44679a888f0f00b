#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "live_test_support.hpp"
#include "reliability_test_support.hpp"
#include "velunor/protocol/generated/reliability_attempt_event.hpp"
#include "velunor/protocol/generated/reliability_hotkey_status.hpp"
#include "velunor/protocol/generated/reliability_queue_health.hpp"
#include "velunor/protocol/generated/reliability_recovered_event.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::detailed;
using reliability_test::edited;
using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

std::string attempt(std::initializer_list<reliability_test::Change> changes) {
  return edited(reliability_test::attempt(), changes);
}

TEST(ReliabilityAttemptEvent, TheRequiredMembersDecodeAndWriteBackKindSecond) {
  auto event = wire_test::decoded<ReliabilityAttemptEvent>(reliability_test::attempt());
  ASSERT_TRUE(event);
  EXPECT_EQ(runtime::schema::canonical_bytes(*event), reliability_test::attempt());
  EXPECT_EQ(event->canonical_json().if_object()->size(), 23u);
  EXPECT_EQ((*event->canonical_json().if_object())[1].key(), "kind");
  expect_round_trip(*event);
}

TEST(ReliabilityAttemptEvent, EachMemberIsCheckedAloneInDeclaredOrder) {
  constexpr std::string_view kBuild = "Filter at clientBuild: expected a value between 1 and 2147483647";
  constexpr std::string_view kMajor = "Filter at osMajor: expected a value between 14 and 99";
  constexpr std::string_view kMs = "Filter at executionMs: expected a value between 0 and 60000";
  constexpr std::string_view kV4 = "Filter at sessionId: expected a lowercase version 4 UUID";
  expect_outcomes<ReliabilityAttemptEvent>({
      {attempt({{"schemaVersion", "2"}}), "Filter at schemaVersion: expected a value between 1 and 1"},
      {attempt({{"schemaVersion", "1.0"}}), "ok"},
      {attempt({{"kind", R"("queueHealth")"}}), "InvalidType at kind"},
      {attempt({{"clientBuild", "2147483647"}}), "ok"},
      {attempt({{"clientBuild", "2147483648"}}), kBuild},
      {attempt({{"clientBuild", "0"}}), kBuild},
      {attempt({{"clientBuild", "12.5"}}), "Filter at clientBuild: expected an integer"},
      {attempt({{"osMajor", "13"}}), kMajor},
      {attempt({{"osMajor", "100"}}), kMajor},
      {attempt({{"writes", "1"}}), "ok"},
      {attempt({{"writes", "2"}}), "Filter at writes: expected a value between 0 and 1"},
      {attempt({{"textReads", "11"}}), "Filter at textReads: expected a value between 0 and 10"},
      {attempt({{"settlePolls", "5"}}), "Filter at settlePolls: expected a value between 0 and 4"},
      {attempt({{"executionMs", "60000"}}), "ok"},
      {attempt({{"executionMs", "60001"}}), kMs},
      {attempt({{"executionMs", "-1"}}), kMs},
      {attempt({{"sessionId", R"("6f1c2b1e-8d3a-4c59-9b7e-2a4d5e6f7a8b")"}}), "ok"},
      {attempt({{"sessionId", "null"}}), "InvalidType at sessionId"},
      {attempt({{"sessionId", R"("6F1C2B1E-8D3A-4C59-9B7E-2A4D5E6F7A8B")"}}), kV4},
      {attempt({{"sessionId", R"("6f1c2b1e-8d3a-1c59-9b7e-2a4d5e6f7a8b")"}}), kV4},
      {attempt({{"sessionId", R"("6f1c2b1e-8d3a-4c59-cb7e-2a4d5e6f7a8b")"}}), kV4},
      {attempt({{"usedClipboard", R"("true")"}}), "InvalidType at usedClipboard"},
      {attempt({{"gate", R"("none")"}}), "ok"},
      {attempt({{"fallbackPath", R"("ineligibleConsentOff")"}}), "AnyOf at fallbackPath"},
      // The diagnostic's generation is chosen by its version.
      {attempt({{"diagnostic", "null"}}), "AnyOf at diagnostic"},
      {attempt({{"diagnostic", R"({"completeness":"complete","steps":[]})"}}), "AnyOf at diagnostic"},
      {attempt({{"diagnostic", R"({"version":4,"completeness":"complete","steps":[]})"}}), "AnyOf at diagnostic"},
      {attempt({{"diagnostic", R"({"version":3.0,"completeness":"complete","steps":[]})"}}), "ok"},
      {attempt({{"diagnostic", R"({"version":3,"completeness":"complete","steps":[{}]})"}}),
       "MissingKey at diagnostic/steps/0/elapsedMs"},
      // The first failure in member order is the one reported.
      {attempt({{"clientBuild", "0"}, {"osMajor", "100"}}), kBuild},
      {attempt({{"eventId", R"("x")"}, {"reason", ""}}), "Filter at eventId: expected a lowercase version 4 UUID"},
      {attempt({{"reason", ""}}), "MissingKey at reason"},
      // No rule joins the members: a terminal stage outside the reason's still decodes.
      {attempt({{"terminalStage", R"("admission")"}, {"outcomeClass", R"("noSpeech")"}}), "ok"},
      {attempt({{"extra", "1"}}), "ok"},
  });
  EXPECT_EQ(outcome<ReliabilityAttemptEvent>(attempt({{"extra", "1"}}), wire_test::strict_context()),
            "UnexpectedKey at extra");
  auto rounded = wire_test::decoded<ReliabilityAttemptEvent>(attempt({{"osMajor", "15.0"}}));
  ASSERT_TRUE(rounded);
  EXPECT_EQ(rounded->os_major(), 15);
  EXPECT_EQ(runtime::schema::canonical_bytes(*rounded), reliability_test::attempt());
}

TEST(ReliabilityAttemptEvent, MakeRefusesWhatDecodeRefuses) {
  const auto made = [](std::int64_t schema_version) {
    const std::optional<NativeText> no_text;
    return ReliabilityAttemptEvent::make(
        schema_version, *ReliabilityUuid::make(NativeText::from_text(reliability_test::kUuid)),
        *ReliabilityInstant::make(NativeText::from_text("2026-12-15T11:31:14Z")),
        *ReliabilityVersion::make(NativeText::from_text("1.2.3")), 42, ReliabilityChannel::beta, 15,
        ReliabilitySurface::production, no_text, no_text, ReliabilityOperation::insert, ReliabilityStage::verification,
        ReliabilityStage::verification, ReliabilityOutcomeClass::verified,
        ReliabilityReason::verificationReadbackMatches, ReliabilityFaultDomain::none, ReliabilityMutation::confirmed,
        ReliabilityWarning::none, ReliabilityWarningDetail::none, false, ReliabilityAppClass::document,
        ReliabilitySupportedApp::notes, ReliabilityTargetRole::textArea, ReliabilityRoute::direct, {}, {}, {}, {}, {},
        {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
  };
  auto one = made(1);
  ASSERT_TRUE(one) << one.error().display();
  EXPECT_EQ(runtime::schema::canonical_bytes(*one), reliability_test::attempt());
  EXPECT_EQ(outcome(made(2)), "Filter at schemaVersion: expected a value between 1 and 1");
  // All 53 fields print, nothing redacted; the ids print their units in full.
  const std::string debug = one->debug();
  EXPECT_TRUE(
      debug.starts_with("ReliabilityAttemptEvent { schema_version: 1, event_id: ReliabilityUuid { value: "
                        "NativeText { units: [48, 102, "))
      << debug;
  EXPECT_NE(debug.find("reason: VerificationReadbackMatches, fault_domain: None"), std::string::npos) << debug;
  EXPECT_TRUE(debug.ends_with("restore_ms: None, diagnostic: None }")) << debug;
}

TEST(ReliabilityAttemptRecoveredEvent, HoldsTheSixAttemptMembersAndNoRecordCheck) {
  const auto recovered = [](std::initializer_list<reliability_test::Change> changes) {
    return edited(reliability_test::recovered(), changes);
  };
  expect_outcomes<ReliabilityAttemptRecoveredEvent>({
      {reliability_test::recovered(), "ok"},
      {recovered({{"schemaVersion", "1.0"}}), "ok"},
      {recovered({{"schemaVersion", "2"}}), "Filter at schemaVersion: expected a value between 1 and 1"},
      {recovered({{"kind", R"("attempt")"}}), "InvalidType at kind"},
      {recovered({{"sessionId", "null"}}), "InvalidType at sessionId"},
      {recovered({{"sessionId", R"("6f1c2b1e-8d3a-1c59-9b7e-2a4d5e6f7a8b")"}}),
       "Filter at sessionId: expected a lowercase version 4 UUID"},
      // A combination the reason does not decide still decodes.
      {recovered({{"outcomeClass", R"("verified")"}}), "ok"},
      {recovered({{"surface", R"("Practice")"}, {"mutation", ""}}), "AnyOf at surface"},
  });
  auto event = wire_test::decoded<ReliabilityAttemptRecoveredEvent>(reliability_test::recovered());
  ASSERT_TRUE(event);
  EXPECT_EQ(event->canonical_json().if_object()->size(), 13u);
  expect_round_trip(*event);
  const std::optional<NativeText> session(NativeText::from_text(reliability_test::kSessionUuid));
  auto made = ReliabilityAttemptRecoveredEvent::make(
      1, event->event_id(), event->recorded_at(), event->client_version(), 7, ReliabilityChannel::internal, 26,
      ReliabilitySurface::practice, session, ReliabilityStage::capture, ReliabilityOutcomeClass::unknown,
      ReliabilityReason::interruptionRecoveredAtLaunch, ReliabilityMutation::possible);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->session_id()->text(), reliability_test::kSessionUuid);
  EXPECT_EQ(outcome(ReliabilityAttemptRecoveredEvent::make(
                1, event->event_id(), event->recorded_at(), event->client_version(), 7, ReliabilityChannel::internal,
                13, ReliabilitySurface::practice, session, ReliabilityStage::capture, ReliabilityOutcomeClass::unknown,
                ReliabilityReason::interruptionRecoveredAtLaunch, ReliabilityMutation::possible)),
            "Filter at osMajor: expected a value between 14 and 99");
}

TEST(ReliabilityQueueHealthEvent, CountersDepthAndStorageFailures) {
  const auto health = [](std::initializer_list<reliability_test::Change> changes) {
    return edited(reliability_test::queue_health(), changes);
  };
  const std::string failure = R"({"operation":"saveMarker","cause":"noSpace","count":3})";
  const auto failures = [&](std::size_t count, std::string_view third = "") {
    std::string out = R"({"version":1,"completeness":"truncated","failures":[)";
    for (std::size_t i = 0; i < count; ++i) {
      if (i != 0) out += ",";
      out += (i == 2 && !third.empty()) ? std::string(third) : failure;
    }
    return out + "]}";
  };
  constexpr std::string_view kCounter = "Filter at uploadRejected: expected a value between 0 and 100000";
  expect_outcomes<ReliabilityQueueHealthEvent>({
      {health({{"uploadRejected", "100000"}}), "ok"},
      {health({{"uploadRejected", "100001"}}), kCounter},
      {health({{"uploadRejected", "-1"}}), kCounter},
      {health({{"uploadRejected", "2.5"}}), "Filter at uploadRejected: expected an integer"},
      {health({{"uploadRejected", R"("7")"}}), "InvalidType at uploadRejected"},
      {health({{"queueDepth", "500"}}), "ok"},
      {health({{"queueDepth", "501"}}), "Filter at queueDepth: expected a value between 0 and 500"},
      {health({{"storageUnavailable", "0"}}), "ok"},
      {health({{"storageUnavailable", "null"}}), "InvalidType at storageUnavailable"},
      {health({{"diagnosticTrimmed", "100001"}}), "Filter at diagnosticTrimmed: expected a value between 0 and 100000"},
      {health({{"kind", R"("attempt")"}}), "InvalidType at kind"},
      {health({{"kind", R"("attempt")"}, {"eventId", ""}}), "InvalidType at kind"},
      {health({{"osMajor", "100"}, {"queueDepth", "501"}}), "Filter at osMajor: expected a value between 14 and 99"},
      {health({{"diagnostic", failures(4)}}), "ok"},
      {health({{"diagnostic", failures(0)}}), "ok"},
      {health({{"diagnostic", failures(5)}}),
       "Filter at diagnostic/failures: expected a value with a length of at most 4"},
      {health({{"diagnostic", failures(5, R"({"operation":"erase","cause":"io","count":0})")}}),
       "Filter at diagnostic/failures/2/count: expected a value between 1 and 100000"},
      {health({{"diagnostic", R"({"version":2,"completeness":"complete","failures":[]})"}}),
       "InvalidType at diagnostic/version"},
      {health({{"diagnostic", R"({"version":1.0,"completeness":"complete","failures":[]})"}}), "ok"},
      {health({{"diagnostic", R"({"version":"1","completeness":"complete","failures":[]})"}}),
       "InvalidType at diagnostic/version"},
      {health({{"diagnostic", R"({"completeness":"complete","failures":[]})"}}), "MissingKey at diagnostic/version"},
      {health({{"diagnostic", failures(1, "")}}), "ok"},
  });
  expect_outcomes<ReliabilityStorageFailure>({
      {R"({"operation":"Prepare","cause":"io","count":1})", "AnyOf at operation"},
      {R"({"operation":"prepare","cause":"disk","count":1})", "AnyOf at cause"},
  });
  EXPECT_EQ(
      outcome<ReliabilityQueueHealthEvent>(health({{"extra", "1"}, {"queueDepth", ""}}), wire_test::strict_context()),
      "UnexpectedKey at extra");
  auto event = wire_test::decoded<ReliabilityQueueHealthEvent>(reliability_test::queue_health());
  ASSERT_TRUE(event);
  EXPECT_EQ(event->canonical_json().if_object()->size(), 13u);
  EXPECT_TRUE(
      event->debug().ends_with("queue_depth: 7, storage_unavailable: None, delivery_abandoned: None, diagnostic: None, "
                               "diagnostic_trimmed: None }"))
      << event->debug();
}

TEST(ReliabilityQueueHealthEvent, MakeBuildsFailuresDiagnosticAndEvent) {
  auto failure =
      ReliabilityStorageFailure::make(ReliabilityStorageOperation::saveMarker, ReliabilityStorageCause::noSpace, 3);
  ASSERT_TRUE(failure);
  EXPECT_EQ(runtime::schema::canonical_bytes(*failure), R"({"operation":"saveMarker","cause":"noSpace","count":3})");
  EXPECT_EQ(failure->debug(), "ReliabilityStorageFailure { operation: SaveMarker, cause: NoSpace, count: 3 }");
  EXPECT_EQ(
      outcome(ReliabilityStorageFailure::make(ReliabilityStorageOperation::erase, ReliabilityStorageCause::io, 100001)),
      "Filter at count: expected a value between 1 and 100000");
  EXPECT_EQ(outcome(ReliabilityStorageDiagnostic::make(ReliabilityDiagnosticCompleteness::complete,
                                                       std::vector<ReliabilityStorageFailure>(5, *failure))),
            "Filter at failures: expected a value with a length of at most 4");
  auto diagnostic = ReliabilityStorageDiagnostic::make(ReliabilityDiagnosticCompleteness::complete, {});
  ASSERT_TRUE(diagnostic);
  EXPECT_EQ(runtime::schema::canonical_bytes(*diagnostic), R"({"version":1,"completeness":"complete","failures":[]})");

  auto decoded = wire_test::decoded<ReliabilityQueueHealthEvent>(reliability_test::queue_health());
  ASSERT_TRUE(decoded);
  const std::optional<std::int64_t> none;
  const auto made = [&](std::int64_t schema_version, std::int64_t depth) {
    return ReliabilityQueueHealthEvent::make(schema_version, decoded->event_id(), decoded->recorded_at(),
                                             decoded->client_version(), 42, ReliabilityChannel::beta, 15, 1, 0, 2, 0,
                                             depth, none, none, *diagnostic, none);
  };
  auto event = made(1, 7);
  ASSERT_TRUE(event);
  EXPECT_EQ(runtime::schema::canonical_bytes(*event),
            edited(reliability_test::queue_health(),
                   {{"diagnostic", R"({"version":1,"completeness":"complete","failures":[]})"}}));
  expect_round_trip(*event);
  EXPECT_EQ(outcome(made(2, 7)), "Filter at schemaVersion: expected a value between 1 and 1");
  EXPECT_EQ(outcome(made(1, 501)), "Filter at queueDepth: expected a value between 0 and 500");
}

TEST(ReliabilityHotkeyStatusEvent, RecordChecksTieTheOptionalMembersToTheStatus) {
  const auto hotkey = [](std::initializer_list<reliability_test::Change> changes) {
    return edited(reliability_test::hotkey_status(), changes);
  };
  constexpr std::string_view kKey =
      "Filter at (root) on hotkeyKey: hotkeyKey is absent exactly while paused, suspended or noKey";
  constexpr std::string_view kConflict =
      "Filter at (root) on hotkeyConflict: hotkeyConflict is present exactly when rejected";
  constexpr std::string_view kFailure =
      "Filter at (root) on hotkeyFailure: hotkeyFailure is present exactly when failed";
  constexpr std::string_view kTap =
      "Filter at (root) on tapRecovered: tapRecovered is present exactly with tapDisruption";
  live_test::expect_detailed<ReliabilityHotkeyStatusEvent>({
      {reliability_test::hotkey_status(), "ok"},
      {hotkey({{"hotkeyStatus", R"("paused")"}}), kKey},
      {hotkey({{"hotkeyStatus", R"("noKey")"}, {"hotkeyKey", ""}}), "ok"},
      {hotkey({{"hotkeyKey", ""}}), kKey},
      {hotkey({{"hotkeyStatus", R"("rejected")"}}), kConflict},
      {hotkey({{"hotkeyStatus", R"("rejected")"}, {"hotkeyConflict", R"("globeShowsEmoji")"}}), "ok"},
      {hotkey({{"hotkeyConflict", R"("systemShortcut")"}}), kConflict},
      {hotkey({{"hotkeyStatus", R"("failed")"}, {"hotkeyFailure", R"("disabledBySystem")"}}), "ok"},
      {hotkey({{"hotkeyStatus", R"("untrusted")"}, {"hotkeyFailure", R"("tapUnavailable")"}}), kFailure},
      {hotkey({{"tapDisruption", R"("timeout")"}, {"tapRecovered", "false"}}), "ok"},
      {hotkey({{"tapDisruption", R"("timeout")"}}), kTap},
      {hotkey({{"tapRecovered", "true"}}), kTap},
      // Both the key and the conflict break their checks; the first is named.
      {hotkey({{"hotkeyStatus", R"("noKey")"}, {"hotkeyConflict", R"("globeUnknown")"}}), kKey},
      // A member's own failure comes before any record check.
      {hotkey({{"hotkeyStatus", R"("paused")"}, {"tapRecovered", R"("yes")"}}), "InvalidType at tapRecovered"},
      {hotkey({{"hotkeyKey", "null"}}), "AnyOf at hotkeyKey"},
      {hotkey({{"hotkeyKey", R"("F1")"}}), "AnyOf at hotkeyKey"},
      {hotkey({{"hotkeyKey", R"("f21")"}}), "AnyOf at hotkeyKey"},
      {hotkey({{"hotkeyKey", R"("f20")"}}), "ok"},
      {hotkey({{"schemaVersion", R"("1")"}}), "InvalidType at schemaVersion"},
      {hotkey({{"schemaVersion", ""}, {"kind", R"("attempt")"}}), "MissingKey at schemaVersion"},
  });
  auto event = wire_test::decoded<ReliabilityHotkeyStatusEvent>(reliability_test::hotkey_status());
  ASSERT_TRUE(event);
  EXPECT_TRUE(
      event->debug().ends_with("hotkey_status: Registered, hotkey_key: Some(Fn), hotkey_conflict: None, "
                               "hotkey_failure: None, tap_disruption: None, tap_recovered: None }"))
      << event->debug();
  const std::optional<ReliabilityHotkeyConflict> no_conflict;
  const std::optional<ReliabilityHotkeyFailure> no_failure;
  const std::optional<ReliabilityTapDisruption> no_disruption;
  const std::optional<bool> no_recovery;
  auto paused_with_key = ReliabilityHotkeyStatusEvent::make(
      1, event->event_id(), event->recorded_at(), event->client_version(), 42, ReliabilityChannel::beta, 15,
      ReliabilityHotkeyStatus::paused, ReliabilityHotkeyKey(ReliabilityHotkeyKey::f20), no_conflict, no_failure,
      no_disruption, no_recovery);
  EXPECT_EQ(detailed(paused_with_key), kKey);
  EXPECT_EQ(ReliabilityHotkeyKey(ReliabilityHotkeyKey::f20).debug(), "F20");
  EXPECT_EQ(ReliabilityHotkeyStatus(ReliabilityHotkeyStatus::noKey).debug(), "NoKey");
}

TEST(ReliabilityEventsFamilies, EveryTypeRoundTripsAndRunsTheTablesRootChecks) {
  using live_test::canonical_sample;
  // The ids stand between "surface" and "operation", as declared.
  std::string with_ids = reliability_test::attempt();
  with_ids.insert(
      with_ids.find(R"("operation")"),
      R"("sessionId":"6f1c2b1e-8d3a-4c59-9b7e-2a4d5e6f7a8b","actionId":"0f8fad5b-d9cb-469f-a165-70867728950e",)");
  const std::string full_attempt = edited(
      with_ids,
      {{"gate", R"("entered")"},
       {"failedCheck", R"("none")"},
       {"writeOutcome", R"("accepted")"},
       {"fallbackPath", R"("noSnapshot.changed")"},
       {"transport", R"("menu")"},
       {"pasteMenu", R"("found")"},
       {"ledger", R"("finished")"},
       {"wireResult", R"("applied")"},
       {"tier", R"("window")"},
       {"readback", R"("matches")"},
       {"readbackAvailability", R"("available")"},
       {"lengthCheck", R"("expected")"},
       {"origin", R"("empty")"},
       {"caretCheck", R"("afterInserted")"},
       {"recheck", R"("notSecure")"},
       {"writes", "1"},
       {"textReads", "3"},
       {"settlePolls", "2"},
       {"restore", R"("restored")"},
       {"usedClipboard", "true"},
       {"pasteAccepted", "true"},
       {"hotkeyToCaptureMs", "40"},
       {"firstAudioToPartialMs", "300"},
       {"releaseToActionMs", "120"},
       {"actionToMutationMs", "8"},
       {"executionMs", "15"},
       {"settleMs", "30"},
       {"restoreMs", "2"},
       {"diagnostic",
        R"({"version":3,"completeness":"complete","steps":[{"elapsedMs":1,"stage":"execution","result":"passed"}],"boundary":{}})"}});
  const std::string full_health =
      edited(reliability_test::queue_health(),
             {{"storageUnavailable", "1"},
              {"deliveryAbandoned", "0"},
              {"diagnostic",
               R"({"version":1,"completeness":"complete","failures":[{"operation":"erase","cause":"io","count":2}]})"},
              {"diagnosticTrimmed", "4"}});
  const std::string full_hotkey = edited(reliability_test::hotkey_status(), {{"hotkeyStatus", R"("rejected")"},
                                                                             {"hotkeyConflict", R"("systemShortcut")"},
                                                                             {"tapDisruption", R"("userInput")"},
                                                                             {"tapRecovered", "true"}});
  std::string recovered_with_session = reliability_test::recovered();
  recovered_with_session.insert(recovered_with_session.find(R"("stageReached")"),
                                R"("sessionId":"6f1c2b1e-8d3a-4c59-9b7e-2a4d5e6f7a8b",)");
  live_test::expect_samples({
      {"ReliabilityAttemptEvent", full_attempt, &canonical_sample<ReliabilityAttemptEvent>},
      {"ReliabilityAttemptRecoveredEvent", recovered_with_session, &canonical_sample<ReliabilityAttemptRecoveredEvent>},
      {"ReliabilityQueueHealthEvent", full_health, &canonical_sample<ReliabilityQueueHealthEvent>},
      {"ReliabilityStorageDiagnostic", R"({"version":1,"completeness":"truncated","failures":[]})",
       &canonical_sample<ReliabilityStorageDiagnostic>},
      {"ReliabilityStorageFailure", R"({"operation":"prepare","cause":"lockHeld","count":100000})",
       &canonical_sample<ReliabilityStorageFailure>},
      {"ReliabilityStorageOperation", R"("loadQueue")", &canonical_sample<ReliabilityStorageOperation>},
      {"ReliabilityStorageCause", R"("permissionDenied")", &canonical_sample<ReliabilityStorageCause>},
      {"ReliabilityHotkeyStatusEvent", full_hotkey, &canonical_sample<ReliabilityHotkeyStatusEvent>},
      {"ReliabilityHotkeyStatus", R"("suspended")", &canonical_sample<ReliabilityHotkeyStatus>},
      {"ReliabilityHotkeyKey", R"("rightCommand")", &canonical_sample<ReliabilityHotkeyKey>},
      {"ReliabilityHotkeyConflict", R"("globeStartsDictation")", &canonical_sample<ReliabilityHotkeyConflict>},
      {"ReliabilityHotkeyFailure", R"("tapUnavailable")", &canonical_sample<ReliabilityHotkeyFailure>},
      {"ReliabilityTapDisruption", R"("timeout")", &canonical_sample<ReliabilityTapDisruption>},
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
