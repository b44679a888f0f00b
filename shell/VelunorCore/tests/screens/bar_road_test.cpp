// The bar screen as the shell's bar panel uses it: states pulled after each
// change by both kinds of store, revisions, intents, clipboard reports from
// the shell's write, the hand-over to a newer bar, the wrapper's release,
// the main thread that never waits for the bar's host, and the bar's ports
// behind their tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/bar_and_menu_converters.hpp"
#include "VelunorCore/generated/bar_ports_converters.hpp"
#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "core/main_thread.hpp"
#include "held_ports.hpp"
#include "policy/open_policy.h"
#include "ports/execution_ports.hpp"
#include "run_awaitable.hpp"
#include "screen_ports/main_bar_choices.hpp"
#include "screen_ports/pulling_observers.hpp"
#include "screens/screen_fixture.hpp"
#include "test_buffers.hpp"

namespace VelunorCore::testing::screens::bar_road {
namespace {

using session::armed;
using session::is;
using session::json;
using session::kCompleted;
using session::kPlan;
using session::phaseIs;

template <typename Frame>
bool shows(const BarState& state) {
  return std::holds_alternative<Frame>(state.frame.value);
}

// The frames a store applied, each run of one case once.
template <class Observer>
std::vector<std::size_t> frameCases(const Observer& observer) {
  std::vector<std::size_t> cases;
  for (const auto& pulled : observer.pulled()) {
    const auto index = pulled.state.frame.value.index();
    if (cases.empty() || cases.back() != index) cases.push_back(index);
  }
  return cases;
}

template <typename Frame>
std::size_t frameIndex() {
  return BarFrame{Frame{}}.value.index();
}

struct BarRoad : ScreenCore {
  // The bar's ports with the stored values on main.
  BarScreenPorts mainPorts() {
    auto ports = screens.bar();
    ports.choices = choices;
    return ports;
  }

  // From the hold to the end of a dictation of "hello world", waiting at
  // each step until `seen` holds for the bar's state.
  void dictate(TriggerListener& listener, const std::function<void(bool (*)(const BarState&))>& seen) {
    const auto frames = server->audioFrames();
    const auto ended = server->audioEnded();
    listener.holdBegan(HoldIntent::dictate, 1);
    (void)await(is<CoreEvent::sessionStarted>());
    ASSERT_TRUE(server->emit(json(R"({"type":"sessionAccepted"})")));
    waitUntil([&] { return server->audioFrames() > frames; });
    seen(&shows<BarFrame::listening>);
    clock->advance(0.5);
    listener.holdEnded();
    waitUntil([&] { return server->audioEnded() == ended + 1; });
    ASSERT_TRUE(server->emit(json(R"({"type":"transcriptFinal","text":"hello world"})")));
    (void)await(phaseIs<DictationPhase::writing>());
    seen(&shows<BarFrame::writing>);
    const auto results = server->actionResults().size();
    ASSERT_TRUE(server->emit(json(kPlan)));
    waitUntil([&] { return server->actionResults().size() > results; });
    ASSERT_TRUE(server->emit(json(kCompleted)));
    (void)await(is<CoreEvent::attemptEnded>());
    (void)await(armed());
  }

  // Writes the bar's edge on main, tells the bar to read its values again
  // and waits until it shows them.
  bool placedAt(const std::shared_ptr<BarScreen>& bar, const RevisionRecorder& told, BarEdge edge) {
    main.run([&] { choices->setEdge(edge); });
    bar->send(BarIntent{BarIntent::preferencesChanged{}});
    return told.waitUntil([&] { return bar->state().edge == edge; });
  }

  // A test core with a bar on the values kept on main, settled at the top
  // edge: every read the bar asked for so far was answered.
  struct Settled {
    std::shared_ptr<Core> core;
    std::shared_ptr<BarScreen> bar;
    std::shared_ptr<RevisionRecorder> told;
  };
  std::optional<Settled> settled() {
    auto core = full();
    if (!core) return std::nullopt;
    auto bar = core->barScreen(mainPorts());
    if (!bar) {
      ADD_FAILURE() << "no bar";
      return std::nullopt;
    }
    auto told = observed(*bar);
    if (!placedAt(*bar, *told, BarEdge::top)) {
      ADD_FAILURE() << "the bar never read its values";
      return std::nullopt;
    }
    return Settled{std::move(core), std::move(*bar), std::move(told)};
  }

