// A core with a dictation session through the shell binding, against the
// testing core library: whole dictations over the scripted dictation server
// with the shell's session ports of the test tree, the hold key's start and
// stop, the shutdown sequence on the manual test clock, the dictation handle
// and the scripted server as the harness drives it.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

#include "VelunorCore/generated/client_handles_objects.hpp"
#include "core/session_fixture.hpp"
#include "run_awaitable.hpp"

namespace VelunorCore::testing::session::core_test {
namespace {

TEST_F(SessionCore, AWholeDictationReachesTheShellsObserverAndItsInserter) {
  const auto core = made(testing());
  ASSERT_TRUE(core);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);

  listener->holdBegan(HoldIntent::dictate, 1);
  const auto started = std::get<CoreEvent::started>(await(is<CoreEvent::started>()).value);
  EXPECT_EQ(started.start.applicationName, std::optional<std::string>("Notes"));
  EXPECT_EQ(std::get<CoreEvent::sessionStarted>(await(is<CoreEvent::sessionStarted>()).value).session, kServerSession);
  ASSERT_TRUE(server->emit(json(R"({"type":"sessionAccepted"})")));
  ASSERT_TRUE(server->emit(json(R"({"type":"transcriptPartial","text":"hello"})")));
  waitUntil([&] { return server->audioFrames() > 0; });
  // Past the tap window: this hold is a dictation.
  clock->advance(0.5);
  listener->holdEnded();
  waitUntil([&] { return server->audioEnded() == 1; });
  ASSERT_TRUE(server->emit(json(R"({"type":"transcriptFinal","text":"hello world"})")));
  (void)await(phaseIs<DictationPhase::writing>());
  ASSERT_TRUE(server->emit(json(kPlan)));
  waitUntil([&] { return !server->actionResults().empty(); });
  ASSERT_TRUE(server->emit(json(kCompleted)));
  (void)await(is<CoreEvent::attemptEnded>());
  (void)await(armed());
  (void)await([](const CoreEvent& event) { return event == CoreEvent{CoreEvent::busy{false}}; });

  EXPECT_EQ(shell.inserter->written(), std::vector<std::string>{"hello world"});
  EXPECT_TRUE(std::holds_alternative<ActionReport::applied>(server->actionResults()[0].value));
  EXPECT_EQ(server->openedCount(), 1u) << "the scripted server opened the live session";
  EXPECT_GT(server->sentAudio().size(), 0u);

  const auto events = shell.observer->events();
  const auto find = [&]<typename Case>() -> std::optional<Case> {
    for (const auto& event : events) {
      if (const auto* found = std::get_if<Case>(&event.value)) return *found;
    }
    return std::nullopt;
  };
  const auto latency = find.operator()<CoreEvent::latency>();
  ASSERT_TRUE(latency);
  EXPECT_EQ(latency->attempt, started.attempt);
  EXPECT_EQ(latency->marks->between(LatencyMark::keyDown, LatencyMark::keyUp), 0.5);
  const auto ended = find.operator()<CoreEvent::attemptEnded>();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->end->attempt(), started.attempt);
  EXPECT_EQ(ended->end->sessionId(), std::optional<std::string>(kServerSession));
  EXPECT_FALSE(ended->end->practice());
  EXPECT_TRUE(find.operator()<CoreEvent::summary>());
  EXPECT_TRUE(find.operator()<CoreEvent::attemptProgress>());

  run(core->shutdownCompleted());
  EXPECT_EQ(shell.trigger->stops(), 1);
}

TEST_F(SessionCore, SessionPortsWithoutAServerClientBuildNoSession) {
  const auto core = made(std::nullopt);
  ASSERT_TRUE(core);
  EXPECT_FALSE(core->hasClient());
  EXPECT_FALSE(core->dictation());
  core->start();
  EXPECT_EQ(shell.trigger->starts(), 0);
  run(core->shutdownCompleted());
  EXPECT_EQ(shell.trigger->stops(), 0);
}

TEST_F(SessionCore, TheHoldKeyStartsOnceAndStopsOnceWithOneShutdown) {
  const auto core = made(testing());
  ASSERT_TRUE(core);
  core->start();
  core->start();
  EXPECT_EQ(shell.trigger->starts(), 1);
  core->shutdown();
  core->shutdown();
  run(core->shutdownCompleted());
  EXPECT_EQ(shell.trigger->stops(), 1);
  core->start();
  EXPECT_EQ(shell.trigger->starts(), 1) << "nothing starts after a shutdown";
}

TEST_F(SessionCore, ASessionThatNeverConfirmsItsShutdownIsGivenTwoSecondsOfTheCoresClock) {
  const auto held = holdInCapture();
  const auto core = made(testing());
  ASSERT_TRUE(core);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);
  // The session's loop is held inside the shell's capture of the field.
  listener->holdBegan(HoldIntent::dictate, 1);
  held.entered->wait();

  const auto sleepers = clock->pendingSleepers();
  boost::asio::io_context context;
  auto stopped = boost::asio::co_spawn(context, core->shutdownCompleted(), boost::asio::use_future);
  std::thread waiter([&] { context.run(); });
  waitUntil([&] { return clock->pendingSleepers() > sleepers; });
  clock->advance(2.0);
  stopped.get();
  waiter.join();
  EXPECT_EQ(shell.trigger->stops(), 1);
  // Let go, the abandoned session's thread ends; the fixture waits for it.
  held.released->count_down();
}

