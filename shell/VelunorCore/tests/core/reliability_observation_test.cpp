// The shell's report of an executed write, from the shell binding to the
// reliability queue and the attempt's trace: a whole dictation on a test core with a reliability
// setup and its queues in a temporary application-support directory, an
// enrolled device that scopes the diagnostics, and the observation the shell
// builds for the dictation's action handed over through the core's
// reliability handle; the event and the trace read back from the queue
// files. One dictation per core.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorCore/generated/execution_observation_converters.hpp"
#include "VelunorCore/generated/reliability_objects.hpp"
#include "core/session_fixture.hpp"
#include "run_awaitable.hpp"
#include "support/bootstrap_samples.hpp"
#include "velunor/async/watched_folder.hpp"
#include "velunor/client/testing/test_http_server.hpp"

namespace VelunorCore::testing::session::reliability_observation {
namespace {

namespace samples = ::velunor::client::testing::bootstrap_samples;
using ::velunor::client::testing::HttpReply;
using ::velunor::client::testing::TestHttpServer;

constexpr const char* kPlanned = "22222222-2222-4222-8222-222222222222";

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The line of the queue file that holds the event of `action`, or "".
std::string eventLine(const std::filesystem::path& file, std::string_view action) {
  std::istringstream lines(contents(file));
  for (std::string line; std::getline(lines, line);) {
    if (line.find(action) != std::string::npos) return line;
  }
  return {};
}

bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// What the shell's execution observer reports for a direct write that the
// readback confirmed.
ExecutionObservation appliedWrite() {
  return ExecutionObservation{
      kPlanned,
      ReliabilityOperation::insert,
      ActionExecution{ActionExecution::reported{ActionReport{ActionReport::applied{kPlanned, std::nullopt}}}},
      true,
      ReliabilityAppClass::document,
      ReliabilitySupportedApp::notes,
      ReliabilityTargetRole::textArea,
      ReliabilityRoute::direct,
      ReliabilityLedger::finished,
      ReliabilityGate::entered,
      ReliabilityFailedCheck::none,
      ReliabilityWriteOutcome::accepted,
      std::nullopt,
      std::nullopt,
      std::nullopt,
      ReliabilityTier::window,
      ReliabilityReadback::matches,
      ReliabilityLengthCheck::expected,
      ReliabilityOrigin::notChecked,
      ReliabilityCaretCheck::afterInserted,
      ReliabilityRecheck::notSecure,
      1,
      2,
      1,
      std::nullopt,
      false,
      std::nullopt,
      40,
      12,
      std::nullopt,
      std::nullopt,
      std::nullopt};
}

ReliabilityAttemptDiagnosticV3 diagnosticAt(std::int64_t elapsedMs) {
  return ReliabilityAttemptDiagnosticV3{
      ReliabilityDiagnosticCompleteness::complete,
      "14.2",
      true,
      true,
      true,
      false,
      {ReliabilityDiagnosticStepV3{elapsedMs, ReliabilityStage::execution, ReliabilityGate::entered, std::nullopt,
                                   ReliabilityDiagnosticStepV3Result::passed, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt}},
      std::nullopt};
}

ExecutionTraceRecord traceWithCode(std::string code) {
  return ExecutionTraceRecord{{ExecutionTraceStep{DictationTraceStepName::clientExecution,
                                                  std::nullopt,
                                                  0,
                                                  40,
                                                  DictationTraceStatus::ok,
                                                  {{DictationTraceAttributeKey::velunorKeyboardFootprint,
                                                    ExecutionTraceValue{ExecutionTraceValue::code{std::move(code)}}}}}},
                              false};
}

struct Road {
  const char* name;
  ExecutionObservation observation;
  // Parts of the event's line in the queue file, and parts it must not hold.
  std::vector<std::string> present;
  std::vector<std::string> absent;
  // A part the attempt's trace holds, or must not hold.
  std::string traced;
  std::string untraced;
};

std::vector<Road> roads() {
  auto invalidDiagnostic = appliedWrite();
  invalidDiagnostic.diagnostic = diagnosticAt(-1);
  auto lowerCode = appliedWrite();
  lowerCode.trace = traceWithCode("under");
  auto capitalCode = appliedWrite();
  capitalCode.trace = traceWithCode("Under");
  // A claim that expired: invalidated, joined, the lease lost, and nothing
  // after the failed check.
  auto expired = appliedWrite();
  expired.execution = ActionExecution{ActionExecution::invalidated{}};
  expired.route = ReliabilityRoute::none;
  expired.ledger = ReliabilityLedger::expired;
  expired.gate = std::nullopt;
  expired.failedCheck = ReliabilityFailedCheck::leaseLost;
  expired.writeOutcome = std::nullopt;
  expired.tier = std::nullopt;
  expired.readback = std::nullopt;
  expired.lengthCheck = std::nullopt;
  expired.origin = std::nullopt;
  expired.caretCheck = std::nullopt;
  expired.recheck = std::nullopt;
  expired.writes = std::nullopt;
  expired.textReads = std::nullopt;
  expired.settlePolls = std::nullopt;
  expired.usedClipboard = std::nullopt;
  expired.executionMs = std::nullopt;
  expired.settleMs = std::nullopt;
  const std::vector<std::string> applied{
      R"("wireResult":"applied")", R"("route":"direct")",      R"("ledger":"finished")", R"("gate":"entered")",
      R"("readback":"matches")",   R"("recheck":"notSecure")", R"("executionMs":40)"};
  return {
      {"an applied write", appliedWrite(), applied, {}, "", "client.execution"},
      {"an invalid diagnostic", invalidDiagnostic, applied, {R"("diagnostic")"}, "", ""},
      {"a trace code", lowerCode, applied, {}, R"("under")", ""},
      {"a trace code with a capital", capitalCode, applied, {"Under"}, "", "client.execution"},
      {"an expired claim",
       expired,
       {R"("wireResult":"invalidated")", R"("ledger":"expired")", R"("failedCheck":"leaseLost")", R"("route":"none")"},
       {R"("gate")", R"("writeOutcome")", R"("readback")", R"("executionMs")"},
       "",
       ""},
  };
}

struct ReliableCore : SessionCore {
  std::shared_ptr<Core> reliableCore() {
    auto block = testing();
    block.loopbackPort = http.port();
    auto configuration = config(std::nullopt, block);
    std::filesystem::create_directories(supportRoot());
    configuration.applicationSupportDirectory = supportRoot().string();
    auto made = Core::new_(
        configuration,
        PlatformPorts{signer, store, identity, exclusion,
                      shell.ports(ReliabilitySetup{"1.2.3", "42", "production", 15, inputs, detail}), std::nullopt});
    if (!made) {
      ADD_FAILURE() << "the core was refused";
      return nullptr;
    }
    return kept(std::move(*made));
  }

