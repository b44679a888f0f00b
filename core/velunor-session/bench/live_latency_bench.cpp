// What the dictation session adds to the live channel's own round trip, on
// the system clock over loopback ws, with a peer that answers at once:
//  - SessionAddedLatency: from the end of the hold to the verified write the
//    in-memory executor reports;
//  - BareChannelRoundTrip: the same client, peer and audio frames over one
//    open live session, from end_audio to the planned action's arrival.
// Each reports the median and the 99th percentile of its samples.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velunor/client/testing/dictation_peer.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/session/testing/live_dictation_rig.hpp"
#include "velunor/session/testing/recording_observer.hpp"

namespace {

using namespace velunor;
namespace generated = protocol::generated;
using session::DictationPhase;
using session::ports::SessionEvent;
using session::testing::LiveDictationRig;
using session::testing::RecordingObserver;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPartial = "hello";
constexpr std::string_view kFinal = "hello world";
constexpr std::string_view kPlanned = "Hello world.";

std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>> tone() {
  std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>> buffers;
  const auto format = audio::pcm::PcmFormat::create(1, false, 16000).value();
  for (int b = 0; b < 3; ++b) {
    std::vector<float> samples(1600);
    for (std::size_t s = 0; s < samples.size(); ++s) {
      samples[s] = 0.1F * std::sin(static_cast<float>(b * 1600 + static_cast<int>(s)) / 8.0F);
    }
    buffers.emplace_back(audio::pcm::PcmBuffer::create(format, 1600, std::move(samples)).value(), std::nullopt);
  }
  return buffers;
}

void report(benchmark::State& state, std::vector<double> micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(std::ceil(q * micros.size())) - 1)];
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
}

bool phase_is_listening(const SessionEvent& event) {
  const auto* phase = std::get_if<SessionEvent::Phase>(&event.value);
  return phase != nullptr && std::holds_alternative<DictationPhase::Listening>(phase->phase.value);
}

bool idle_armed(const SessionEvent& event) {
  const auto* phase = std::get_if<SessionEvent::Phase>(&event.value);
  const auto* idle = phase ? std::get_if<DictationPhase::Idle>(&phase->phase.value) : nullptr;
  return idle != nullptr && idle->armed;
}

// One whole dictation; the time from the key going up to the verified write.
std::optional<Clock::duration> dictation(LiveDictationRig& rig, RecordingObserver& observer, std::size_t& cursor,
                                         std::size_t number) {
  // Every dictation plans its own action: the client never runs one twice.
  char action_id[40];
  std::snprintf(action_id, sizeof action_id, "22222222-2222-4222-8222-%012zu", number);
  rig.peer.push(client::testing::DictationScript::whole(kPartial, kFinal, kPlanned, action_id).script());
  const auto key_down = Clock::now();
  rig.session->hold_began(session::HoldIntent::dictate, 1);
  const auto listening = observer.wait_for(phase_is_listening, cursor);
  if (!listening) return std::nullopt;
  cursor = *listening + 1;
  rig.microphone->push(tone());
  // Held long enough to count as a hold, not a tap.
  std::this_thread::sleep_until(key_down + std::chrono::milliseconds(350));
  const auto key_up = Clock::now();
  rig.session->hold_ended();
  if (!rig.microphone->await_closes(number + 1)) return std::nullopt;
  if (rig.microphone->closes().back().with_drain) rig.microphone->drained();
  const auto verified = rig.await_execution(number);
  const auto idle = observer.wait_for(idle_armed, cursor);
  if (!verified || !idle) return std::nullopt;
  cursor = *idle + 1;
  // The loop hears of the write's end after it published idle, and takes no
  // hold while it is busy.
  const auto limit = Clock::now() + std::chrono::seconds(10);
  while (rig.session->is_busy()) {
    if (Clock::now() > limit) return std::nullopt;
    std::this_thread::yield();
  }
  return *verified - key_up;
}

