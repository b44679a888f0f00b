// Whole dictations as the shell drives them: the shell's main thread is a
// main queue on a thread the test declares main, the hold key's events and
// the dictation handle's calls come from there, and the session's ports
// answer from the test tree. What the shell sees of the session (its
// records, its reads of the ports, its threads) is checked here; the
// session's own rules are the core's tests'.

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "core/main_thread.hpp"
#include "core/session_fixture.hpp"
#include "held_ports.hpp"
#include "run_awaitable.hpp"

namespace VelunorCore::testing::session::shell_test {
namespace {

template <typename Phase>
std::optional<Phase> phaseOf(const CoreEvent& event) {
  const auto* told = std::get_if<CoreEvent::phase>(&event.value);
  if (told == nullptr) return std::nullopt;
  const auto* phase = std::get_if<Phase>(&told->value.value);
  return phase == nullptr ? std::nullopt : std::optional<Phase>(*phase);
}

// The phases' cases as the observer heard them, each run of one case once.
std::vector<std::size_t> phaseCases(const std::vector<CoreEvent>& events, std::size_t from) {
  std::vector<std::size_t> cases;
  for (std::size_t i = from; i < events.size(); ++i) {
    const auto* told = std::get_if<CoreEvent::phase>(&events[i].value);
    if (told == nullptr) continue;
    const auto index = told->value.value.index();
    if (cases.empty() || cases.back() != index) cases.push_back(index);
  }
  return cases;
}

template <typename Case>
std::optional<Case> firstOf(const std::vector<CoreEvent>& events) {
  for (const auto& event : events) {
    if (const auto* found = std::get_if<Case>(&event.value)) return *found;
  }
  return std::nullopt;
}

template <typename Phase>
std::size_t phaseIndex() {
  return DictationPhase{Phase{}}.value.index();
}

struct ShellDictation : SessionCore {
  ShellDictation() { shell.pasteboard->runOn(&main.queue); }
  ~ShellDictation() override { shell.pasteboard->runOn(nullptr); }

  MainRunner onMain() {
    return [this](const std::function<void()>& work) { main.run(work); };
  }

