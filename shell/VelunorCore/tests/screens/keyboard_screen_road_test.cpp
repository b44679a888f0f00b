// The phone keyboard's screen as a keyboard extension drives it, through the
// stand-in's ports: the frames pulled after each notification, the facts,
// the home surface's presses through whole dictations, the finish time the
// core holds and releases or that runs out, and the ports and tables let go
// once the screen and the core are gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/keyboard_screen_converters.hpp"
#include "core/wait_until.hpp"
#include "held_ports.hpp"
#include "run_awaitable.hpp"
#include "ports/keyboard_stand_in.hpp"
#include "screen_ports/keyboard_screen_stand_in.hpp"
#include "screens/screen_fixture.hpp"

namespace VelunorCore::testing::screens::keyboard_road {
namespace {

using session::armed;
using session::is;
using session::json;
using session::kCompleted;
using session::kPlan;
using session::phaseIs;

// The sizes of the seven keyboard tables.
std::vector<std::size_t> keyboardTables() {
  return {held<KeyboardKeySigner>(),         held<KeyboardDictationObserver>(), held<KeyboardFootprintSource>(),
          held<KeyboardDiagnosticsSource>(), held<KeyboardChoices>(),           held<KeyboardPresses>(),
          held<KeyboardFinishTime>()};
}

struct KeyboardRoad : ScreenCore {
  // The test core of a phone, with its session and screens.
  std::shared_ptr<Core> phone() { return full(CopyPlatform::ios); }

  KeyboardScreenPorts ports() const {
    return KeyboardScreenPorts{choices, screens.lent<RecordingSounds>(screens.log), presses};
  }

  static bool shows(const KeyboardScreen& screen, KeyboardFrameName name) { return screen.state().frame.name == name; }

  // A dictation held on the home surface, from the press until the server
  // has the audio's end; `release` lets the key go.
  void holdAndRelease(const KeyboardScreen& screen, const RevisionRecorder& told,
                      const std::function<void()>& release) {
    const auto frames = server->audioFrames();
    const auto ended = server->audioEnded();
    screen.homeDown();
    (void)await(is<CoreEvent::sessionStarted>());
    ASSERT_TRUE(server->emit(json(R"({"type":"sessionAccepted"})")));
    waitUntil([&] { return server->audioFrames() > frames; });
    EXPECT_TRUE(told.waitUntil([&] { return shows(screen, KeyboardFrameName::listening); }));
    // Past the tap window: this hold is a dictation.
    clock->advance(0.5);
    release();
    waitUntil([&] { return server->audioEnded() == ended + 1; });
  }

  // From the audio's end to the session's end of a written "hello world".
  void written(const KeyboardScreen& screen, const RevisionRecorder& told) {
    ASSERT_TRUE(server->emit(json(R"({"type":"transcriptFinal","text":"hello world"})")));
    (void)await(phaseIs<DictationPhase::writing>());
    EXPECT_TRUE(told.waitUntil([&] { return shows(screen, KeyboardFrameName::writing); }));
    const auto results = server->actionResults().size();
    ASSERT_TRUE(server->emit(json(kPlan)));
    waitUntil([&] { return server->actionResults().size() > results; });
    ASSERT_TRUE(server->emit(json(kCompleted)));
    (void)await(is<CoreEvent::attemptEnded>());
    (void)await(armed());
  }

  // A phone's core armed for dictation, with its keyboard screen set up and
  // observed.
  struct Armed {
    std::shared_ptr<Core> core;
    std::shared_ptr<KeyboardScreen> screen;
    std::shared_ptr<RevisionRecorder> told;
    std::shared_ptr<TriggerListener> listener;
  };
  std::optional<Armed> armedKeyboard() {
    auto core = phone();
    if (!core) return std::nullopt;
    auto screen = core->keyboardScreen(ports(), KeyboardFacts{true});
    if (!screen) {
      ADD_FAILURE() << "no keyboard screen";
      return std::nullopt;
    }
    auto told = observed(*screen);
    auto listener = armedSession(core);
    if (!listener) return std::nullopt;
    return Armed{std::move(core), std::move(*screen), std::move(told), std::move(listener)};
  }

