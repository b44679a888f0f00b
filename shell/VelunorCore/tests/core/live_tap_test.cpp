// The live tap and its probes through the shell binding, against the testing
// core library: the audio probe over the shell's microphone of the test
// tree, the PCM probe, and a test core that reports its session's uplink and
// takes its timings from the tap.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorCore/generated/core_events_converters.hpp"
#include "VelunorCore/generated/dictation_handle_objects.hpp"
#include "core/core_fixture.hpp"
#include "core/wait_until.hpp"
#include "policy/clock_hooks.h"
#include "policy/open_policy.h"
#include "policy/tap_hooks.h"
#include "ports/session_ports.hpp"
#include "run_awaitable.hpp"

namespace VelunorCore::testing::live_tap {
namespace {

using Bytes = std::vector<std::uint8_t>;

const AudioCaptureFailure kMissing{
    AudioCaptureFailure::input{MicrophoneInputFailure{MicrophoneInputFailure::chosenInputMissing{}}}};

struct Probe : ::testing::Test {
  std::shared_ptr<CoreAudioProbe> made(std::optional<std::uint32_t> dictationMs = std::nullopt) {
    auto probe = tap->audioProbe(microphone, clock, permission, dictationMs);
    if (!probe) {
      ADD_FAILURE() << "no probe";
      return nullptr;
    }
    // The probe's threads are waited for at the test's end.
    const auto handle = (*probe)->boundaryCloneHandle();
    velunor_test_watch_audio_probe(handle);
    CoreCallStatus freed{};
    velunor_ffi_fn_free_coreaudioprobe(handle, &freed);
    return *probe;
  }
  void TearDown() override { velunor_test_join_cores(); }

  std::shared_ptr<LiveTap> tap = LiveTap::new_(false);
  std::shared_ptr<PcmMicrophone> microphone = std::make_shared<PcmMicrophone>(5);
  std::shared_ptr<SteadyCaptureClock> clock = std::make_shared<SteadyCaptureClock>();
  std::shared_ptr<GrantedPermission> permission = std::make_shared<GrantedPermission>();
};

TEST_F(Probe, ACaptureReleasedNormallySendsWholeChunksAndEndsTheAudio) {
  const auto probe = made();
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->sent(), (ProbeSent{0, 0, 0, true, 0, 0, true, false}));
  EXPECT_EQ(tap->uplinkEnd(), std::nullopt);
  EXPECT_EQ(tap->queueState(), std::optional<std::string>("open")) << "the tap reports the probe's uplink";