struct Rig {
  std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
  LiveDictationRig rig{false, std::make_shared<async::SystemClientClock>(), observer};
  std::size_t cursor = 0;
  std::size_t dictations = 0;

  Rig() {
    rig.session->registration_changed(session::TriggerStatus::registered);
    if (auto idle = observer->wait_for(idle_armed)) cursor = *idle + 1;
  }
  std::optional<Clock::duration> dictate() { return dictation(rig, *observer, cursor, dictations++); }
};

void SessionAddedLatency(benchmark::State& state) {
  Rig rig;
  std::vector<double> micros;
  for (auto _ : state) {
    const auto took = rig.dictate();
    if (!took) {
      state.SkipWithError("the dictation did not complete");
      break;
    }
    const auto seconds = std::chrono::duration<double>(*took).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
  }
  report(state, std::move(micros));
}
BENCHMARK(SessionAddedLatency)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// The same peer script over a session the benchmark drives itself: the
// frames the session sent in a dictation of its own, then end_audio and the
// wait for the plan.
boost::asio::awaitable<std::optional<Clock::duration>> round_trip(client::live::DictationClient client,
                                                                  generated::SessionStarted started,
                                                                  std::vector<std::vector<std::uint8_t>> frames) {
  auto opening = client.open(*generated::AgentCapabilities::make(true, true, true, true, true, false, false));
  auto opened = co_await std::move(opening);
  if (!opened) co_return std::nullopt;
  auto events = opened->take_events();
  auto starting = opened->start(std::move(started));
  if (!(co_await std::move(starting))) co_return std::nullopt;
  for (auto& frame : frames) {
    auto sending = opened->send_audio(std::move(frame));
    if (!(co_await std::move(sending))) co_return std::nullopt;
  }
  const auto start = Clock::now();
  auto ending = opened->end_audio();
  if (!(co_await std::move(ending))) co_return std::nullopt;
  std::optional<Clock::duration> took;
  for (;;) {
    auto next = events->next();
    auto item = co_await std::move(next);
    if (!item || !*item) break;
    if (std::holds_alternative<generated::ActionPlanned>((*item)->payload().value())) {
      took = Clock::now() - start;
      auto result = protocol::runtime::schema::decode_canonical<generated::ActionResult>(
          R"({"status":"applied","actionId":")" + std::string(client::testing::kPlannedAction) + "\"}");
      auto reporting = opened->send_action_result(std::move(*result));
      (void)co_await std::move(reporting);
    }
  }
  co_return took;
}

void BareChannelRoundTrip(benchmark::State& state) {
  Rig rig;
  // One dictation of the session first, for its start and its frames.
  if (!rig.dictate()) {
    state.SkipWithError("the dictation did not complete");
    return;
  }
  const auto record = rig.rig.peer.sessions().front();
  const auto starts = record.of_kind(client::testing::ClientMessageKind::SessionStart);
  auto started = protocol::runtime::schema::decode_canonical<generated::SessionStarted>(
      protocol::json::canonical::serialize(*client::testing::json_of(starts.front()).get("payload")));
  std::vector<std::vector<std::uint8_t>> frames;
  for (const auto& message : record.received) {
    if (auto pcm = client::testing::pcm_of(message)) frames.push_back(std::move(*pcm));
  }
  if (!started) {
    state.SkipWithError("the session's start did not decode");
    return;
  }
  std::vector<double> micros;
  for (auto _ : state) {
    rig.rig.peer.push(client::testing::DictationScript::whole(kPartial, kFinal, kPlanned).script());
    auto took = boost::asio::co_spawn(rig.rig.runtime->handle().executor(),
                                      round_trip(*rig.rig.client, *started, frames), boost::asio::use_future)
                    .get();
    if (!took) {
      state.SkipWithError("the round trip did not complete");
      break;
    }
    const auto seconds = std::chrono::duration<double>(*took).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
  }
  report(state, std::move(micros));
}
BENCHMARK(BareChannelRoundTrip)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