  std::shared_ptr<MemoryKeyboardChoices> choices =
      screens.lent<MemoryKeyboardChoices>(KeyboardLocalValues{true, 0, false});
  std::shared_ptr<PressRecorder> presses = screens.lent<PressRecorder>();
};

TEST_F(KeyboardRoad, TheFirstFactsThenEachNotificationPulled) {
  const auto core = phone();
  ASSERT_TRUE(core);
  const auto screen = core->keyboardScreen(ports(), KeyboardFacts{false});
  ASSERT_TRUE(screen);
  const auto told = observed(*screen);
  // Not set up: the key is off and opens the setup.
  ASSERT_TRUE(told->waitUntil([&] { return shows(**screen, KeyboardFrameName::notSetUp); }));
  const auto off = (*screen)->state();
  EXPECT_EQ(off.frame.key.look, KeyboardKeyLook::off);
  EXPECT_EQ(off.frame.key.tap, (KeyboardTap{KeyboardTap::open{KeyboardOpen::setup}}));
  const auto revision = (*screen)->revision();

  (*screen)->facts(KeyboardFacts{true});
  ASSERT_TRUE(told->waitUntil([&] { return shows(**screen, KeyboardFrameName::ready); }));
  const auto ready = (*screen)->state();
  EXPECT_EQ(ready.frame.key.tap, (KeyboardTap{KeyboardTap::talk{}}));
  // The choices hold no dictation yet: the ready key still hints how it works.
  EXPECT_TRUE(ready.frame.hint.has_value());
  EXPECT_GT((*screen)->revision(), revision);
  // Each revision told was one more than the one before it, the last one the
  // screen's own.
  const auto revisions = told->revisions();
  for (std::size_t i = 1; i < revisions.size(); ++i) EXPECT_EQ(revisions[i], revisions[i - 1] + 1);
  EXPECT_EQ(revisions.back(), (*screen)->revision());
  run(core->shutdownCompleted());
}

// Held and let go, cancelled, and tapped to finish as the extension goes:
// each press from home counts a dictation and reaches the shell's presses.
TEST_F(KeyboardRoad, PressesOnTheHomeSurface) {
  const auto made = armedKeyboard();
  ASSERT_TRUE(made);
  const auto& [core, screen, told, listener] = *made;

  // Held, then let go while held.
  holdAndRelease(*screen, *told, [&] { screen->homeUp(true); });
  written(*screen, *told);
  EXPECT_TRUE(told->waitUntil([&] { return shows(*screen, KeyboardFrameName::inserted); }));
  ASSERT_EQ(presses->presses().size(), 1u);
  EXPECT_EQ(presses->presses()[0].press, (KeyboardPress{KeyboardPressSource::home, std::nullopt}));
  EXPECT_NE(presses->presses()[0].thread, std::this_thread::get_id());
  EXPECT_EQ(choices->values().dictations, 1u);

  // Cancelled while held: nothing is written.
  const auto writes = shell.inserter->written().size();
  screen->homeDown();
  (void)await(is<CoreEvent::sessionStarted>());
  screen->homeCancel();
  (void)await(is<CoreEvent::attemptEnded>());
  (void)await(armed());
  EXPECT_EQ(shell.inserter->written().size(), writes);
  EXPECT_EQ(choices->values().dictations, 2u);

  // Let go as a tap: the dictation runs on until the extension is left,
  // which ends it and asks for time to finish; its end releases that time.
  const auto time = std::make_shared<StandInFinishTime>();
  holdAndRelease(*screen, *told, [&] {
    screen->homeUp(false);
    EXPECT_TRUE(time->calls().empty());
    screen->homeLeft(time);
  });
  waitUntil([&] { return time->calls() == std::vector<std::string>{"hold"}; });
  written(*screen, *told);
  waitUntil([&] { return time->calls() == std::vector<std::string>{"hold", "release"}; });
  EXPECT_EQ(presses->presses().size(), 3u);
  EXPECT_EQ(choices->values().dictations, 3u);
  run(core->shutdownCompleted());
}

// The extension's time runs out before the dictation ends: the session winds
// it up before `expired` returns, and the time is not released.
TEST_F(KeyboardRoad, AFinishTimeThatRunsOut) {
  const auto made = armedKeyboard();
  ASSERT_TRUE(made);
  const auto& [core, screen, told, listener] = *made;

  const auto time = std::make_shared<StandInFinishTime>();
  holdAndRelease(*screen, *told, [&] {
    screen->homeUp(false);
    screen->homeLeft(time);
  });
  waitUntil([&] { return time->calls() == std::vector<std::string>{"hold"}; });
  const auto writes = shell.inserter->written().size();
  ASSERT_TRUE(time->runOut());
  (void)await(is<CoreEvent::attemptEnded>());
  EXPECT_TRUE(told->waitUntil([&] { return shows(*screen, KeyboardFrameName::notice); }));
  EXPECT_EQ(shell.inserter->written().size(), writes);
  EXPECT_EQ(time->calls(), std::vector<std::string>{"hold"});
  run(core->shutdownCompleted());
}

// Once the screen, the client and the core are gone, every keyboard table is
// back to its size before them, and the ports went through slot 0.
TEST_F(KeyboardRoad, EveryKeyboardTableEmptiesOnceTheClientAndTheScreenAreGone) {
  const auto tables = keyboardTables();
  {
    // The client's four, counted as they go too.
    KeyboardStandIn phoneShell{.observer = screens.lent<RecordingKeyboardObserver>(),
                               .key = screens.lent<StandInKeyboardKey>(),
                               .footprint = screens.lent<SwitchableFootprint>(),
                               .diagnostics = screens.lent<SwitchableDiagnostics>(),
                               .lent = {}};
    auto client = phoneShell.client("https://api.velunor.test", BuildFacts{"1.2.3", "42", "17.4.1"});
    ASSERT_TRUE(client);
    auto core = phone();
    ASSERT_TRUE(core);
    auto screen = core->keyboardScreen(ports(), KeyboardFacts{true});
    ASSERT_TRUE(screen);
    const auto grown = keyboardTables();
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(grown[i], tables[i] + 1) << "table " << i;
    (*client)->close();
    client->reset();
    screen->reset();
    run(core->shutdownCompleted());
    core.reset();
  }
  choices.reset();
  presses.reset();
  // The client's runtime lets go of its four in the background.
  EXPECT_TRUE(screens.releases->waitUntil([&] { return keyboardTables() == tables; }));
}

}  // namespace
}  // namespace VelunorCore::testing::screens::keyboard_road
