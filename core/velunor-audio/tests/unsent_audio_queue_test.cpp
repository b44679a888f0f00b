#include <gtest/gtest.h>

#include "capture_fixture.hpp"
#include "expect_broken.hpp"

namespace velunor::audio::testing {
namespace {

using capture::Admission;
using capture::AdmitAnswer;
using capture::CaptureEndedBy;
using capture::Registered;
using capture::UnsentAudioQueue;
using capture::UnsentAudioState;
using State = UnsentAudioState;

std::vector<framing::AudioChunk> chunks(std::uint64_t first, std::size_t count) {
  std::vector<framing::AudioChunk> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back({std::vector<std::uint8_t>(3200), first + i, false});
  return out;
}

template <class Answer>
bool is(const Admission& admission) {
  return std::holds_alternative<Answer>(admission.answer.value);
}

TEST(UnsentAudioQueueTest, HoldsFiveSecondsUnsentAndOverflowsPastThem) {
  auto queue = UnsentAudioQueue::create();
  for (std::uint64_t second = 0; second < 5; ++second) {
    EXPECT_TRUE(is<AdmitAnswer::Admitted>(queue->admit_deferred(32000, chunks(second * 10, 10))));
  }
  auto full = queue->snapshot();
  EXPECT_EQ(full.unsent_bytes, 160000U);
  EXPECT_EQ(full.peak_unsent_bytes, 160000U);
  EXPECT_EQ(full.pending_chunks, 50U);

  const auto overflow = queue->admit_deferred(2, {});
  ASSERT_TRUE(is<AdmitAnswer::Overflowed>(overflow));
  const auto expected = capture::ProtocolLimits{}.check_unsent_audio(160002);
  ASSERT_TRUE(expected.has_value() && expected->has_value());
  EXPECT_EQ(std::get<AdmitAnswer::Overflowed>(overflow.answer.value).failure, **expected);
  const auto after = queue->snapshot();
  EXPECT_EQ(after.state, State{State::Overflowed{**expected}});
  EXPECT_EQ(after.unsent_bytes, 0U);
  EXPECT_EQ(after.pending_chunks, 0U);
  EXPECT_EQ(after.peak_unsent_bytes, 160000U);
  EXPECT_TRUE(is<AdmitAnswer::Closed>(queue->admit_deferred(2, chunks(50, 1))));
  EXPECT_EQ(queue->finish_deferred(CaptureEndedBy::Release).has_value(), false);
  EXPECT_TRUE(std::holds_alternative<State::Overflowed>(queue->snapshot().state.value));
}

TEST(UnsentAudioQueueTest, WhatWasSentNoLongerCountsAgainstTheBound) {
  auto queue = UnsentAudioQueue::create();
  ASSERT_TRUE(is<AdmitAnswer::Admitted>(queue->admit_deferred(160000, chunks(0, 50))));
  auto taken = queue->take();
  ASSERT_TRUE(std::holds_alternative<framing::AudioChunk>(taken));
  EXPECT_EQ(queue->snapshot().pending_chunks, 50U);  // 49 waiting and one in flight
  EXPECT_TRUE(queue->snapshot().in_flight);
  queue->handed_over(0, 3200);
  EXPECT_TRUE(is<AdmitAnswer::Admitted>(queue->admit_deferred(3200, chunks(50, 1))));
  EXPECT_EQ(queue->snapshot().unsent_bytes, 160000U);
  EXPECT_EQ(queue->snapshot().handed_over_bytes, 3200U);
}

TEST(UnsentAudioQueueTest, SettlingMovesOnlyForward) {
  const capture::AudioCaptureFailure failure{capture::AudioCaptureFailure::UnsupportedFormat{}};
  struct Case {
    const char* name;
    std::function<void(UnsentAudioQueue&)> before;
    std::function<void(UnsentAudioQueue&)> settle;
    State expected;
    std::uint64_t pending;
  };
  auto finish = [](UnsentAudioQueue& q) { (void)q.finish_deferred(CaptureEndedBy::Release); };
  auto fail = [&](UnsentAudioQueue& q) { (void)q.fail_deferred(failure); };
  auto discard = [](UnsentAudioQueue& q) { (void)q.discard_deferred(); };
  auto none = [](UnsentAudioQueue&) {};
  const Case cases[] = {
      {"open finishes and keeps its chunks", none, finish, State{State::Finished{CaptureEndedBy::Release}}, 2},
      {"finished fails", finish, fail, State{State::Failed{failure}}, 0},
      {"finished is discarded", finish, discard, State{State::Discarded{}}, 0},
      {"finished does not finish again", finish,
       [](UnsentAudioQueue& q) { (void)q.finish_deferred(CaptureEndedBy::DurationLimit); },
       State{State::Finished{CaptureEndedBy::Release}}, 2},
      {"failed stays failed", fail, discard, State{State::Failed{failure}}, 0},
      {"discarded stays discarded", discard, fail, State{State::Discarded{}}, 0},
      {"discarded does not finish", discard, finish, State{State::Discarded{}}, 0},
  };
  for (const auto& c : cases) {
    auto queue = UnsentAudioQueue::create();
    (void)queue->admit_deferred(6400, chunks(0, 2));
    c.before(*queue);
    c.settle(*queue);
    const auto snapshot = queue->snapshot();
    EXPECT_EQ(snapshot.state, c.expected) << c.name;
    EXPECT_EQ(snapshot.pending_chunks, c.pending) << c.name;
    EXPECT_EQ(snapshot.unsent_bytes, c.pending * 3200) << c.name;
  }
}

TEST(UnsentAudioQueueTest, TheWaitingPumpIsHandedBackNotWoken) {
  auto queue = UnsentAudioQueue::create();
  auto taken = queue->take();
  ASSERT_TRUE(std::holds_alternative<Registered>(taken));
  EXPECT_FALSE(queue->admit_deferred(100, {}).waiter.has_value());  // nothing to take yet
  auto admission = queue->admit_deferred(3100, chunks(0, 1));
  ASSERT_TRUE(admission.waiter.has_value());
  EXPECT_FALSE(queue->admit_deferred(3200, chunks(1, 1)).waiter.has_value());  // already handed back
}

TEST(UnsentAudioQueueTest, OneConsumerOneChunkAtATime) {
  auto queue = UnsentAudioQueue::create();
  (void)queue->admit_deferred(6400, chunks(0, 2));
  auto first = queue->take();
  expect_broken([&] { (void)queue->take(); }, "one consumer, one chunk at a time");
  expect_broken([&] { queue->handed_over(1, 3200); }, "a chunk handed over that was not taken");
  expect_broken([&] { queue->handed_over(0, 6401); }, "more handed over than was unsent");
  auto other = UnsentAudioQueue::create();
  auto registered = other->take();
  expect_broken([&] { (void)other->take(); }, "one consumer, one chunk at a time");
  // A hand-over after the queue was discarded is ignored.
  auto discarded = UnsentAudioQueue::create();
  (void)discarded->admit_deferred(3200, chunks(0, 1));
  auto in_flight = discarded->take();
  (void)discarded->discard_deferred();
  discarded->handed_over(0, 3200);
  EXPECT_EQ(discarded->snapshot().handed_over_bytes, 0U);
}

}  // namespace
}  // namespace velunor::audio::testing
