#include <gtest/gtest.h>

#include <velunor/async/notify.hpp>

#include "capture_fixture.hpp"
#include "expect_broken.hpp"
#include "velunor/async/safety_limit.hpp"
#include "velunor/audio/uplink/uplink.hpp"

namespace velunor::audio::testing {
namespace {

using capture::CaptureEndedBy;
using capture::UnsentAudioQueue;
using uplink::AudioUplink;
using uplink::AudioUplinkEnd;
using uplink::AudioUplinkObserver;
using uplink::UplinkCancel;
using uplink::UplinkFailure;
using uplink::UplinkTransport;
using uplink::UplinkTransportFailure;
using End = AudioUplinkEnd;

class FakeTransport final : public UplinkTransport {
 public:
  std::string debug_form() const override { return "FakeTransport"; }
  boost::asio::awaitable<std::expected<void, UplinkTransportFailure>> send(framing::AudioChunk chunk) override {
    {
      const std::lock_guard lock(mutex_);
      sent_.push_back(chunk.sequence);
      changed_.notify_all();
    }
    if (gated_) co_await gate_.notified();
    if (fail_at_ == chunk.sequence) co_return std::unexpected(UplinkTransportFailure{});
    co_return std::expected<void, UplinkTransportFailure>();
  }
  boost::asio::awaitable<std::expected<void, UplinkTransportFailure>> end_audio() override {
    {
      const std::lock_guard lock(mutex_);
      ++end_audios_;
    }
    if (fail_end_) co_return std::unexpected(UplinkTransportFailure{});
    co_return std::expected<void, UplinkTransportFailure>();
  }
  void abort() override {
    const std::lock_guard lock(mutex_);
    ++aborts_;
  }

  std::vector<std::uint64_t> sent() {
    const std::lock_guard lock(mutex_);
    return sent_;
  }
  int end_audios() {
    const std::lock_guard lock(mutex_);
    return end_audios_;
  }
  int aborts() {
    const std::lock_guard lock(mutex_);
    return aborts_;
  }
  bool await_sends(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, ::velunor::async::test_safety_limit, [&] { return sent_.size() >= count; });
  }

  // Set before the transport is bound.
  std::optional<std::uint64_t> fail_at_;
  bool fail_end_ = false;
  bool gated_ = false;  // every send waits for the gate
  async::Notify gate_;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint64_t> sent_;
  int end_audios_ = 0;
  int aborts_ = 0;
};

class RecordingObserver final : public AudioUplinkObserver {
 public:
  std::string debug_form() const override { return "RecordingObserver"; }
  void started(const capture::CaptureStartReport&) override { record("started"); }
  void capture_finished(const capture::CaptureSummary& summary) override {
    record(summary.ended_by == CaptureEndedBy::Release ? "capture_finished(Release)" : "capture_finished(Limit)");
  }
  void audio_ended() override { record("audio_ended"); }
  std::vector<std::string> calls() {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  // The event watcher runs apart from the pump: wait until it has told all.
  bool await_calls(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, ::velunor::async::test_safety_limit, [&] { return calls_.size() >= count; });
  }

