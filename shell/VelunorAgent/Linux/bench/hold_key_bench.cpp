// The hold key: from a press of right Alt to the hold-to-talk matcher's
// decision that the hold began. On the X server, the press is an XTest
// event from another client and reaches the matcher through the XInput 2
// key source on the GLib main loop; beside it, the same matcher behind the
// simulated desktop's key tap fed by its keyboard.
//
// Xlib's macros (None, Bool) stay in this file's own unit.
#include <benchmark/benchmark.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <chrono>
#include <functional>
#include <optional>

#include "VelunorAgent/Keys/virtual_key.hpp"
#include "VelunorAgent/Linux/x11/Tap/xinput_key_source.hpp"
#include "VelunorAgent/Matching/hold_to_talk_matcher.hpp"
#include "VelunorAgent/Simulated/Tap/session_key_tap.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"
#include "bench_desktop.hpp"

namespace VelunorAgent::Linux::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Transition = HoldToTalkMatcher::Transition;

// The matcher of right Alt behind a tap, and the last decision it made.
struct Decisions {
  HoldToTalkMatcher matcher{HoldToTalkKey::rightOption, KeyModifiers{}};
  std::optional<Transition> last;

  KeySnapshotHandler handler() {
    return [this](const KeyEventSnapshot& event) {
      const auto outcome = matcher.handle(event);
      if (outcome.transition) last = outcome.transition;
      return outcome.swallow;
    };
  }
  // Whether the last decision is the one a key down (or up) asks for.
  bool decided(bool down) const { return last == (down ? Transition::pressed : Transition::released); }
};

// Each iteration: right Alt down, timed until the matcher decided the hold
// began, then up again until it decided the hold ended. `press` sends the
// key down or up and answers whether the decision came.
void pressAndRelease(benchmark::State& state, Decisions& decisions, const std::function<bool(bool down)>& press) {
  for (auto _ : state) {
    decisions.last.reset();
    const auto start = Clock::now();
    if (!press(true)) {
      state.SkipWithError("the press was not decided");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!press(false)) {
      state.SkipWithError("the release was not decided");
      return;
    }
  }
}

void XServerPressToDecision(benchmark::State& state) {
  Display* user = XOpenDisplay(desktop().display().c_str());
  if (user == nullptr) {
    state.SkipWithError("the X server does not answer");
    return;
  }
  const KeyCode rightAlt = XKeysymToKeycode(user, XK_Alt_R);
  XInputKeySource source(desktop().display());
  Decisions decisions;
  if (rightAlt == 0 || !source.install(decisions.handler(), {})) {
    XCloseDisplay(user);
    state.SkipWithError("no XInput 2 key source, or no right Alt");
    return;
  }
  const auto press = [&](bool down) {
    XTestFakeKeyEvent(user, rightAlt, down ? True : False, 0);
    XFlush(user);
    return VelunorPlatform::Linux::testing::runMainContextUntil([&] { return decisions.decided(down); });
  };
  pressAndRelease(state, decisions, press);
  source.uninstall();
  XCloseDisplay(user);
}
BENCHMARK(XServerPressToDecision)->UseManualTime()->Unit(benchmark::kMicrosecond);

void SimulatedPressToDecision(benchmark::State& state) {
  namespace Flag = VelunorPlatform::ModifierFlag;
  VelunorPlatform::MainQueue queue;
  VelunorPlatform::Simulated::World world(queue);
  // This thread is the queue's main thread from here on.
  queue.poll();
  VelunorAgent::Simulated::SessionKeyTap source(world);
  Decisions decisions;
  if (!source.install(decisions.handler(), {})) {
    state.SkipWithError("the simulated tap did not install");
    return;
  }
  const auto press = [&](bool down) {
    world.user().modifierChanged(VirtualKey::rightOption, down ? Flag::option | Flag::rightOption : 0);
    while (!decisions.decided(down) && queue.poll() > 0) {
    }
    return decisions.decided(down);
  };
  pressAndRelease(state, decisions, press);
  source.uninstall();
}
BENCHMARK(SimulatedPressToDecision)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace VelunorAgent::Linux::bench