  MainThread main;
};

TEST_F(ShellDictation, HoldsFromMainReachTheSessionAndItsRecordsReachTheShell) {
  const auto core = made(testing());
  ASSERT_TRUE(core);
  const auto listener = armedSession(core, onMain());
  ASSERT_TRUE(listener);
  EXPECT_EQ(shell.trigger->starts(), 1);
  EXPECT_EQ(shell.trigger->startThread(), main.id()) << "started inside Core.start, on the calling main thread";
  const auto dictation = core->dictation();
  ASSERT_TRUE(dictation);
  const auto from = cursor;

  main.run([&] { listener->holdBegan(HoldIntent::dictate, 1); });
  const auto started = std::get<CoreEvent::started>(await(is<CoreEvent::started>()).value);
  const auto sinceStart = cursor;
  (void)await(is<CoreEvent::sessionStarted>());
  const auto opened = cursor;
  cursor = sinceStart;
  const auto listening = phaseOf<DictationPhase::listening>(await(phaseIs<DictationPhase::listening>()));
  ASSERT_TRUE(listening);
  EXPECT_EQ(listening->attempt, started.attempt);
  EXPECT_EQ(listening->partial, std::nullopt) << "nothing heard yet";
  cursor = std::max(cursor, opened);
  ASSERT_TRUE(server->emit(json(R"({"type":"sessionAccepted"})")));
  ASSERT_TRUE(server->emit(json(R"({"type":"transcriptPartial","text":"hello"})")));
  const auto heard = phaseOf<DictationPhase::listening>(await([](const CoreEvent& event) {
    const auto phase = phaseOf<DictationPhase::listening>(event);
    return phase && phase->partial.has_value();
  }));
  EXPECT_EQ(heard->partial, std::optional<std::string>("hello"));
  // Read from main while the session runs.
  EXPECT_EQ(main.run([&] { return (*dictation)->phase(); }),
            (DictationPhase{DictationPhase::listening{started.attempt, "hello"}}));
  EXPECT_TRUE(main.run([&] { return (*dictation)->isBusy(); }));
  EXPECT_TRUE(main.run([&] { return (*dictation)->census(); }).attempt);
  EXPECT_EQ(main.run([&] { return listener->claimsEscape(); }), (*dictation)->claimsEscapeNow());

  waitUntil([&] { return server->audioFrames() > 0; });
  clock->advance(0.5);
  main.run([&] { listener->holdEnded(); });
  waitUntil([&] { return server->audioEnded() == 1; });
  ASSERT_TRUE(server->emit(json(R"({"type":"transcriptFinal","text":"hello world"})")));
  (void)await(phaseIs<DictationPhase::writing>());
  ASSERT_TRUE(server->emit(json(kPlan)));
  waitUntil([&] { return !server->actionResults().empty(); });
  ASSERT_TRUE(server->emit(json(kCompleted)));
  (void)await(is<CoreEvent::attemptEnded>());
  (void)await(armed());
  // The write's own task can still be returning when the server's completion
  // ends the attempt; the heard text is offered once it has, and the core
  // tells the shell so.
  const auto armedAt = cursor;
  cursor = from;
  (void)await([](const CoreEvent& event) { return event == CoreEvent{CoreEvent::lastHeard{true}}; });
  cursor = std::max(cursor, armedAt);

  const auto events = shell.observer->events();
  const auto phases = phaseCases(events, from);
  const std::vector<std::size_t> inOrder{phaseIndex<DictationPhase::listening>(), phaseIndex<DictationPhase::writing>(),
                                         phaseIndex<DictationPhase::completed>(), phaseIndex<DictationPhase::idle>()};
  auto next = inOrder.begin();
  for (const auto index : phases) {
    if (next != inOrder.end() && index == *next) ++next;
  }
  EXPECT_EQ(next, inOrder.end()) << "listening, writing, completed and idle, in that order";

  const auto latency = firstOf<CoreEvent::latency>(events);
  ASSERT_TRUE(latency);
  EXPECT_EQ(latency->attempt, started.attempt);
  ASSERT_TRUE(latency->marks->at(LatencyMark::keyDown));
  EXPECT_EQ(latency->marks->at(LatencyMark::keyUp), *latency->marks->at(LatencyMark::keyDown) + 0.5);
  EXPECT_EQ(latency->marks->between(LatencyMark::keyDown, LatencyMark::keyUp), 0.5);
  EXPECT_EQ(latency->marks->between(LatencyMark::keyUp, LatencyMark::keyDown), std::nullopt)
      << "an end before its start";
  (void)latency->marks->manifestTimings();
  const auto summary = firstOf<CoreEvent::summary>(events);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->attempt, started.attempt);
  const auto ended = firstOf<CoreEvent::attemptEnded>(events);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->end->attempt(), started.attempt);

  // The copies from main reach the pasteboard on main, inline.
  const auto last = main.run([&] { return (*dictation)->lastHeard(); });
  EXPECT_EQ(last, std::optional<std::string>("hello world"));
  EXPECT_TRUE(main.run([&] { return (*dictation)->copyLastHeard(); }));
  EXPECT_EQ(shell.pasteboard->copied(), std::vector<std::string>{"hello world"});
  // Refused by the pasteboard, the copy answers so.
  shell.pasteboard->refuse(true);
  EXPECT_FALSE(main.run([&] { return (*dictation)->copyLastHeard(); }));
  shell.pasteboard->refuse(false);
  EXPECT_FALSE(main.run([&] { return (*dictation)->copyTemplateAlternative(); })) << "no template held";
  EXPECT_EQ(main.run([&] { return (*dictation)->copyRecovery(); }),
            main.run([&] { return (*dictation)->canCopyRecovery(); }));
  for (const auto caller : shell.pasteboard->callers()) EXPECT_EQ(caller, main.id());
  EXPECT_FALSE((*dictation)->census().attempt) << "the attempt is over";