 private:
  void record(std::string call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

struct UplinkRig : CaptureRig {
  std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  AudioUplink uplink = AudioUplink::create(controller, {}, runtime->handle(), observer);
  async::watch::Receiver<std::optional<End>> ends = uplink.end_changes();

  // The end the uplink publishes, waited for on the runtime.
  End await_end() {
    return block_on([](async::watch::Receiver<std::optional<End>>& ends) -> boost::asio::awaitable<End> {
      for (;;) {
        if (auto end = ends.borrow_and_update()) co_return *end;
        if (!co_await ends.changed()) throw std::logic_error("the end cell closed");
      }
    }(ends));
  }
};

const auto denied = capture::AudioCaptureFailure{capture::AudioCaptureFailure::Input{
    {microphone::MicrophoneInputFailure::NotAuthorized{MicrophoneAuthorization::Denied}}}};
const auto disconnected = capture::AudioCaptureFailure{
    capture::AudioCaptureFailure::Input{{microphone::MicrophoneInputFailure::InputDisconnected{}}}};

End failed(UplinkFailure::Transport) { return End{End::Failed{{UplinkFailure::Transport{}}}}; }

TEST(AudioUplinkTest, EveryWayItEndsReachesOneConclusion) {
  const auto payload_too_large = **capture::ProtocolLimits{}.check_unsent_audio(160000 + 3200);
  struct Case {
    const char* name;
    std::function<void(UplinkRig&)> drive;
    End end;
    int aborts;
    int end_audios;
    bool buffers = true;  // whether the capture received audio
  };
  auto start = [](UplinkRig& r) { ASSERT_TRUE(r.uplink.start(r.input).has_value()); };
  auto push_seconds = [](UplinkRig& r, std::uint32_t seconds) {
    r.microphone->push({{buffer(16000 * seconds), std::nullopt}});
  };
  const Case cases[] = {
      {"finish",
       [&](UplinkRig& r) {
         start(r);
         r.uplink.open(r.transport);
         push_seconds(r, 1);
         r.uplink.finish();
         r.uplink.finish();
         r.microphone->drained();
       },
       End{End::Finished{CaptureEndedBy::Release}}, 0, 1},
      {"capture failure",
       [&](UplinkRig& r) {
         start(r);
         r.uplink.open(r.transport);
         push_seconds(r, 1);
         r.microphone->on_device_thread([&](capture::CaptureSink& s) { s.failed(disconnected); });
       },
       End{End::Failed{{UplinkFailure::Capture{disconnected}}}}, 0, 0},
      {"start refused",
       [&](UplinkRig& r) {
         r.permission->set(MicrophoneAuthorization::Denied);
         EXPECT_EQ(r.uplink.start(r.input), std::unexpected(denied));
         r.uplink.open(r.transport);
       },
       End{End::Failed{{UplinkFailure::Capture{denied}}}}, 0, 0, false},
      {"cancel by the user",
       [&](UplinkRig& r) {
         start(r);
         r.uplink.open(r.transport);
         r.uplink.cancel(UplinkCancel::User);
       },
       End{End::Cancelled{UplinkCancel::User}}, 0, 0, false},
      {"cancel as the session ends",
       [&](UplinkRig& r) {
         start(r);
         r.uplink.open(r.transport);
         r.uplink.cancel(UplinkCancel::SessionEnded);
       },
       End{End::Cancelled{UplinkCancel::SessionEnded}}, 1, 0, false},
      {"capture replaced before its first buffer",
       [&](UplinkRig& r) {
         start(r);
         (void)*r.controller->start(r.input, UnsentAudioQueue::create(), nullptr);
       },
       End{End::Cancelled{UplinkCancel::CaptureCancelled}}, 0, 0, false},
      {"overflow awaiting acceptance",
       [&](UplinkRig& r) {
         start(r);
         push_seconds(r, 5);
         r.microphone->push({{buffer(1600), std::nullopt}});
       },
       End{End::Failed{{UplinkFailure::UnsentAudio{payload_too_large, false}}}}, 0, 0},
      {"overflow while streaming",
       [&](UplinkRig& r) {
         r.transport->gated_ = true;  // the first chunk never leaves
         start(r);
         r.uplink.open(r.transport);
         push_seconds(r, 5);
         ASSERT_TRUE(r.transport->await_sends(1));
         r.microphone->push({{buffer(1600), std::nullopt}});
       },
       End{End::Failed{{UplinkFailure::UnsentAudio{payload_too_large, true}}}}, 1, 0},
      {"send fails",
       [&](UplinkRig& r) {
         r.transport->fail_at_ = 1;
         start(r);
         r.uplink.open(r.transport);
         push_seconds(r, 1);
       },
       failed(UplinkFailure::Transport{}), 1, 0},
      {"end of the audio fails",
       [&](UplinkRig& r) {
         r.transport->fail_end_ = true;
         start(r);
         r.uplink.open(r.transport);
         push_seconds(r, 1);
         r.uplink.finish();
         r.microphone->drained();
       },
       failed(UplinkFailure::Transport{}), 1, 1},
      {"chunks out of order",
       [&](UplinkRig& r) {
         r.uplink = AudioUplink::with_queue(r.controller, UnsentAudioQueue::create(), r.runtime->handle(), r.observer);
         r.ends = r.uplink.end_changes();
         (void)r.uplink.queue()->admit_deferred(3200, {{std::vector<std::uint8_t>(3200), 1, false}});
         r.uplink.open(r.transport);
       },
       End{End::Failed{{UplinkFailure::InternalGap{}}}}, 1, 0, false},
  };
  for (const auto& c : cases) {
    UplinkRig rig;
    c.drive(rig);
    EXPECT_EQ(rig.await_end(), c.end) << c.name;
    EXPECT_EQ(rig.uplink.end(), c.end) << c.name;
    EXPECT_EQ(rig.transport->aborts(), c.aborts) << c.name;
    EXPECT_EQ(rig.transport->end_audios(), c.end_audios) << c.name;
    // Whatever comes later changes nothing and publishes nothing.
    rig.uplink.cancel(UplinkCancel::Disconnected);
    rig.uplink.finish();
    EXPECT_EQ(rig.uplink.end(), c.end) << c.name;
    EXPECT_EQ(rig.ends.has_changed().value_or(true), false) << c.name;
    EXPECT_EQ(rig.transport->aborts(), c.aborts) << c.name;
    if (!c.buffers) {
      // No buffer arrived before the end: the observer never hears of a start.
      const auto calls = rig.observer->calls();
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "started"), 0) << c.name;
    }
    if (!std::holds_alternative<End::Finished>(c.end.value)) {
      // Nothing may wait unsent once the uplink failed or was cancelled.
      EXPECT_EQ(rig.uplink.snapshot().unsent_bytes, 0U) << c.name;
      EXPECT_EQ(rig.uplink.accepted_frames(), std::nullopt) << c.name;
    }
  }
}

TEST(AudioUplinkTest, ANormalDictationSendsEveryChunkThenEndsTheAudio) {
  UplinkRig rig;
  ASSERT_TRUE(rig.uplink.start(rig.input).has_value());
  EXPECT_EQ(rig.uplink.accepted_frames(), std::optional(false));
  rig.microphone->push({{buffer(16000), std::nullopt}, {buffer(800), std::nullopt}});  // before open: it waits
  EXPECT_EQ(rig.uplink.accepted_frames(), std::optional(true));
  rig.uplink.open(rig.transport);
  rig.uplink.finish();
  rig.microphone->drained();
  EXPECT_EQ(rig.await_end(), End{End::Finished{CaptureEndedBy::Release}});
  EXPECT_EQ(rig.transport->sent(), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(rig.transport->end_audios(), 1);
  const auto snapshot = rig.uplink.snapshot();
  EXPECT_EQ(snapshot.handed_over_bytes, 2U * 16800U);
  EXPECT_EQ(snapshot.unsent_bytes, 0U);
  ASSERT_TRUE(rig.observer->await_calls(3));
  EXPECT_TRUE(rig.uplink.start_report().has_value());
  auto calls = rig.observer->calls();
  EXPECT_EQ(calls.size(), 3U);
  // The watcher reports in the capture's order; the end of the audio comes from the pump.
  const auto audio_ended = std::find(calls.begin(), calls.end(), "audio_ended");
  ASSERT_NE(audio_ended, calls.end());
  calls.erase(audio_ended);
  EXPECT_EQ(calls, (std::vector<std::string>{"started", "capture_finished(Release)"}));
}

TEST(AudioUplinkTest, SnapshotCountsTheChunkInFlight) {
  UplinkRig rig;
  rig.transport->gated_ = true;
  ASSERT_TRUE(rig.uplink.start(rig.input).has_value());
  rig.uplink.open(rig.transport);
  rig.microphone->push({{buffer(4800), std::nullopt}});
  ASSERT_TRUE(rig.transport->await_sends(1));
  const auto snapshot = rig.uplink.snapshot();
  EXPECT_TRUE(snapshot.in_flight);
  EXPECT_EQ(snapshot.pending_chunks, 3U);
  EXPECT_EQ(snapshot.unsent_bytes, 9600U);
  rig.uplink.cancel(UplinkCancel::SessionEnded);
  EXPECT_EQ(rig.await_end(), End{End::Cancelled{UplinkCancel::SessionEnded}});
  EXPECT_EQ(rig.transport->aborts(), 1);
  EXPECT_EQ(rig.uplink.snapshot().pending_chunks, 0U);
}

TEST(AudioUplinkTest, OpenAndStartAreOneShot) {
  UplinkRig rig;
  ASSERT_TRUE(rig.uplink.start(rig.input).has_value());
  expect_broken([&] { (void)rig.uplink.start(rig.input); }, "one capture an uplink");
  rig.uplink.open(rig.transport);
  auto second = std::make_shared<FakeTransport>();
  rig.uplink.open(second);
  EXPECT_EQ(second.use_count(), 1);
  rig.uplink.cancel(UplinkCancel::User);
  auto late = std::make_shared<FakeTransport>();
  rig.uplink.open(late);
  EXPECT_EQ(late.use_count(), 1);
  EXPECT_EQ(rig.await_end(), End{End::Cancelled{UplinkCancel::User}});
}

}  // namespace
}  // namespace velunor::audio::testing
