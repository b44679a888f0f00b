#include <gtest/gtest.h>

#include "capture_fixture.hpp"
#include "recording_watch.hpp"

namespace velunor::audio::testing {
namespace {

using capture::CaptureEndedBy;
using capture::UnsentAudioQueue;
using capture::UnsentAudioState;
using State = UnsentAudioState;

AudioCaptureFailure not_authorized(MicrophoneAuthorization status) {
  return {AudioCaptureFailure::Input{{microphone::MicrophoneInputFailure::NotAuthorized{status}}}};
}

class CaptureControllerTest : public ::testing::Test {
 protected:
  CaptureRig rig;
  std::shared_ptr<UnsentAudioQueue> queue = UnsentAudioQueue::create();

  capture::CaptureEvents start(std::shared_ptr<level::LevelSender> level = nullptr) {
    auto events = rig.controller->start(rig.input, queue, std::move(level));
    EXPECT_TRUE(events.has_value());
    return std::move(*events);
  }
};

TEST_F(CaptureControllerTest, FinishedThroughTheDrainReportsStartAndSummary) {
  auto events = start();
  rig.clock->set(ms(1020));
  rig.microphone->on_device_thread([](capture::CaptureSink& sink) { sink.running(); });
  rig.clock->set(ms(1030));
  rig.microphone->on_device_thread([](capture::CaptureSink& sink) { sink.running(); });  // keeps the first
  rig.clock->set(ms(1040));
  rig.microphone->push({{buffer(4800, 48000), ms(1010)}, {buffer(4800, 48000), ms(1110)}});
  EXPECT_EQ(rig.controller->accepted_frames_for(queue), std::optional(true));

  rig.clock->set(ms(1500));
  rig.controller->finish();
  ASSERT_EQ(rig.microphone->closes().size(), 1U);
  EXPECT_TRUE(rig.microphone->closes()[0].with_drain);
  EXPECT_EQ(rig.controller->accepted_frames_for(queue), std::nullopt);  // the slot is empty at once
  rig.clock->set(ms(1580));
  rig.microphone->drained();

  const auto all = rig.events(events);
  ASSERT_EQ(all.size(), 2U);
  const capture::CaptureStartReport report{.latency = ms(40),
                                           .within_budget = true,
                                           .first_sample_offset = ms(10),
                                           .prepared = false,
                                           .buffer_frames = 4800,
                                           .native_rate_hz = 48000,
                                           .native_channels = 1};
  EXPECT_EQ(all[0], AudioCaptureEvent{AudioCaptureEvent::Started{report}});
  const auto& summary = std::get<AudioCaptureEvent::Finished>(all[1].value).summary;
  EXPECT_EQ(summary.ended_by, CaptureEndedBy::Release);
  EXPECT_EQ(summary.input_frames, 9600U);
  EXPECT_EQ(summary.output_samples, 3200U);
  EXPECT_EQ(summary.chunks, 2U);
  EXPECT_EQ(summary.timestamp_gaps, 0U);
  EXPECT_EQ(summary.device_started, ms(20));
  EXPECT_EQ(summary.finish_latency, ms(80));
  EXPECT_EQ(queue->snapshot().state, State{State::Finished{CaptureEndedBy::Release}});
  EXPECT_EQ(drain_queue(*queue).size(), 2U);

  // After the end the sink ignores the shell; the microphone is not closed again.
  rig.microphone->push({{buffer(1600), std::nullopt}});
  rig.microphone->on_device_thread([](capture::CaptureSink& sink) { sink.failed({AudioCaptureFailure::Overflow{}}); });
  EXPECT_EQ(queue->snapshot().state, State{State::Finished{CaptureEndedBy::Release}});
  EXPECT_EQ(rig.microphone->closes().size(), 1U);
}

TEST_F(CaptureControllerTest, StartReportMeasuresFromTheStart) {
  struct Case {
    std::uint64_t arrival_ms;
    std::optional<Duration> first_frame;
    Duration latency;
    bool within_budget;
    std::optional<Duration> offset;
  };
  const Case cases[] = {
      {1200, ms(1190), ms(200), false, ms(190)},
      {1150, ms(1150), ms(150), true, ms(150)},
      {1010, ms(900), ms(10), true, ms(0)},  // a first frame before the start counts as 0
      {1010, std::nullopt, ms(10), true, std::nullopt},
  };
  for (const auto& c : cases) {
    CaptureRig rig;
    rig.clock->set(ms(1000));
    auto events = *rig.controller->start(rig.input, UnsentAudioQueue::create(), nullptr);
    rig.clock->set(ms(c.arrival_ms));
    rig.microphone->push({{buffer(1600), c.first_frame}});
    rig.controller->cancel();
    const auto all = rig.events(events);
    ASSERT_EQ(all.size(), 2U);
    const auto& report = std::get<AudioCaptureEvent::Started>(all[0].value).report;
    EXPECT_EQ(report.latency, c.latency) << c.arrival_ms;
    EXPECT_EQ(report.within_budget, c.within_budget) << c.arrival_ms;
    EXPECT_EQ(report.first_sample_offset, c.offset) << c.arrival_ms;
    EXPECT_EQ(all[1], AudioCaptureEvent{AudioCaptureEvent::Cancelled{}});
  }
}

TEST_F(CaptureControllerTest, WithoutPermissionNothingStarts) {
  for (auto status :
       {MicrophoneAuthorization::Denied, MicrophoneAuthorization::Restricted, MicrophoneAuthorization::NotDetermined}) {
    CaptureRig rig;
    rig.permission->set(status);
    EXPECT_EQ(rig.controller->prepare(rig.input), std::unexpected(not_authorized(status)));
    auto own = UnsentAudioQueue::create();
    auto started = rig.controller->start(rig.input, own, nullptr);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), not_authorized(status));
    ASSERT_EQ(rig.microphone->closes().size(), 1U);
    EXPECT_FALSE(rig.microphone->closes()[0].with_drain);
    EXPECT_EQ(rig.controller->accepted_frames_for(own), std::nullopt);
    EXPECT_EQ(rig.microphone->prepares(), 0);
  }
}