  main.run([&] { core->shutdown(); });
  run(core->shutdownCompleted());
  EXPECT_EQ(shell.trigger->stops(), 1);
  EXPECT_EQ(shell.trigger->stopThread(), main.id());
  EXPECT_EQ(shell.trigger->listener(), nullptr) << "released at the stop";
  // A listener the shell kept past the stop is accepted and reaches nothing.
  const auto told = shell.observer->events().size();
  main.run([&] {
    listener->holdBegan(HoldIntent::dictate, 1);
    listener->holdEnded();
  });
  EXPECT_FALSE(listener->claimsEscape());
  EXPECT_EQ(shell.observer->events().size(), told);
}

TEST_F(ShellDictation, ReadersOnMainAnswerWhileASessionPortWaitsForMain) {
  struct Readings {
    DictationPhase phase;
    bool busy;
    bool claims;
    bool claimsNow;
    SessionCensus census;
    std::optional<std::string> heard;
    bool canCopy;
  };
  std::optional<Readings> readings;
  std::shared_ptr<CoreDictation> dictation;
  std::shared_ptr<TriggerListener> listener;
  // The session's loop calls the field's capture, which waits for main;
  // main reads the session meanwhile.
  shell.field->on_begin = [&] {
    main.queue.dispatchSync([&] {
      readings = Readings{dictation->phase(),           dictation->isBusy(), listener->claimsEscape(),
                          dictation->claimsEscapeNow(), dictation->census(), dictation->lastHeard(),
                          dictation->canCopyRecovery()};
    });
  };
  const auto core = made(testing());
  ASSERT_TRUE(core);
  dictation = *core->dictation();
  listener = armedSession(core, onMain());
  ASSERT_TRUE(listener);
  main.run([&] { listener->holdBegan(HoldIntent::dictate, 1); });
  (void)await(is<CoreEvent::started>());
  ASSERT_TRUE(readings) << "main answered inside the port's wait";
  EXPECT_EQ(readings->claims, readings->claimsNow);
  EXPECT_EQ(readings->heard, std::nullopt);
  EXPECT_FALSE(readings->canCopy);
  main.run([&] { listener->holdCancelled(); });
  (void)await(armed());
  shell.field->on_begin = nullptr;
  main.run([&] { core->shutdown(); });
  run(core->shutdownCompleted());
}

TEST_F(ShellDictation, ThePermissionAndThePreferencesAreReadAtEachHold) {
  const auto core = made(testing());
  ASSERT_TRUE(core);
  const auto listener = armedSession(core, onMain());
  ASSERT_TRUE(listener);

  // A denied microphone refuses the hold, with the status the port gave.
  shell.permission->answer = MicrophoneAuthorization::denied;
  auto reads = shell.permission->statusReads.load();
  main.run([&] { listener->holdBegan(HoldIntent::dictate, 1); });
  const auto refused = phaseOf<DictationPhase::refused>(await(phaseIs<DictationPhase::refused>()));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->refusal, (DictationRefusal{DictationRefusal::microphoneBlocked{MicrophoneAuthorization::denied}}));
  EXPECT_GT(shell.permission->statusReads.load(), reads);
  main.run([&] { listener->holdEnded(); });
  (void)await(armed());

  // Granted again, each hold reads the status and the chosen input anew.
  shell.permission->answer = MicrophoneAuthorization::authorized;
  for (int hold = 0; hold < 2; ++hold) {
    SCOPED_TRACE(hold);
    reads = shell.permission->statusReads.load();
    const auto inputs = shell.prefs->inputReads.load();
    main.run([&] { listener->holdBegan(HoldIntent::dictate, 1); });
    (void)await(is<CoreEvent::started>());
    EXPECT_GT(shell.permission->statusReads.load(), reads);
    EXPECT_GT(shell.prefs->inputReads.load(), inputs);
    // A cancel by the user, from main.
    main.run([&] { (*core->dictation())->cancel(); });
    const auto cancelled = phaseOf<DictationPhase::cancelled>(await(phaseIs<DictationPhase::cancelled>()));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->cancel, DictationCancel::user);
    main.run([&] { listener->holdEnded(); });
    (void)await(armed());
  }
  main.run([&] { core->shutdown(); });
  run(core->shutdownCompleted());
}

