// Whole dictations through the shell's focused-target port of the test tree:
// the session's real target path captures, names, reads, watches and
// compares the field through the shell's table, and hands the captured
// target to the inserter. What the shell sees of that path (the very element
// it handed out, its typed errors, its watch) is checked here; the session's
// rules for targets are the core's tests'.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/session_fixture.hpp"
#include "held_ports.hpp"
#include "ports/target_ports.hpp"
#include "run_awaitable.hpp"

namespace VelunorCore::testing::session::focused_target_test {

struct FieldDictation : SessionCore {
  FieldDictation() { shell.focused = target; }

  // Armed on a fresh core.
  void arm() {
    core = made(testing());
    ASSERT_TRUE(core);
    listener = armedSession(core);
    ASSERT_TRUE(listener);
  }

  // From the hold to the written plan and the session's end.
  void dictateToTheEnd() {
    const auto results = server->actionResults().size();
    dictateUntilPlanned(*listener);
    waitUntil([&] { return server->actionResults().size() > results; });
    ASSERT_TRUE(server->emit(json(kCompleted)));
    (void)await(is<CoreEvent::attemptEnded>());
    (void)await(armed());
  }

  // The refusal a hold met.
  std::optional<DictationRefusal> refusedHold() {
    listener->holdBegan(HoldIntent::dictate, 1);
    const auto event = await(phaseIs<DictationPhase::refused>());
    listener->holdEnded();
    (void)await(armed());
    const auto& phase = std::get<CoreEvent::phase>(event.value).value;
    return std::get<DictationPhase::refused>(phase.value).refusal;
  }

  void shutDown() {
    core->shutdown();
    run(core->shutdownCompleted());
    listener.reset();
    core.reset();
    velunor_test_join_cores();
  }

  // The caret sits where the server's plan expects it.
  std::shared_ptr<SharedField> field = std::make_shared<SharedField>(MemoryField{u"Hello there", Utf16Range{6, 6}});
  std::shared_ptr<FieldTarget> target = std::make_shared<FieldTarget>(field);
  std::shared_ptr<Core> core;
  std::shared_ptr<TriggerListener> listener;
};

TEST_F(FieldDictation, TheElementHandedOutAtBeginComesBackInEveryCallAndIsReleasedAfter) {
  arm();
  dictateToTheEnd();
  EXPECT_EQ(shell.inserter->written(), std::vector<std::string>{"hello world"});
  const auto elements = target->elements();
  ASSERT_EQ(elements.size(), 1u) << "one begin for one hold";
  const std::shared_ptr<ForeignTargetHandle> element = elements[0];
  for (const auto* method : {"complete", "applicationName", "watch", "contextReads"}) {
    SCOPED_TRACE(method);
    const auto calls = target->log.of(method);
    EXPECT_FALSE(calls.empty()) << "asked during the dictation";
    for (const auto& call : calls) EXPECT_EQ(call.element, element) << "the very object, by address";
  }
  EXPECT_EQ(shell.inserter->elements(), std::vector<std::shared_ptr<ForeignTargetHandle>>{element});
  // Watched by the shell's watch, which observes the element.
  ASSERT_EQ(target->changes().size(), 1u);
  EXPECT_TRUE(target->changes()[0]->observesElement());
  ASSERT_EQ(shell.inserter->signals().size(), 1u);
  EXPECT_TRUE(shell.inserter->signals()[0].observesElement);
  ASSERT_EQ(target->reads().size(), 1u);
  EXPECT_FALSE(target->reads()[0]->log.of("trusted").empty()) << "the context was read through the shell's reader";

  shutDown();
  EXPECT_EQ(held<ForeignTargetHandle>(), 0u) << "every handle the core took of the element was freed";
  EXPECT_EQ(held<FocusWatch>(), 0u);
  EXPECT_EQ(held<ContextReads>(), 0u);
}

TEST_F(FieldDictation, ACaptureErrorOfBeginRefusesTheHoldAsTheFailureOfItsName) {
  arm();
  struct Case {
    Script<PendingTarget, TargetCaptureError>::Answer begin;
    TargetCaptureFailure failure;
  };
  // Every error, and anything else thrown, which reads as unreadable.
  std::vector<Case> cases{{Thrown{"the application hung up"}, TargetCaptureFailure::unreadable}};
  for (std::size_t i = 0; i < allCases<TargetCaptureError>().size(); ++i) {
    cases.push_back({allCases<TargetCaptureError>()[i], allCases<TargetCaptureFailure>()[i]});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(caseName(c.failure));
    target->beginAnswer.set(c.begin);
    const auto refusal = refusedHold();
    ASSERT_TRUE(refusal);
    const auto* refused = std::get_if<DictationRefusal::target>(&refusal->value);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->refusal.cause, (TargetRefusalCause{TargetRefusalCause::unknown{
                                          UnknownSecureReason{UnknownSecureReason::captureFailed{c.failure}}}}));
    EXPECT_EQ(refused->refusal.applicationName, std::nullopt);
  }
  EXPECT_TRUE(target->log.of("applicationName").empty()) << "nothing to name after a failed begin";
  shutDown();
}