TEST_F(CaptureControllerTest, PrepareAndUnprepareLeaveARunningCaptureAlone) {
  EXPECT_TRUE(rig.controller->prepare(rig.input).has_value());
  EXPECT_EQ(rig.microphone->prepares(), 1);
  rig.controller->unprepare();
  EXPECT_EQ(rig.microphone->closes().size(), 1U);

  auto events = start();
  EXPECT_TRUE(rig.controller->prepare(rig.input).has_value());
  EXPECT_EQ(rig.microphone->prepares(), 1);
  rig.controller->unprepare();
  EXPECT_EQ(rig.microphone->closes().size(), 1U);
  rig.microphone->push({{buffer(1600), std::nullopt}});
  rig.controller->cancel();
  const auto all = rig.events(events);
  EXPECT_TRUE(std::get<AudioCaptureEvent::Started>(all[0].value).report.prepared);
}

TEST_F(CaptureControllerTest, ANewStartCancelsTheCurrentCapture) {
  auto first = start();
  auto second_queue = UnsentAudioQueue::create();
  auto second = *rig.controller->start(rig.input, second_queue, nullptr);
  EXPECT_EQ(rig.events(first), std::vector{AudioCaptureEvent{AudioCaptureEvent::Cancelled{}}});
  EXPECT_EQ(queue->snapshot().state, State{State::Discarded{}});
  ASSERT_EQ(rig.microphone->closes().size(), 1U);
  EXPECT_FALSE(rig.microphone->closes()[0].with_drain);
  EXPECT_NE(rig.controller->debug_form().find("running: true, runs: 2"), std::string::npos);

  // accepted_frames_for: none for another queue, false before the first buffer, true after.
  EXPECT_EQ(rig.controller->accepted_frames_for(queue), std::nullopt);
  EXPECT_EQ(rig.controller->accepted_frames_for(second_queue), std::optional(false));
  rig.microphone->push({{buffer(160), std::nullopt}});
  EXPECT_EQ(rig.controller->accepted_frames_for(second_queue), std::optional(true));

  // A late release of the replaced run leaves the current one's microphone open.
  rig.controller->release(1);
  EXPECT_EQ(rig.microphone->closes().size(), 1U);
  rig.controller->cancel_for(queue);  // not the current capture's queue
  EXPECT_EQ(rig.microphone->closes().size(), 1U);
  rig.controller->cancel_for(second_queue);
  EXPECT_EQ(rig.microphone->closes().size(), 2U);
  EXPECT_EQ(second_queue->snapshot().state, State{State::Discarded{}});
}