TEST_F(ShellDictation, SwitchesAwaitedOnMainAndFromACancelledTaskWaitForTheCore) {
  const auto core = made(testing());
  ASSERT_TRUE(core);
  const auto listener = armedSession(core, onMain());
  ASSERT_TRUE(listener);
  const auto dictation = *core->dictation();
  const auto executor = VelunorPlatform::mainExecutor(main.queue);

  // From a coroutine of the main thread.
  for (const auto& request : {&CoreDictation::switchTemplate, &CoreDictation::useHeardInstead}) {
    auto answer = boost::asio::co_spawn(executor, ((*dictation).*request)(), boost::asio::use_future);
    EXPECT_EQ(answer.get(), SwitchOutcome::unavailable) << "nothing held to switch";
  }
  // A task cancelled while it waits still takes the core's answer.
  for (const auto& request : {&CoreDictation::switchTemplate, &CoreDictation::useHeardInstead}) {
    boost::asio::cancellation_signal cancel;
    auto answer = boost::asio::co_spawn(executor, ((*dictation).*request)(),
                                        boost::asio::bind_cancellation_slot(cancel.slot(), boost::asio::use_future));
    main.run([&] { cancel.emit(boost::asio::cancellation_type::all); });
    EXPECT_EQ(answer.get(), SwitchOutcome::unavailable);
  }
  main.run([&] { core->shutdown(); });
  run(core->shutdownCompleted());
}

TEST_F(ShellDictation, ASystemDisruptionCancelsTheDictationAsItsCause) {
  const auto core = made(testing());
  ASSERT_TRUE(core);
  const auto listener = armedSession(core, onMain());
  ASSERT_TRUE(listener);
  const struct {
    SystemDisruption disruption;
    DictationCancel cancel;
  } cases[] = {{SystemDisruption::sleep, DictationCancel::sleep},
               {SystemDisruption::sessionResigned, DictationCancel::sessionResigned}};
  for (const auto& c : cases) {
    SCOPED_TRACE(caseName(c.disruption));
    main.run([&] { listener->holdBegan(HoldIntent::dictate, 1); });
    (void)await(is<CoreEvent::started>());
    // Observed while armed and again for each attempt, as the core asks.
    waitUntil([&] { return shell.disruptions->observing(); });
    EXPECT_TRUE(shell.disruptions->disrupt(c.disruption));
    const auto cancelled = phaseOf<DictationPhase::cancelled>(await(phaseIs<DictationPhase::cancelled>()));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->cancel, c.cancel);
    main.run([&] { listener->holdEnded(); });
    (void)await(armed());
  }
  main.run([&] { core->shutdown(); });
  run(core->shutdownCompleted());
}

TEST_F(ShellDictation, ThePracticeDictationReportsToTheShellsReport) {
  const auto core = made(testing());
  ASSERT_TRUE(core);
  const auto listener = armedSession(core, onMain());
  ASSERT_TRUE(listener);
  const auto dictation = *core->dictation();
  const auto report = std::make_shared<RecordingPracticeReport>();
  main.run([&] { dictation->practiceStart(report); });
  main.run([&] { listener->holdBegan(HoldIntent::dictate, 1); });
  // The notes field is not the practice's own: the practice ends at once.
  ASSERT_TRUE(report->waitFor(1));
  EXPECT_EQ(report->reported(), std::vector<PracticeProgress>{PracticeProgress{PracticeProgress::finished{
                                    PracticeOutcome{PracticeOutcome::failed{PracticeFailure::elsewhere}}}}});
  main.run([&] { dictation->practiceStop(); });
  main.run([&] { listener->holdCancelled(); });
  (void)await(armed());
  main.run([&] { core->shutdown(); });
  run(core->shutdownCompleted());
}