TEST_F(SessionCore, AnOpeningTheServerHoldsBackEndsTheDictationOnTheCoresClock) {
  server->setImmediate(false);
  const auto core = made(testing());
  ASSERT_TRUE(core);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);
  listener->holdBegan(HoldIntent::dictate, 1);
  (void)await(is<CoreEvent::started>());
  EXPECT_EQ(server->openedCount(), 0u) << "the opening waits to be admitted";
  // The opening's watchdog runs on the core's manual clock.
  waitUntil([&] { return clock->pendingSleepers() > 0; });
  clock->advance(10.0);
  (void)await(phaseIs<DictationPhase::failed>());
  server->admit();
  run(core->shutdownCompleted());
}

TEST_F(SessionCore, EachOpeningFailureTheHarnessSetsFailsTheDictation) {
  const TestLiveFailure failures[] = {
      {TestLiveFailure::disconnected{}},
      {TestLiveFailure::outcomeUnknown{"22222222-2222-4222-8222-222222222222"}},
      {TestLiveFailure::transportUnavailable{}},
      {TestLiveFailure::cancelled{}},
  };
  const auto core = made(testing());
  ASSERT_TRUE(core);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.value.index());
    server->setOpenFailure(failure);
    listener->holdBegan(HoldIntent::dictate, 1);
    (void)await([](const CoreEvent& event) {
      const auto* told = std::get_if<CoreEvent::phase>(&event.value);
      return told != nullptr && (std::holds_alternative<DictationPhase::failed>(told->value.value) ||
                                 std::holds_alternative<DictationPhase::cancelled>(told->value.value));
    });
    (void)await(armed());
    EXPECT_EQ(server->openedCount(), 0u) << "a failed opening opens no session";
  }
  server->setOpenFailure(std::nullopt);
  run(core->shutdownCompleted());
}

TEST_F(SessionCore, TheDictationHandleReadsTheSessionAndSwitchesWithNothingHeldAreUnavailable) {
  const auto core = made(testing());
  ASSERT_TRUE(core);
  const auto dictation = core->dictation();
  ASSERT_TRUE(dictation);
  EXPECT_EQ((*dictation)->phase(), (DictationPhase{DictationPhase::idle{false}}));
  EXPECT_FALSE((*dictation)->isBusy());
  EXPECT_EQ((*dictation)->lastHeard(), std::nullopt);
  EXPECT_FALSE((*dictation)->copyLastHeard());
  EXPECT_EQ((*dictation)->template_(), std::nullopt);
  EXPECT_EQ(run((*dictation)->switchTemplate()), SwitchOutcome::unavailable);
  EXPECT_EQ(run((*dictation)->useHeardInstead()), SwitchOutcome::unavailable);
  EXPECT_TRUE(shell.pasteboard->copied().empty());
  run(core->shutdownCompleted());
  EXPECT_EQ(run((*dictation)->switchTemplate()), SwitchOutcome::unavailable) << "after the loop ended";
}

// ---- The scripted server as the harness drives it ----

TEST(ScriptedServer, AFreshServerHasOpenedNothingAndRefusesWhatItCannotDeliver) {
  const auto server = TestDictationServer::new_();
  EXPECT_EQ(server->openedCount(), 0u);
  EXPECT_EQ(server->evidenceReads(), 0u);
  EXPECT_TRUE(server->sentAudio().empty());
  EXPECT_TRUE(server->started().empty());
  EXPECT_TRUE(server->actionResults().empty());
  const struct {
    const char* name;
    std::expected<void, BoundaryError<TestLiveError>> outcome;
    TestLiveError error;
  } cases[] = {
      {"valid payload, no session", server->emit(json(R"({"type":"sessionAccepted"})")), TestLiveError::NoSession},
      {"bytes that do not scan", server->emit(json("{not json")), TestLiveError::Undecodable},
      {"no such payload", server->emit(json(R"({"type":"nothing"})")), TestLiveError::Undecodable},
      {"fail with no session", server->fail({TestLiveFailure::disconnected{}}), TestLiveError::NoSession},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.outcome);
    ASSERT_NE(c.outcome.error().typed(), nullptr);
    EXPECT_EQ(*c.outcome.error().typed(), c.error);
  }
}

TEST(ScriptedServer, ASessionFailureCannotBeHandedToTheCore) {
  const auto server = TestDictationServer::new_();
  const auto failed = server->fail({TestLiveFailure::session{SessionFailureReport{}}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().typed(), nullptr);
  ASSERT_NE(failed.error().internal(), nullptr) << "the core only hands a session failure out";
  EXPECT_NE(std::string(failed.error().internal()->what()).find("failure"), std::string::npos);
}

TEST_F(SessionCore, HeldPreferencesAreWhatTheSessionReadsAsItsAccount) {
  server->hold(PreferencesValue{Locale::britishEnglish,
                                WritingStyleValue{true, true, true, true, true, false, ProfanityHandling::leave},
                                AppStyle::formal,
                                true,
                                {},
                                7,
                                "2026-01-02T03:04:05Z",
                                std::nullopt,
                                std::nullopt},
               5.0);
  const auto core = made(testing());
  ASSERT_TRUE(core);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);
  listener->holdBegan(HoldIntent::dictate, 1);
  (void)await(is<CoreEvent::sessionStarted>());
  EXPECT_GE(server->evidenceReads(), 1u);
  EXPECT_EQ(server->started().size(), 1u) << "one start request reached the server";
  listener->holdCancelled();
  (void)await(armed());
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::session::core_test