TEST_F(CaptureControllerTest, RefusedOpenFailsTheQueueWithoutEvents) {
  const AudioCaptureFailure refused{
      AudioCaptureFailure::Input{{microphone::MicrophoneInputFailure::InputUnavailable{}}}};
  rig.microphone->refuse_open(refused);
  auto started = rig.controller->start(rig.input, queue, nullptr);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), refused);
  EXPECT_EQ(queue->snapshot().state, State{State::Failed{refused}});
  EXPECT_TRUE(rig.microphone->closes().empty());
  EXPECT_NE(rig.controller->debug_form().find("running: false, runs: 1"), std::string::npos);
}

TEST_F(CaptureControllerTest, ACaptureThatEndsByItselfReleasesTheMicrophone) {
  struct Case {
    const char* name;
    std::function<void(FakeMicrophone&)> drive;
    AudioCaptureFailure failure;
  };
  const AudioCaptureFailure unsupported{AudioCaptureFailure::UnsupportedFormat{}};
  const AudioCaptureFailure device{
      AudioCaptureFailure::Input{{microphone::MicrophoneInputFailure::InputDisconnected{}}}};
  const Case cases[] = {
      {"format change",
       [](FakeMicrophone& m) {
         m.push({{buffer(1600), std::nullopt}, {buffer(4800, 48000), std::nullopt}});
       },
       unsupported},
      {"shell failure",
       [&](FakeMicrophone& m) {
         m.push({{buffer(1600), std::nullopt}});
         m.on_device_thread([&](capture::CaptureSink& sink) { sink.failed(device); });
       },
       device},
      // 5 s may wait unsent; nothing is sent here, so the sixth second overflows.
      {"unsent audio overflow",
       [](FakeMicrophone& m) {
         m.push({{buffer(80000), std::nullopt}, {buffer(16000), std::nullopt}});
       },
       AudioCaptureFailure{AudioCaptureFailure::Overflow{}}},
  };
  for (const auto& c : cases) {
    CaptureRig rig;
    auto own = UnsentAudioQueue::create();
    auto events = *rig.controller->start(rig.input, own, nullptr);
    c.drive(*rig.microphone);
    const auto all = rig.events(events);
    ASSERT_EQ(all.size(), 2U) << c.name;
    EXPECT_EQ(all[1], AudioCaptureEvent{AudioCaptureEvent::Failed{c.failure}}) << c.name;
    if (std::holds_alternative<AudioCaptureFailure::Overflow>(c.failure.value)) {
      EXPECT_TRUE(std::holds_alternative<State::Overflowed>(own->snapshot().state.value)) << c.name;
    } else {
      EXPECT_EQ(own->snapshot().state, State{State::Failed{c.failure}}) << c.name;
    }
    ASSERT_TRUE(rig.microphone->await_closes(1)) << c.name;
    EXPECT_FALSE(rig.microphone->closes()[0].with_drain) << c.name;
    EXPECT_EQ(rig.controller->accepted_frames_for(own), std::nullopt) << c.name;
  }
}