// A secure field is refused before anything reads its text; its name, when
// the shell has none, stays absent.
TEST_F(FieldDictation, ASecureFieldIsRefusedUnreadWithTheNameTheShellGave) {
  field->change([](MemoryField& f) { f.shape.subrole = ElementSubrole::secureTextField; });
  arm();
  for (const auto& name : {std::optional<std::string>("Passwords and Keys"), std::optional<std::string>()}) {
    SCOPED_TRACE(name.value_or("no name"));
    target->nameAnswer.set(name);
    const auto refusal = refusedHold();
    ASSERT_TRUE(refusal);
    const auto* refused = std::get_if<DictationRefusal::target>(&refusal->value);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->refusal.cause, (TargetRefusalCause{TargetRefusalCause::secure{SecureEvidence::secureSubrole}}));
    EXPECT_EQ(refused->refusal.applicationName, name);
  }
  EXPECT_TRUE(target->log.of("contextReads").empty());
  EXPECT_TRUE(target->reads().empty());
  shutDown();
}

TEST_F(FieldDictation, AWatchThatFailsLeavesTheDictationUnwatched) {
  target->watchAnswer.set(PortFailure{PortFailure::Unexpected{"no observer"}});
  arm();
  dictateToTheEnd();
  ASSERT_EQ(target->changes().size(), 1u) << "the changes object came all the same";
  EXPECT_FALSE(target->changes()[0]->observesElement());
  ASSERT_EQ(shell.inserter->signals().size(), 1u) << "written all the same";
  EXPECT_FALSE(shell.inserter->signals()[0].observesElement);
  shutDown();
}

// The core stops the shell's watch from inside the report that ends the
// listening; reports after that reach nothing.
TEST_F(FieldDictation, AReportThatEndsTheListeningStopsTheWatchOnceFromInsideIt) {
  const struct {
    const char* name;
    std::function<void(FieldWatch&)> ending;
  } cases[] = {
      {"a focus move", [](FieldWatch& watch) { watch.report(FocusChange::focusMoved); }},
      {"a comparison that found the element gone",
       [](FieldWatch& watch) {
         watch.reportComparison(TargetComparison{TargetComparison::changed{TargetChange::elementGone}});
       }},
  };
  arm();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto watches = target->watches().size();
    listener->holdBegan(HoldIntent::dictate, 1);
    (void)await(phaseIs<DictationPhase::listening>());
    ASSERT_EQ(target->watches().size(), watches + 1);
    const auto watch = target->watches().back();
    const auto changes = target->changes().back();

    watch->report(FocusChange::textChanged);
    watch->reportComparison(TargetComparison{TargetComparison::same{}});
    EXPECT_TRUE(changes->isActive());
    EXPECT_EQ(watch->stops(), 0);
    c.ending(*watch);
    EXPECT_FALSE(changes->isActive());
    EXPECT_EQ(watch->stops(), 1);
    EXPECT_TRUE(watch->stoppedInsideReport());
    watch->report(FocusChange::applicationTerminated);
    EXPECT_EQ(watch->stops(), 1) << "a later report has no effect";

    listener->holdCancelled();
    (void)await(armed());
  }
  shutDown();
  EXPECT_EQ(held<FocusWatch>(), 0u);
}

}  // namespace VelunorCore::testing::session::focused_target_test