  // Under the directory the backup exclusion may mark, so that the queue
  // files can be laid out.
  std::filesystem::path supportRoot() const { return caches.path() / "support"; }
  std::filesystem::path queueFile() const {
    return supportRoot() / "com.velunor.tests" / "ReliabilityQueue" / "reliability-queue.v1.json";
  }
  std::filesystem::path traceFile() const {
    return supportRoot() / "com.velunor.tests" / "DictationTraceQueue" / "dictation-trace-queue.v1.json";
  }

  // Enrols a device and waits until it scopes the diagnostics.
  void scoped(const std::shared_ptr<Core>& core) {
    http.push(HttpReply::with_status(201, samples::device(samples::kFirstDevice)));
    const auto enrolled = run((*core->account())->enrollDevice("Studio", std::nullopt, std::nullopt));
    ASSERT_TRUE(enrolled);
    const auto reliability = core->reliability();
    ASSERT_TRUE(reliability);
    const auto& handle = **reliability;
    handle.refreshScope();
    waitUntil([&] { return handle.scopedDevice().has_value(); });
  }

  // One whole dictation whose planned write the shell reports as
  // `observation`; returns once its event is in the queue file.
  template <class Listener>
  void dictateObserved(Listener& listener, const CoreReliability& handle, ExecutionObservation observation) {
    dictateUntilPlanned(listener);
    waitUntil([&] { return !server->actionResults().empty(); });
    handle.observed(std::move(observation));
    ASSERT_TRUE(server->emit(json(kCompleted)));
    (void)await(is<CoreEvent::attemptEnded>());
    if (!::velunor::async::test_changes().wait_until_for([&] { return !eventLine(queueFile(), kPlanned).empty(); },
                                                         std::chrono::seconds(30))) {
      std::string asked;
      for (const auto& request : http.requests()) asked += " " + request.method + " " + request.target;
      ADD_FAILURE() << "the attempt's event never reached the queue, which holds \"" << contents(queueFile())
                    << "\"; the service was asked" << asked;
    }
  }

  TestHttpServer http;
  // The queue files, which the core writes from its own threads.
  ::velunor::async::WatchedFolder watched{caches.path()};
  std::shared_ptr<SwitchableReliabilityInputs> inputs = std::make_shared<SwitchableReliabilityInputs>();
  std::shared_ptr<CountingReliabilityDetail> detail = std::make_shared<CountingReliabilityDetail>();
};

struct ObservedDictation : ReliableCore, ::testing::WithParamInterface<Road> {};

TEST_P(ObservedDictation, TheShellsObservationIsJoinedToItsAttemptAndQueued) {
  const auto& road = GetParam();
  const auto core = reliableCore();
  ASSERT_TRUE(core);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);