  MainThread main;
  std::shared_ptr<MainThreadBarChoices> choices = std::make_shared<MainThreadBarChoices>(main.queue);
};

TEST_F(BarRoad, ADictationsPhasesArePulledAsBarStatesByBothKindsOfStore) {
  const auto core = full();
  ASSERT_TRUE(core);
  const auto bar = core->barScreen(mainPorts());
  ASSERT_TRUE(bar);
  const auto inside = std::make_shared<PullingObserver<BarScreen>>(*bar);
  const auto onMain = std::make_shared<MainPullingObserver<BarScreen>>(*bar, main.queue);
  (*bar)->observe(inside);
  (*bar)->observe(onMain);
  const auto told = observed(*bar);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);

  dictate(*listener, [&](bool (*frame)(const BarState&)) {
    EXPECT_TRUE(inside->waitUntil(frame));
    EXPECT_TRUE(onMain->waitUntil(frame));
  });
  EXPECT_TRUE(told->waitUntil([&] { return shows<BarFrame::dormant>((*bar)->state()); }));
  EXPECT_TRUE(inside->waitUntil(&shows<BarFrame::dormant>));
  EXPECT_TRUE(onMain->waitUntil(&shows<BarFrame::dormant>));

  // Both stores went through the same road, in order.
  for (const auto& cases : {frameCases(*inside), frameCases(*onMain)}) {
    const auto listening = std::find(cases.begin(), cases.end(), frameIndex<BarFrame::listening>());
    ASSERT_NE(listening, cases.end());
    EXPECT_NE(std::find(listening, cases.end(), frameIndex<BarFrame::writing>()), cases.end());
    EXPECT_EQ(cases.back(), frameIndex<BarFrame::dormant>());
  }
  // A state pulled inside `changed` is at least as new as the revision told;
  // the main thread's store applied only newer ones.
  for (const auto& pulled : inside->pulled()) EXPECT_GE(pulled.revision, pulled.told);
  const auto applied = onMain->pulled();
  for (std::size_t i = 1; i < applied.size(); ++i) EXPECT_GT(applied[i].revision, applied[i - 1].revision);
  // Each publication raised the revision by one.
  const auto revisions = told->revisions();
  for (std::size_t i = 1; i < revisions.size(); ++i) EXPECT_EQ(revisions[i], revisions[i - 1] + 1);
  // The last publication may still be on its way to this observer.
  ASSERT_TRUE(told->waitFor((*bar)->revision()));
  EXPECT_EQ(told->revisions().back(), (*bar)->revision());
  // The shell's sound player heard the start and the stop through its table.
  const auto calls = screens.log->methods();
  const auto start = std::find(calls.begin(), calls.end(), "sound 1");
  ASSERT_NE(start, calls.end());
  EXPECT_NE(std::find(start, calls.end(), "sound 2"), calls.end());
  run(core->shutdownCompleted());
}

TEST_F(BarRoad, OnlyAChangedStateRaisesTheRevision) {
  // A value written on main reaches the bar once it is told to read again.
  const auto made = settled();
  ASSERT_TRUE(made);
  const auto& [core, bar, told] = *made;
  const auto revision = bar->revision();
  const auto state = bar->state();
  EXPECT_EQ(bar->revision(), revision) << "nothing was published in between";
  EXPECT_EQ(bar->state(), state);
  // The settled state's own publication may still be on its way to the
  // observer; counting before it arrives would take it for the intents'.
  ASSERT_TRUE(told->waitFor(revision));
  const auto toldBefore = told->revisions().size();

  // Hovering in and out of a resting bar changes nothing it shows; the
  // intents after them are handled in order, so once the edge is back the
  // hover has been handled too.
  bar->send(BarIntent{BarIntent::hover{true}});
  bar->send(BarIntent{BarIntent::hover{false}});
  bar->send(BarIntent{BarIntent::preferencesChanged{}});
  ASSERT_TRUE(placedAt(bar, *told, BarEdge::bottom));
  EXPECT_EQ(bar->revision(), revision + 1);
  const auto revisions = told->revisions();
  EXPECT_EQ(std::vector<std::uint64_t>(revisions.begin() + static_cast<std::ptrdiff_t>(toldBefore), revisions.end()),
            std::vector<std::uint64_t>{revision + 1})
      << "no observer was told of the intents that left the state equal";
  run(core->shutdownCompleted());
}

TEST_F(BarRoad, AClipboardReportFromTheShellsWriteIsAppliedAfterTheWritingThatPrecededIt) {
  // The shell writes on main and reports the pasteboard's outcome from
  // there, once the session told the bar it executes; the report must not
  // overtake that event.
  const auto inserter = std::make_shared<MainQueueInserter>(main.queue);
  shell.writer = inserter;
  const auto core = full();
  ASSERT_TRUE(core);
  const auto bar = core->barScreen(mainPorts());
  ASSERT_TRUE(bar);
  const auto seen = std::make_shared<PullingObserver<BarScreen>>(*bar);
  (*bar)->observe(seen);
  inserter->during([bar = *bar](InserterJob&) { bar->clipboard(BarClipboardReport{true, true, false, true}); });
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);
  dictate(*listener, [](bool (*)(const BarState&)) {});
  ASSERT_TRUE(seen->waitUntil(&shows<BarFrame::clipboard>));
  EXPECT_EQ(std::get<BarFrame::clipboard>(seen->pulled().back().state.frame.value).look.headline,
            "Velunor couldn't put back your clipboard");
  run(core->shutdownCompleted());
}

