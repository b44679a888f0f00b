#pragma once

// A core with a dictation session through the shell binding, against the
// testing core library: the scripted dictation server and the manual test
// clock in its test block, the shell's session ports of the test tree, and
// the waits for the events the shell's observer records.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorCore/generated/core_events_converters.hpp"
#include "VelunorCore/generated/dictation_handle_objects.hpp"
#include "VelunorCore/generated/test_dictation_converters.hpp"
#include "core/core_fixture.hpp"
#include "core/wait_until.hpp"
#include "policy/open_policy.h"
#include "ports/session_ports.hpp"

namespace VelunorCore::testing::session {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kServerSession = "0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01";
inline constexpr const char* kPlan =
    R"({"type":"actionPlanned","action":{"type":"insertText","sessionId":"0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01",)"
    R"("actionId":"22222222-2222-4222-8222-222222222222","targetId":"00000000-0000-4000-8000-000000000001",)"
    R"("precondition":{"selectionRange":{"start":6,"end":6}},"text":"hello world"}})";
inline constexpr const char* kCompleted =
    R"({"type":"sessionCompleted","outcome":"applied","actionId":"22222222-2222-4222-8222-222222222222"})";

inline Bytes json(std::string_view text) { return Bytes(text.begin(), text.end()); }

template <typename Case>
std::function<bool(const CoreEvent&)> is() {
  return [](const CoreEvent& event) { return std::holds_alternative<Case>(event.value); };
}
template <typename Phase>
std::function<bool(const CoreEvent&)> phaseIs() {
  return [](const CoreEvent& event) {
    const auto* phase = std::get_if<CoreEvent::phase>(&event.value);
    return phase != nullptr && std::holds_alternative<Phase>(phase->value.value);
  };
}
inline std::function<bool(const CoreEvent&)> armed() {
  return [](const CoreEvent& event) {
    return event == CoreEvent{CoreEvent::phase{DictationPhase{DictationPhase::idle{true}}}};
  };
}

struct SessionCore : CoreFixture {
  static constexpr std::int64_t kNowMs = 1'700'000'000'000;

  CoreTesting testing() const {
    return CoreTesting{9, TestClockMode{TestClockMode::manual{clock}}, kNowMs, {}, {}, {}, server};
  }
  PlatformPorts sessionPorts() const {
    return PlatformPorts{signer, store, identity, exclusion, shell.ports(), std::nullopt};
  }
  std::shared_ptr<Core> made(std::optional<CoreTesting> block) const {
    auto core = Core::new_(config(std::nullopt, std::move(block)), sessionPorts());
    if (!core) {
      ADD_FAILURE() << "the core was refused";
      return nullptr;
    }
    return kept(std::move(*core));
  }

  // The next event from the cursor on that matches; the cursor moves past it.
  // An event that never comes ends the test.
  CoreEvent await(const std::function<bool(const CoreEvent&)>& matches) {
    const auto found = shell.observer->waitFor(matches, cursor);
    if (!found) {
      // The cases told, as case numbers (with the phase's case), for the
      // failure's message.
      std::string told;
      for (const auto& event : shell.observer->events()) {
        told += " " + std::to_string(event.value.index() + 1);
        if (const auto* phase = std::get_if<CoreEvent::phase>(&event.value)) {
          told += "/" + std::to_string(phase->value.value.index());
        }
      }
      throw std::runtime_error("no such event after " + std::to_string(cursor) + "; told:" + told);
    }
    cursor = *found + 1;
    return shell.observer->events()[*found];
  }

  // Started with the hold key registered and an application policy that
  // denies nothing: the session is armed and may write. Nobody is signed in,
  // so the start restores no stored policy over the published one.
  // `onMain` runs the shell's calls (the start, the registration) on the
  // shell's main thread; without it they run on the test's.
  using MainRunner = std::function<void(const std::function<void()>&)>;
  std::shared_ptr<TriggerListener> armedSession(const std::shared_ptr<Core>& core, const MainRunner& onMain = {}) {
    const auto onShellMain = [&](const std::function<void()>& work) {
      if (onMain) {
        onMain(work);
      } else {
        work();
      }
    };
    identity->answerInline(VelunorShellSupport::IdentityState::signedOut);
    const auto handle = core->boundaryCloneHandle();
    velunor_test_open_application_policy(handle, kNowMs);
    CoreCallStatus freed{};
    velunor_ffi_fn_free_core(handle, &freed);
    const auto policy = core->applicationPolicy();
    if (!policy || !(*policy)->allows("com.example.notes", {ApplicationPolicyOperation::directInsert})) {
      ADD_FAILURE() << "the policy does not let the session write";
      return nullptr;
    }
    onShellMain([&] { core->start(); });
    auto listener = shell.trigger->listener();
    if (!listener) {
      ADD_FAILURE() << "the hold key was not started";
      return nullptr;
    }
    onShellMain([&] { listener->registrationChanged(TriggerStatus::registered); });
    (void)await(armed());
    return listener;
  }

  // Holds the session's loop inside the shell's capture of the field, at the
  // next hold, until `released` counts down. Shared with the session's
  // thread, which may still be leaving the wait when the test ends.
  struct HeldCapture {
    std::shared_ptr<std::latch> entered = std::make_shared<std::latch>(1);
    std::shared_ptr<std::latch> released = std::make_shared<std::latch>(1);
  };
  HeldCapture holdInCapture() {
    HeldCapture held;
    shell.field->on_begin = [entered = held.entered, released = held.released] {
      entered->count_down();
      released->wait();
    };
    return held;
  }

  // From the hold to the server's plan for "hello world", which the session
  // hands to the shell's inserter.
  void dictateUntilPlanned(TriggerListener& listener, std::uint32_t keyPresses = 1) {
    const auto frames = server->audioFrames();
    const auto ended = server->audioEnded();
    listener.holdBegan(HoldIntent::dictate, keyPresses);
    (void)await(is<CoreEvent::sessionStarted>());
    ASSERT_TRUE(server->emit(json(R"({"type":"sessionAccepted"})")));
    waitUntil([&] { return server->audioFrames() > frames; });
    // Past the tap window: this hold is a dictation.
    clock->advance(0.5);
    listener.holdEnded();
    waitUntil([&] { return server->audioEnded() == ended + 1; });
    ASSERT_TRUE(server->emit(json(R"({"type":"transcriptFinal","text":"hello world"})")));
    (void)await(phaseIs<DictationPhase::writing>());
    ASSERT_TRUE(server->emit(json(kPlan)));
  }

  std::shared_ptr<TestClock> clock = TestClock::new_();
  std::shared_ptr<TestDictationServer> server = TestDictationServer::new_();
  SessionShell shell;
  std::size_t cursor = 0;
};

}  // namespace VelunorCore::testing::session