// How many of the shell's objects of the interface the core holds.
struct HeldCounts {
  std::size_t microphone, clock, permission, inputs, targets, inserter, trigger, prefs, disruptions, copying, observer,
      reliability, detail;
  friend bool operator==(const HeldCounts&, const HeldCounts&) = default;
};
HeldCounts heldPorts() {
  return HeldCounts{held<MicCapture>(),       held<CaptureClock>(),  held<MicrophonePermission>(),
                    held<MicrophoneInputs>(), held<FocusedTarget>(), held<TextInserter>(),
                    held<Trigger>(),          held<LocalPrefs>(),    held<SystemDisruptions>(),
                    held<TextCopying>(),      held<CoreObserver>(),  held<ReliabilityInputs>(),
                    held<ReliabilityDetail>()};
}

TEST_F(ShellDictation, EverySessionPortIsHeldWhileTheCoreLivesAndReleasedWhenItGoes) {
  const auto inputs = std::make_shared<SwitchableReliabilityInputs>();
  const auto detail = std::make_shared<CountingReliabilityDetail>();
  const HeldCounts none{};
  for (const bool reliable : {false, true}) {
    SCOPED_TRACE(reliable ? "with a reliability setup" : "without one");
    ASSERT_EQ(heldPorts(), none);
    {
      std::optional<ReliabilitySetup> setup;
      if (reliable) setup = ReliabilitySetup{"1.2.3", "45", "beta", 14, inputs, detail};
      auto made = Core::new_(config(std::nullopt, testing()),
                             PlatformPorts{signer, store, identity, exclusion, shell.ports(setup), std::nullopt});
      ASSERT_TRUE(made);
      const auto core = kept(std::move(*made));
      const auto during = heldPorts();
      for (const auto count :
           {during.microphone, during.clock, during.permission, during.inputs, during.targets, during.inserter,
            during.trigger, during.prefs, during.disruptions, during.copying, during.observer}) {
        EXPECT_GE(count, 1u);
      }
      EXPECT_EQ(during.reliability >= 1, reliable);
      EXPECT_EQ(during.detail >= 1, reliable);
      main.run([&] { core->shutdown(); });
      run(core->shutdownCompleted());
    }
    velunor_test_join_cores();
    EXPECT_EQ(heldPorts(), none) << "every handle the core held was freed";
  }
  // A port lowered by the shell is its interface's, under an odd handle, and
  // comes back as the very object.
  using Converter = BoundaryConverter<std::shared_ptr<Trigger>>;
  const std::shared_ptr<Trigger> trigger = shell.trigger;
  const auto handle = Converter::lower(trigger);
  EXPECT_EQ(handle % 2, 1u);
  EXPECT_EQ(held<Trigger>(), 1u);
  EXPECT_EQ(Converter::lift(handle), trigger);
  EXPECT_EQ(held<Trigger>(), 0u);
}

TEST_F(ShellDictation, ACoreWithoutItsClientAsksNoSessionPort) {
  {
    const auto core = made(std::nullopt);
    ASSERT_TRUE(core);
    EXPECT_FALSE(core->dictation());
    main.run([&] { core->start(); });
    main.run([&] { core->shutdown(); });
    run(core->shutdownCompleted());
  }
  velunor_test_join_cores();
  EXPECT_EQ(shell.trigger->starts(), 0);
  EXPECT_EQ(shell.trigger->stops(), 0);
  EXPECT_EQ(shell.permission->statusReads.load(), 0);
  EXPECT_EQ(shell.prefs->inputReads.load(), 0);
  EXPECT_EQ(shell.prefs->fallbackReads.load(), 0);
  EXPECT_EQ(shell.microphone->opens(), 0);
  EXPECT_TRUE(shell.clock->readers().empty());
  EXPECT_TRUE(shell.pasteboard->callers().empty());
  EXPECT_TRUE(shell.observer->events().empty());
  EXPECT_EQ(heldPorts(), HeldCounts{}) << "and holds none once it is gone";
}

}  // namespace
}  // namespace VelunorCore::testing::session::shell_test