TEST_F(BarRoad, ANewerBarTakesTheSessionAndTheOlderOnesPortsGoWithIt) {
  const auto core = full();
  ASSERT_TRUE(core);
  const auto choicesBefore = held<BarChoices>();
  const auto soundsBefore = held<BarSoundPlayer>();
  auto first = core->barScreen(screens.bar());
  ASSERT_TRUE(first);
  const auto firstSeen = std::make_shared<PullingObserver<BarScreen>>(*first);
  (*first)->observe(firstSeen);
  const auto second = core->barScreen(screens.bar());
  ASSERT_TRUE(second);
  const auto secondSeen = std::make_shared<PullingObserver<BarScreen>>(*second);
  (*second)->observe(secondSeen);
  EXPECT_EQ(held<BarChoices>(), choicesBefore + 2) << "each bar keeps its own ports";

  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);
  listener->holdBegan(HoldIntent::dictate, 1);
  (void)await(phaseIs<DictationPhase::listening>());
  EXPECT_TRUE(secondSeen->waitUntil(&shows<BarFrame::listening>));
  for (const auto& pulled : firstSeen->pulled()) EXPECT_FALSE(shows<BarFrame::listening>(pulled.state));
  // The older bar still answers its own calls.
  EXPECT_FALSE(shows<BarFrame::listening>((*first)->state()));
  listener->holdEnded();

  // The session no longer holds the older bar: dropping the wrapper ends it
  // and lets its ports go; the newer one keeps its own.
  first.reset();
  EXPECT_TRUE(screens.releases->waitUntil(
      [&] { return held<BarChoices>() == choicesBefore + 1 && held<BarSoundPlayer>() == soundsBefore + 1; }));
  run(core->shutdownCompleted());
}

TEST_F(BarRoad, ADroppedWrapperReleasesOnceAndADoubleNeverReachesTheCore) {
  const auto core = full();
  ASSERT_TRUE(core);
  auto bar = core->barScreen(screens.bar());
  ASSERT_TRUE(bar);
  // The references of the bar's core object, read through a clone that is
  // given back at once.
  const auto references = [&] {
    const auto handle = (*bar)->boundaryCloneHandle();
    const auto count = velunor_test_object_references(handle) - 1;
    CoreCallStatus freed{};
    velunor_ffi_fn_free_barscreen(handle, &freed);
    return count;
  };
  const auto before = references();
  // A second wrapper lifted from a clone holds one reference, and gives
  // exactly that one back when dropped.
  auto again = BarScreen::unsafeFromHandle((*bar)->boundaryCloneHandle());
  EXPECT_EQ(references(), before + 1);
  EXPECT_EQ(again->revision(), (*bar)->revision()) << "the same object";
  again.reset();
  EXPECT_EQ(references(), before);

  // A double made with no handle overrides what it is asked and is dropped
  // without a core call: a release of handle 0 would stop the process.
  struct Double final : BarScreen {
    Double() : BarScreen(NoHandle{}) {}
    void clipboard(const BarClipboardReport&) const override {}
    void observe(const std::shared_ptr<ScreenObserver>&) const override {}
    std::uint64_t revision() const override { return 7; }
    void send(const BarIntent&) const override {}
    BarState state() const override {
      return BarState{BarFrame{BarFrame::hidden{}}, std::nullopt, std::nullopt, BarEdge::top};
    }
  };
  std::shared_ptr<const BarScreenProtocol> standIn = std::make_shared<Double>();
  EXPECT_EQ(standIn->revision(), 7U);
  standIn.reset();
  run(core->shutdownCompleted());
}

