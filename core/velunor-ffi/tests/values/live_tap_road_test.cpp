// Whole dictations whose real live client connects through the tap to the
// scripted dictation peer on loopback: the tap passes every message both
// ways, records the verdict of each connection and reports the uplink.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velunor/async/test_clock.hpp"
#include "velunor/client/testing/dictation_peer.hpp"
#include "velunor/ffi/testing/live_tap.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/session/testing/live_dictation_rig.hpp"

namespace velunor::ffi::testing::live_tap_road_test {

using client::testing::DictationScript;
using client::testing::WebSocketStep;
using session::DictationPhase;
using session::ports::SessionEvent;

class Events final : public session::ports::SessionObserver {
 public:
  std::string debug() const override { return "Events"; }
  void notify(SessionEvent event) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }
  // Until the session is busy no more with what began before the event at
  // `from`: the last word on being busy since then says idle. The attempt's
  // end comes before its action result is sent, and a hold while that send
  // runs is ignored.
  bool wait_idle(std::size_t from) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (auto at = events_.size(); at > from; --at) {
        if (const auto* busy = std::get_if<SessionEvent::Busy>(&events_[at - 1].value)) return !busy->busy;
      }
      return false;
    });
  }
  // Where the next wait starts looking.
  std::size_t position() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // The next event that matches; false after a limit only a failing test
  // reaches.
  template <class Match>
  bool wait(Match match) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (; seen_ < events_.size(); ++seen_) {
        if (match(events_[seen_])) {
          ++seen_;
          return true;
        }
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SessionEvent> events_;
  std::size_t seen_ = 0;
};

template <class Wanted>
auto phase(Wanted wanted) {
  return [wanted](const SessionEvent& event) {
    const auto* told = std::get_if<SessionEvent::Phase>(&event.value);
    return told != nullptr && wanted(told->phase);
  };
}

const auto kArmed = phase([](const DictationPhase& p) {
  const auto* idle = std::get_if<DictationPhase::Idle>(&p.value);
  return idle != nullptr && idle->armed;
});
const auto kListening =
    phase([](const DictationPhase& p) { return std::holds_alternative<DictationPhase::Listening>(p.value); });

std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>> tone() {
  std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>> buffers;
  const auto format = audio::pcm::PcmFormat::create(1, false, 16000).value();
  for (int b = 0; b < 5; ++b) {
    std::vector<float> samples(1600);
    for (std::size_t s = 0; s < samples.size(); ++s) samples[s] = (s % 16 < 8) ? 0.2F : -0.2F;
    buffers.emplace_back(audio::pcm::PcmBuffer::create(format, 1600, std::move(samples)).value(), std::nullopt);
  }
  return buffers;
}

TEST(TappedLiveRoad, EachConnectionsTrafficAndVerdictPassThroughTheTap) {
  const auto tap = live_tap(false);
  const auto clock = std::make_shared<async::TestClock>();
  const auto events = std::make_shared<Events>();
  session::testing::LiveDictationRig rig(
      false, clock, events,
      [&](auto inner, async::RuntimeHandle runtime) { return tap->connector(std::move(inner), std::move(runtime)); },
      tap->uplink_watch());

  const struct {
    const char* name;
    DictationScript script;
    std::string server;
    bool completes;
  } rows[] = {
      // The peer ends every connection only once the client has ended its
      // audio: a verdict arriving while chunks are still in flight races the
      // client's own close, and the tap would record whichever came first.
      {"a whole dictation", DictationScript::whole("hello", "hello world", "hello world"), "sessionCompleted.applied",
       true},
      {"a completion without an outcome",
       DictationScript().answer_hello().accept_start().await_frame(1).partial("hello").await_end_of_audio().event(
           R"({"type":"sessionCompleted"})"),
       "sessionCompleted.", false},
      {"an error event",
       DictationScript().answer_hello().accept_start().await_frame(1).await_end_of_audio().event(
           R"({"type":"error","error":{"_tag":"RateLimited","retryAfterMs":1000}})"),
       "error.RateLimited", false},
      {"a dropped connection",
       DictationScript().answer_hello().accept_start().await_frame(1).partial("hello").await_end_of_audio().then(
           WebSocketStep::drop()),
       "disconnected", false},
  };
  rig.session->registration_changed(session::TriggerStatus::registered);
  ASSERT_TRUE(events->wait(kArmed));
  std::uint32_t opened = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    rig.peer.push(row.script.script());
    const auto closes = rig.microphone->closes().size();
    rig.session->hold_began(session::HoldIntent::dictate, 1);
    ASSERT_TRUE(events->wait(kListening));
    rig.microphone->push(tone());
    // Past the tap window: a dictation, not a tap.
    clock->advance(async::Duration::from_millis(500));
    rig.session->hold_ended();
    ASSERT_TRUE(rig.microphone->await_closes(closes + 1));
    if (rig.microphone->closes().back().with_drain) rig.microphone->drained();
    ASSERT_TRUE(events->wait(
        [](const SessionEvent& event) { return std::holds_alternative<SessionEvent::AttemptEnd>(event.value); }));
    const auto ended = events->position();
    ASSERT_TRUE(events->wait(kArmed));
    ASSERT_TRUE(events->wait_idle(ended));

    EXPECT_EQ(tap->opened(), ++opened);
    EXPECT_EQ(tap->server(), row.server);
    EXPECT_TRUE(tap->finished());
    EXPECT_TRUE(tap->accepted());
    EXPECT_TRUE(tap->session_id().has_value());
    EXPECT_GE(tap->sent_chunks(), 1u);
    const auto sessions = rig.peer.sessions();
    ASSERT_EQ(sessions.size(), opened);
    if (row.completes) {
      EXPECT_EQ(tap->sent_bytes(), client::testing::audio_of(sessions.back()).size());
      EXPECT_EQ(tap->ended_audio(), 1u);
      // The client closes the channel once the server completes, and a
      // close that meets the result's write ends that send as cancelled
      // even though the peer read the result: the tap counts only sends the
      // channel reports accepted.
      EXPECT_EQ(sessions.back().of_kind(client::testing::ClientMessageKind::ActionResult).size(), 1u);
      EXPECT_LE(tap->results_sent(), 1u);
      EXPECT_EQ(tap->uplink_end(), std::optional<std::string>("finished.release"));
      EXPECT_EQ(rig.field->units(), protocol::text::utf16_from_utf8("Hello hello world"));
    }
  }
}

}  // namespace velunor::ffi::testing::live_tap_road_test