  scoped(core);
  const auto reliability = core->reliability();
  ASSERT_TRUE(reliability);
  const auto& handle = **reliability;

  const auto askedBefore = inputs->askers().size();
  dictateObserved(*listener, handle, road.observation);
  const auto line = eventLine(queueFile(), kPlanned);
  for (const auto& part : road.present) EXPECT_TRUE(holds(line, part)) << road.name << ": " << part << " in " << line;
  for (const auto& part : road.absent) EXPECT_FALSE(holds(line, part)) << road.name << ": " << part << " in " << line;
  waitUntil([&] { return !eventLine(traceFile(), kServerSession).empty(); });
  const auto trace = eventLine(traceFile(), kServerSession);
  if (!road.traced.empty()) {
    EXPECT_TRUE(holds(trace, road.traced)) << road.name << ": " << trace;
  }
  if (!road.untraced.empty()) {
    EXPECT_FALSE(holds(trace, road.untraced)) << road.name << ": " << trace;
  }
  // The core's threads asked whether diagnostics are on while this thread,
  // the shell's main, was busy waiting, and had their answers at once.
  const auto askers = inputs->askers();
  std::size_t fromCore = 0;
  for (std::size_t i = askedBefore; i < askers.size(); ++i) fromCore += askers[i] != std::this_thread::get_id();
  EXPECT_GT(fromCore, 0U);
  run(core->shutdownCompleted());
}

// Diagnostics switched off when a core is assembled: what an earlier core
// queued under the same directory is cleared.
TEST_F(ReliableCore, DiagnosticsOffAtAssemblyClearWhatAnEarlierCoreQueued) {
  const HotkeyStatusRecord registered{
      ReliabilityHotkeyStatus::registered, HoldKey::fn, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  {
    const auto core = reliableCore();
    ASSERT_TRUE(core);
    scoped(core);
    (*core->reliability())->hotkeyStatus(registered);
    waitUntil([&] { return holds(contents(queueFile()), R"("hotkeyKey":"fn")"); });
    run(core->shutdownCompleted());
  }
  inputs->switchTo(false, true);
  const auto core = reliableCore();
  ASSERT_TRUE(core);
  waitUntil([&] { return !holds(contents(queueFile()), R"("hotkeyKey")"); });
  run(core->shutdownCompleted());
}

// The upload server answers the capability read and accepts every event of a
// batch.
HttpReply uploadAnswer(const ::velunor::client::testing::RecordedRequest& request) {
  if (request.method == "GET") return HttpReply::with_status(200, R"({"diagnosticVersions":[3]})");
  std::string outcomes = R"({"outcomes":[)";
  const std::string_view mark = R"("eventId")";
  for (auto at = request.body.find(mark); at != std::string::npos; at = request.body.find(mark, at + 1)) {
    outcomes += outcomes.back() == '[' ? R"("accepted")" : R"(,"accepted")";
  }
  return HttpReply::with_status(200, outcomes + "]}");
}

// The observation of the dictation's write leaves the queue for the upload
// server once the first upload's delay has passed on the core's clock.
TEST_F(ReliableCore, TheObservedWriteReachesTheUploadServer) {
  const auto core = reliableCore();
  ASSERT_TRUE(core);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);
  scoped(core);
  const auto reliability = core->reliability();
  ASSERT_TRUE(reliability);
  const auto& handle = **reliability;
  http.respond_with(uploadAnswer);

  dictateObserved(*listener, handle, appliedWrite());

  const auto uploaded = [&] {
    for (const auto& request : http.requests()) {
      if (request.method == "POST" && request.target == "/v1/reliability-events" && holds(request.body, kPlanned)) {
        return request.body;
      }
    }
    return std::string{};
  };
  const auto before = http.requests().size();
  clock->advance(11.0);
  ASSERT_TRUE(http.wait_for_requests(before + 2));
  waitUntil([&] { return !uploaded().empty(); });
  const auto body = uploaded();
  for (const auto* part : {R"("wireResult":"applied")", R"("route":"direct")", R"("readback":"matches")"}) {
    EXPECT_TRUE(holds(body, part)) << part << " in " << body;
  }
  // Accepted, the event leaves the queue file.
  waitUntil([&] { return eventLine(queueFile(), kPlanned).empty(); });
  run(core->shutdownCompleted());
}

INSTANTIATE_TEST_SUITE_P(Observations, ObservedDictation, ::testing::ValuesIn(roads()),
                         [](const ::testing::TestParamInfo<Road>& road) {
                           std::string name;
                           for (const char c : std::string_view(road.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace VelunorCore::testing::session::reliability_observation