TEST_F(BarRoad, TheMainThreadNeverWaitsForTheBarsHostWhileTheHostWaitsForMain) {
  const auto made = settled();
  ASSERT_TRUE(made);
  const auto& [core, bar, told] = *made;
  // Main is busy in the shell's own work while the bar's host asks for its
  // values, which only main can answer: every call main makes on the bar
  // meanwhile returns.
  const auto revision = main.run([&] {
    // The host may still be in a read of its own from before; either way
    // one read now waits for main.
    bar->send(BarIntent{BarIntent::preferencesChanged{}});
    EXPECT_TRUE(choices->waitForAReadOnMain());
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(bar->state().edge, BarEdge::top);
      bar->send(BarIntent{BarIntent::hover{i % 2 == 0}});
      bar->clipboard(BarClipboardReport{false, false, false, false});
      bar->observe(std::make_shared<RevisionRecorder>());
    }
    choices->setEdge(BarEdge::bottom);
    bar->send(BarIntent{BarIntent::preferencesChanged{}});
    return bar->revision();
  });
  // Once main is free the host's reads are answered and the intents after
  // them handled.
  EXPECT_TRUE(told->waitUntil([&] { return bar->state().edge == BarEdge::bottom; }));
  EXPECT_GT(bar->revision(), revision);
  run(core->shutdownCompleted());
}

// The shell's player lent under an odd handle and called through the
// core's entry, which reaches it through the shell's table: a sound number
// outside the cases fails the call before any play.
TEST_F(BarRoad, ASoundTheShellCannotReadFailsAtTheBoundaryAndNeverPlays) {
  const auto log = std::make_shared<CallLog>();
  const std::shared_ptr<BarSoundPlayer> sounds = std::make_shared<RecordingSounds>(log);
  const auto before = held<BarSoundPlayer>();
  struct Case {
    const char* name;
    Bytes sound;
    std::int32_t status;
  };
  const std::vector<Case> cases{
      {"stop", {0, 0, 0, 2}, 0},
      {"no third sound", {0, 0, 0, 3}, 2},
      {"no case 0", {0, 0, 0, 0}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto handle = BoundaryConverter<std::shared_ptr<BarSoundPlayer>>::lower(sounds);
    ASSERT_EQ(handle % 2, 1U);
    CoreCallStatus status{0, {0, 0, nullptr}};
    velunor_ffi_fn_method_barsoundplayer_play(handle, coreBytes(c.sound), &status);
    EXPECT_EQ(status.code, c.status);
    if (status.code == 2) {
      EXPECT_TRUE(liftString(status.error_buf).starts_with("Failed to convert arg 'sound':"));
    }
    // The call took the handle back into the table's release either way.
    EXPECT_EQ(held<BarSoundPlayer>(), before);
  }
  EXPECT_EQ(log->methods(), std::vector<std::string>{"sound 2"}) << "only the sound that read was played";
}

TEST_F(BarRoad, TheBarsBundleLoweredTwiceLendsEachPortTwice) {
  const auto ports = screens.bar();
  const auto lent = [] {
    return std::vector<std::size_t>{held<BarChoices>(), held<BarSoundPlayer>(), held<LevelObserver>(),
                                    held<PlatformSettings>()};
  };
  const auto before = lent();
  std::vector<Bytes> written;
  for (int i = 0; i < 2; ++i) {
    BoundaryWriter out;
    BoundaryConverter<BarScreenPorts>::write(ports, out);
    written.push_back(out.bytes());
  }
  ASSERT_EQ(written[0].size(), 32U) << "four handles";
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(lent()[i], before[i] + 2) << "port " << i;
  // Under different odd handles, each naming the same object; reading the
  // bundles back takes every one of them out again.
  EXPECT_NE(written[0], written[1]);
  for (const auto& bytes : written) {
    BoundaryReader in(bytes);
    EXPECT_EQ(BoundaryConverter<std::shared_ptr<BarChoices>>::read(in), ports.choices);
    EXPECT_EQ(BoundaryConverter<std::shared_ptr<BarSoundPlayer>>::read(in), ports.sounds);
    EXPECT_EQ(BoundaryConverter<std::shared_ptr<LevelObserver>>::read(in), ports.level);
    EXPECT_EQ(BoundaryConverter<std::shared_ptr<PlatformSettings>>::read(in), ports.platformSettings);
  }
  EXPECT_EQ(lent(), before);
}

}  // namespace
}  // namespace VelunorCore::testing::screens::bar_road