TEST_F(CaptureControllerTest, DurationLimitByTimeOrBySamples) {
  // By time: the buffers' own timestamps reach 300 s after the first buffer.
  {
    CaptureRig rig;
    auto own = UnsentAudioQueue::create();
    auto events = *rig.controller->start(rig.input, own, nullptr);
    rig.microphone->push({{buffer(1600), ms(1000)},
                          {buffer(1600), ms(299'000)},
                          {buffer(16000), ms(300'000)},  // ends at 300 s after 1 s
                          {buffer(1600), ms(301'000)}});
    const auto all = rig.events(events);
    ASSERT_EQ(all.size(), 2U);
    const auto& summary = std::get<AudioCaptureEvent::Finished>(all[1].value).summary;
    EXPECT_EQ(summary.ended_by, CaptureEndedBy::DurationLimit);
    EXPECT_EQ(summary.output_samples, 1600U + 1600U + 16000U);
    EXPECT_EQ(summary.timestamp_gaps, 1U);
    EXPECT_EQ(summary.finish_latency, std::nullopt);
    EXPECT_EQ(own->snapshot().state, State{State::Finished{CaptureEndedBy::DurationLimit}});
    EXPECT_EQ(drain_queue(*own).size(), 12U);  // 19200 samples, the buffer after the limit dropped
    ASSERT_TRUE(rig.microphone->await_closes(1));
  }
  // By samples: no timestamps and a clock that stands still; 4800000 samples framed.
  {
    CaptureRig rig;
    auto own = UnsentAudioQueue::create();
    auto events = *rig.controller->start(rig.input, own, nullptr);
    std::uint64_t sent = 0;
    rig.microphone->on_device_thread([&](capture::CaptureSink& sink) {
      for (int second = 0; second < 301; ++second) {
        sink.captured(buffer(16000), std::nullopt);
        sent += drain_queue(*own).size();
      }
    });
    const auto all = rig.events(events);
    ASSERT_EQ(all.size(), 2U);
    const auto& summary = std::get<AudioCaptureEvent::Finished>(all[1].value).summary;
    EXPECT_EQ(summary.ended_by, CaptureEndedBy::DurationLimit);
    EXPECT_EQ(summary.output_samples, 4'800'000U);
    EXPECT_EQ(sent, 3000U);
    EXPECT_EQ(own->snapshot().handed_over_bytes, 9'600'000U);
    ASSERT_TRUE(rig.microphone->await_closes(1));
  }
}

TEST_F(CaptureControllerTest, DroppedEventsStopTheCapture) {
  { auto events = start(); }
  EXPECT_EQ(queue->snapshot().state, State{State::Discarded{}});
  ASSERT_TRUE(rig.microphone->await_closes(1));
  rig.microphone->push({{buffer(1600), std::nullopt}});
  EXPECT_EQ(queue->snapshot().unsent_bytes, 0U);
}

TEST_F(CaptureControllerTest, LevelsArePublishedAndClosedWithTheCapture) {
  auto levels = std::make_shared<RecordingWatch<std::optional<level::MicrophoneMeterEvent>>>();
  auto events = start(levels);
  rig.microphone->push({{buffer(1600, 16000, 2, 0.5f), std::nullopt}});
  ASSERT_FALSE(levels->updates().empty());
  EXPECT_TRUE(levels->updates().front().woke);
  rig.controller->cancel();
  EXPECT_EQ(levels->value(), std::nullopt);
  EXPECT_FALSE(levels->updates().back().woke);
  const auto count = levels->updates().size();
  rig.microphone->push({{buffer(1600, 16000, 2, 0.5f), std::nullopt}});
  EXPECT_EQ(levels->updates().size(), count);
}

}  // namespace
}  // namespace velunor::audio::testing