  EXPECT_EQ(run(probe->prepare("built-in")), std::nullopt);
  EXPECT_EQ(run(probe->start("built-in")), std::nullopt);
  // Before the uplink is bound, the audio waits in its queue.
  waitUntil([&] { return tap->highWaterBytes() >= 5 * 3200; });
  EXPECT_EQ(probe->sent().chunks, 0u);
  probe->open();
  waitUntil([&] { return probe->sent().chunks == 5; });
  run(probe->finish());
  waitUntil([&] { return tap->uplinkEnd().has_value() && probe->sent().endedAudio == 1; });
  EXPECT_EQ(tap->uplinkEnd(), std::optional<std::string>("finished.release"));
  const auto sent = probe->sent();
  EXPECT_EQ(sent.bytes, 5u * 3200u);
  EXPECT_TRUE(sent.normalExact);
  EXPECT_TRUE(sent.admitted);
  EXPECT_TRUE(sent.nonSilent);
  EXPECT_EQ(tap->unsentBytes(), 0);
  EXPECT_FALSE(tap->inFlight());
  EXPECT_TRUE(probe->started());
  waitUntil([&] { return probe->summary().has_value(); });
  EXPECT_EQ(probe->summary()->chunks, sent.chunks);
  EXPECT_EQ(microphone->opens(), 1);
}

TEST_F(Probe, AShortDictationLimitEndsTheCaptureAtOneSecond) {
  microphone = std::make_shared<PcmMicrophone>(15);
  const auto probe = made(1000);
  ASSERT_TRUE(probe);
  probe->open();
  EXPECT_EQ(run(probe->start("built-in")), std::nullopt);
  waitUntil([&] { return tap->uplinkEnd().has_value() && probe->sent().endedAudio == 1; });
  EXPECT_EQ(tap->uplinkEnd(), std::optional<std::string>("finished.durationLimit"));
  EXPECT_EQ(probe->sent().bytes, 32000u) << "one second of 16 kHz 16-bit audio";
}

TEST_F(Probe, ACancelEndsTheUplinkAsTheUsersAndABadInputTouchesNoMicrophone) {
  const auto probe = made();
  ASSERT_TRUE(probe);
  for (const std::string& input : {std::string(), std::string("usb\tmic")}) {
    EXPECT_EQ(run(probe->start(input)), std::optional<AudioCaptureFailure>(kMissing));
  }
  EXPECT_EQ(microphone->opens(), 0);
  EXPECT_EQ(run(probe->start("built-in")), std::nullopt);
  run(probe->cancel());
  waitUntil([&] { return tap->uplinkEnd().has_value(); });
  EXPECT_EQ(tap->uplinkEnd(), std::optional<std::string>("cancelled.user"));
  EXPECT_EQ(probe->sent().endedAudio, 0u);
}

TEST_F(Probe, ALaterProbeReplacesTheUplinkTheTapReports) {
  const auto first = made();
  ASSERT_TRUE(first);
  EXPECT_EQ(run(first->start("built-in")), std::nullopt);
  run(first->cancel());
  waitUntil([&] { return tap->uplinkEnd().has_value(); });
  const auto second = made();
  ASSERT_TRUE(second);
  EXPECT_EQ(tap->uplinkEnd(), std::nullopt);
  EXPECT_EQ(tap->queueState(), std::optional<std::string>("open"));
}

TEST(PcmProbeBinding, ChunksComeOutAsPcmBytesAndRefusalsAsNone) {
  const auto probe = LiveTap::new_(false)->pcmProbe();
  EXPECT_EQ(probe->consume(Bytes(7, 0), 1, 16000, 1, false), std::nullopt);
  EXPECT_EQ(probe->consume(Bytes(4 * 9, 0), 1, 16000, 9, false), std::nullopt);
  EXPECT_EQ(probe->consume(Bytes(4, 0), 1, 44100.5, 1, false), std::nullopt);
  EXPECT_EQ(probe->consume(Bytes(8, 0), 1, 16000, 1, false), std::nullopt) << "two samples for one frame";
  // 1.5 chunks of 16 kHz audio: one chunk now, the rest at the finish.
  std::vector<float> samples(2400, 0.25f);
  Bytes bytes(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  const auto consumed = probe->consume(bytes, 2400, 16000, 1, false);
  ASSERT_TRUE(consumed);
  EXPECT_EQ(consumed->size(), 3200u);
  EXPECT_EQ(probe->finish().size(), 1600u);
}

// ---- A test core with a tap ----

// Moves the clock by `byMs` and waits until what it woke has run; how many
// sleepers it woke.
std::uint32_t advancedAndSettled(const TestClock& clock, std::uint64_t byMs) {
  const auto handle = clock.boundaryCloneHandle();
  const auto woken = velunor_test_clock_advance_and_settle(handle, byMs);
  CoreCallStatus freed{};
  velunor_ffi_fn_free_testclock(handle, &freed);
  return woken;
}

// Whether the session's uplink behind the tap has taken its capture's start.
bool uplinkStarted(const LiveTap& tap) {
  const auto handle = tap.boundaryCloneHandle();
  const bool started = velunor_test_tap_uplink_started(handle);
  CoreCallStatus freed{};
  velunor_ffi_fn_free_livetap(handle, &freed);
  return started;
}

struct TappedCore : CoreFixture {
  static constexpr std::int64_t kNowMs = 1'700'000'000'000;

  std::shared_ptr<Core> made(const std::shared_ptr<LiveTap>& tap) const {
    auto configuration =
        config(std::nullopt, CoreTesting{9, TestClockMode{TestClockMode::manual{clock}}, kNowMs, {}, {}, {}, server});
    configuration.liveTap = tap;
    auto core =
        Core::new_(configuration, PlatformPorts{signer, store, identity, exclusion, shell.ports(), std::nullopt});
    if (!core) {
      ADD_FAILURE() << "the core was refused";
      return nullptr;
    }
    return kept(std::move(*core));
  }

  std::shared_ptr<TriggerListener> armed(const std::shared_ptr<Core>& core) {
    identity->answerInline(VelunorShellSupport::IdentityState::signedOut);
    const auto handle = core->boundaryCloneHandle();
    velunor_test_open_application_policy(handle, kNowMs);
    CoreCallStatus freed{};
    velunor_ffi_fn_free_core(handle, &freed);
    core->start();
    auto listener = shell.trigger->listener();
    if (!listener) return nullptr;
    listener->registrationChanged(TriggerStatus::registered);
    (void)shell.observer->waitFor([](const CoreEvent& event) {
      return event == CoreEvent{CoreEvent::phase{DictationPhase{DictationPhase::idle{true}}}};
    });
    return listener;
  }

  // The phase that ended the opening: failed or cancelled.
  std::optional<CoreEvent> openingEnd() const {
    const auto found = shell.observer->waitFor([](const CoreEvent& event) {
      const auto* told = std::get_if<CoreEvent::phase>(&event.value);
      return told != nullptr && (std::holds_alternative<DictationPhase::failed>(told->value.value) ||
                                 std::holds_alternative<DictationPhase::cancelled>(told->value.value));
    });
    if (!found) return std::nullopt;
    return shell.observer->events()[*found];
  }

  std::shared_ptr<TestClock> clock = TestClock::new_();
  std::shared_ptr<TestDictationServer> server = TestDictationServer::new_();
  SessionShell shell;
};

TEST_F(TappedCore, AReplayedTapSeesNoTrafficOfTheScriptedServerButReportsTheUplinkAndLengthensTheWaits) {
  server->setImmediate(false);
  const auto tap = LiveTap::new_(true);
  const auto core = made(tap);
  ASSERT_TRUE(core);
  const auto listener = armed(core);
  ASSERT_TRUE(listener);
  listener->holdBegan(HoldIntent::dictate, 1);
  waitUntil([&] { return tap->queueState().has_value(); });
  EXPECT_EQ(tap->opened(), 0u) << "the scripted server opens no channel";
  EXPECT_EQ(tap->server(), "none");

  // The opening's ten seconds would end its wait; the replayed timings give
  // it a minute, so no wait ends at ten seconds. The opening arms two timers,
  // its own and the audio start's, each registering when its task first
  // runs; the clock moves only once both are there, and once the uplink has
  // taken the capture's start, which the audio start's check reads: taken
  // later, the check would find no audio and end the dictation as stalled.
  // The audio start's end arms the audio flow's timer at some later moment,
  // so what is counted is the sleepers the advance to ten seconds wakes, not
  // those left waiting.
  waitUntil([&] { return clock->pendingSleepers() >= 2 && uplinkStarted(*tap); });
  clock->advance(9.0);
  EXPECT_EQ(advancedAndSettled(*clock, 1'000), 0u) << "a wait ended at ten seconds";
  listener->holdCancelled();
  const auto end = openingEnd();
  ASSERT_TRUE(end);
  EXPECT_TRUE(std::holds_alternative<DictationPhase::cancelled>(std::get<CoreEvent::phase>(end->value).value.value));
  waitUntil([&] { return tap->uplinkEnd().has_value(); });
  EXPECT_EQ(tap->uplinkEnd(), std::optional<std::string>("cancelled.holdCancelled"));
  server->admit();
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::live_tap
