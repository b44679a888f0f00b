#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keyboard_dictation_harness.hpp"

namespace velunor::session::keyboard {
namespace {

namespace asio = boost::asio;
namespace ct = client::testing;
using async::Duration;
using ct::ClientMessageKind;
using ct::DictationScript;
using ct::WebSocketStep;
using dictation_harness::audio;
using keyboard::KeyboardInsertOutcome;
using keyboard::KeyboardStopReason;
using Strings = std::vector<std::string>;

class KeyboardDictationTest : public dictation_harness::KeyboardDictationHarness {};

TEST_F(KeyboardDictationTest, AWholeAttemptStreamsTheAudioAndReportsTheInsertion) {
  auto script = accepting();
  script.await_end_of_audio().plan_insert("Hello there").await_result();
  server.push(script.script());
  start();
  EXPECT_EQ(events(1), Strings({"started"}));
  const auto pushed = audio(9601);
  dictation->push({pushed.begin(), pushed.begin() + 5001});
  dictation->push({pushed.begin() + 5001, pushed.end()});
  dictation->stop(KeyboardStopReason::tap);
  EXPECT_EQ(events(3), Strings({"started", "writing", "text:Hello there"}));
  dictation->settle(KeyboardInsertOutcome::inserted);
  ASSERT_TRUE(received(ClientMessageKind::ActionResult));

  const auto seen = session();
  // The upgrade is signed with the keyboard key alone.
  for (const auto* header : {"x-velunor-keyboard-key-fingerprint", "x-velunor-keyboard-timestamp",
                             "x-velunor-keyboard-nonce", "x-velunor-keyboard-signature"}) {
    EXPECT_TRUE(std::ranges::any_of(seen.upgrade.headers, [&](const auto& h) { return h.name == header; })) << header;
  }
  EXPECT_FALSE(
      std::ranges::any_of(seen.upgrade.headers, [](const auto& h) { return h.name.starts_with("x-velunor-device"); }));
  // The hello offers streamed audio and plain insertion only.
  const auto hello = ct::json_of(seen.of_kind(ClientMessageKind::Hello).at(0));
  const auto* offered = hello.get("capabilities");
  ASSERT_NE(offered, nullptr);
  for (const auto* flag : {"audioStreaming", "focusedElement", "readSelection", "readSurroundingText", "insertText",
                           "syntheticKeys", "clipboard"}) {
    const auto* value = offered->get(flag);
    ASSERT_NE(value, nullptr) << flag;
    ASSERT_NE(value->if_bool(), nullptr) << flag;
    EXPECT_EQ(*value->if_bool(), flag == std::string("audioStreaming") || flag == std::string("insertText")) << flag;
  }
  // The start describes an insertion into the host field.
  const auto start = ct::json_of(seen.of_kind(ClientMessageKind::SessionStart).at(0));
  EXPECT_EQ(ct::text_at(start, {"payload", "target", "application", "platform"}), "ios");
  EXPECT_EQ(ct::text_at(start, {"payload", "target", "role"}), "textArea");
  EXPECT_EQ(ct::integer_at(start, {"payload", "preferenceRevision"}), 7);
  // Frames carry the pushed audio in order, with rising numbers, the odd
  // last byte dropped; the end of audio comes after them.
  const std::vector<std::uint8_t> paired(pushed.begin(), pushed.begin() + 9600);
  EXPECT_EQ(ct::audio_of(seen), paired);
  std::vector<std::int64_t> numbers;
  std::size_t last_frame = 0;
  std::size_t end = 0;
  for (std::size_t i = 0; i < seen.received.size(); ++i) {
    const auto& message = seen.received[i];
    if (message.binary) {
      numbers.push_back((static_cast<std::uint8_t>(message.payload[2]) << 24) |
                        (static_cast<std::uint8_t>(message.payload[3]) << 16) |
                        (static_cast<std::uint8_t>(message.payload[4]) << 8) |
                        static_cast<std::uint8_t>(message.payload[5]));
      last_frame = i;
    }
    if (ct::kind_of(message) == ClientMessageKind::AudioEnd) end = i;
  }
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_GT(end, last_frame);
  const auto result = ct::json_of(seen.of_kind(ClientMessageKind::ActionResult).at(0));
  EXPECT_EQ(ct::text_at(result, {"payload", "result", "status"}), "applied");
  EXPECT_EQ(ct::text_at(result, {"payload", "result", "actionId"}), std::string(ct::kPlannedAction));

  // The settled session lingers on the test clock, then goes.
  linger_out(0);
  // Every event came on the runtime's one worker, never the test's thread.
  const auto told = observer->told();
  for (const auto& one : told) {
    EXPECT_EQ(one.thread, told.front().thread);
    EXPECT_NE(one.thread, std::this_thread::get_id());
  }
}

TEST_F(KeyboardDictationTest, TheOtherOutcomesReportTheirFailure) {
  struct Case {
    KeyboardInsertOutcome outcome;
    const char* reason;
  };
  const std::vector<Case> cases = {{KeyboardInsertOutcome::kept, "targetUnavailable"},
                                   {KeyboardInsertOutcome::refused, "executionFailed"}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].reason);
    auto script = accepting();
    script.await_end_of_audio().plan_insert("x").await_result();
    server.push(script.script());
    start();
    ASSERT_EQ(events(3 * i + 1).back(), "started");
    dictation->push(audio(9600));
    dictation->stop(KeyboardStopReason::release);
    ASSERT_EQ(events(3 * (i + 1)).back(), "text:x");
    dictation->settle(cases[i].outcome);
    ASSERT_TRUE(received(ClientMessageKind::ActionResult, 1, i));
    const auto result = ct::json_of(session(i).of_kind(ClientMessageKind::ActionResult).at(0));
    EXPECT_EQ(ct::text_at(result, {"payload", "result", "status"}), "failed");
    EXPECT_EQ(ct::text_at(result, {"payload", "result", "error"}), cases[i].reason);
    // The next session opens once this one stopped lingering.
    linger_out(i);
  }
}

TEST_F(KeyboardDictationTest, AudioBeforeTheAcceptanceFollowsItInOrderWithTheEndOfAudio) {
  DictationScript script;
  script.then(WebSocketStep::stall()).answer_platform_hello().accept_start().await_end_of_audio();
  server.push(script.script());
  start();
  ASSERT_TRUE(server.wait_until_stalled());
  const auto pushed = audio(12000);
  dictation->push(pushed);
  dictation->stop(KeyboardStopReason::hidden);
  EXPECT_EQ(events(1), Strings({"writing"}));
  server.release();
  ASSERT_TRUE(received(ClientMessageKind::AudioEnd));
  EXPECT_EQ(ct::audio_of(session()), pushed);
  // The session opened after the stop: nobody is told it started.
  dictation->push(audio(3200));
  drain();
  EXPECT_EQ(testing::shown(observer->events()), Strings({"writing"}));
}

TEST_F(KeyboardDictationTest, ASecondStartIsBusyAndAStartAfterTheTextKeepsTheOldOne) {
  auto first = accepting();
  first.await_end_of_audio().plan_insert("one").await_result();
  server.push(first.script());
  auto second = accepting();
  server.push(second.script());
  start();
  EXPECT_EQ(events(1), Strings({"started"}));
  start();
  EXPECT_EQ(events(2), Strings({"started", "failed:busy"}));
  // The first attempt went on.
  dictation->push(audio(9600));
  dictation->stop(KeyboardStopReason::tap);
  EXPECT_EQ(events(4), Strings({"started", "failed:busy", "writing", "text:one"}));
  start();
  ASSERT_TRUE(received(ClientMessageKind::ActionResult));
  const auto result = ct::json_of(session().of_kind(ClientMessageKind::ActionResult).at(0));
  EXPECT_EQ(ct::text_at(result, {"payload", "result", "error"}), "targetUnavailable");
  linger_out(0);
  EXPECT_EQ(events(5).back(), "started");
}

TEST_F(KeyboardDictationTest, TooLittleAudioIsNotHeardAndCancelsTheSession) {
  struct Case {
    std::size_t bytes;
    Strings told;
  };
  for (const auto& c : {Case{9598, {"started", "failed:notHeard"}}, Case{9600, {"started", "writing"}}}) {
    SCOPED_TRACE(c.bytes);
    const auto index = server.sessions().size();
    auto script = accepting();
    script.then(WebSocketStep::await(ClientMessageKind::CancelRequest));
    server.push(script.script());
    observer = std::make_shared<testing::RecordingKeyboardObserver>();
    TearDown();
    SetUp();
    start();
    ASSERT_EQ(events(1), Strings({"started"}));
    dictation->push(audio(c.bytes));
    dictation->stop(KeyboardStopReason::release);
    EXPECT_EQ(events(2), c.told);
    if (c.bytes < 9600) {
      EXPECT_TRUE(received(ClientMessageKind::CancelRequest, 1, index));
    }
  }
}

TEST_F(KeyboardDictationTest, UnsentAudioBeyondTheLimitIsOffline) {
  DictationScript script;
  script.answer_platform_hello().await_start();
  server.push(script.script());
  start();
  ASSERT_EQ(events(1), Strings({"started"}));
  // 5 s of audio waits for the acceptance; one chunk more is too much.
  dictation->push(audio(160000));
  dictation->push(audio(3200));
  EXPECT_EQ(events(2), Strings({"started", "failed:offline"}));
  EXPECT_TRUE(ended());
}

TEST_F(KeyboardDictationTest, TheAttemptTimeLimitStopsItWithLimit) {
  auto script = accepting();
  script.await_end_of_audio();
  server.push(script.script());
  start();
  ASSERT_EQ(events(1), Strings({"started"}));
  dictation->push(audio(9600));
  ASSERT_TRUE(received(ClientMessageKind::AudioFrame, 3));
  drain();
  clock->advance(Duration::from_seconds(300));
  EXPECT_EQ(events(2), Strings({"started", "writing"}));
  EXPECT_TRUE(received(ClientMessageKind::AudioEnd));
}

TEST_F(KeyboardDictationTest, TheByteCapStopsTheAttemptWithoutWhatLiesBeyond) {
  auto script = accepting();
  script.await_end_of_audio();
  server.push(script.script());
  start();
  ASSERT_EQ(events(1), Strings({"started"}));
  // 300 s of audio. Each run of 40 chunks waits until the peer has read it,
  // so that what waits unsent (the run, and at most the one chunk written but
  // not yet counted) stays below its limit of 160,000 bytes.
  constexpr std::size_t kCap = 9'600'000;
  constexpr std::size_t kRun = 128'000;
  std::size_t pushed = 0;
  for (; pushed + kRun < kCap; pushed += kRun) {
    dictation->push(audio(kRun, pushed));
    ASSERT_TRUE(frames_read((pushed + kRun) / 3200));
  }
  EXPECT_EQ(testing::shown(observer->events()), Strings({"started"}));
  // The last run crosses the cap: only what fits is taken, and the attempt
  // stops on its own.
  dictation->push(audio(2 * kRun, pushed));
  EXPECT_EQ(events(2), Strings({"started", "writing"}));
  ASSERT_TRUE(received(ClientMessageKind::AudioEnd));
  const auto sent = ct::audio_of(session());
  ASSERT_EQ(sent.size(), kCap);
  EXPECT_TRUE(sent == audio(kCap));
}

TEST_F(KeyboardDictationTest, WhatTheServerSaysInsteadOfATextEndsTheAttempt) {
  struct Case {
    const char* name;
    std::function<void(DictationScript&)> then;
    const char* told;
  };
  const std::vector<Case> cases = {
      {"nothing was heard", [](auto& s) { s.event(R"({"type":"actionRejected","reason":"emptyTranscript"})"); },
       "failed:notHeard"},
      {"another refusal", [](auto& s) { s.event(R"({"type":"actionRejected","reason":"actionDisabled"})"); },
       "failed:server"},
      {"a cursor move", [](auto& s) { s.plan_move_cursor(0).await_result(); }, "failed:server"},
      {"the channel dropped", [](auto& s) { s.then(WebSocketStep::drop()); }, "failed:offline"},
      {"a refused key",
       [](auto& s) {
         s.event(R"({"type":"error","error":{"_tag":"AuthenticationFailed","reason":"invalidCredentials"}})");
       },
       "refused:noKey"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto script = accepting();
    script.await_end_of_audio();
    cases[i].then(script);
    server.push(script.script());
    start();
    ASSERT_EQ(events(3 * i + 1).back(), "started");
    dictation->push(audio(9600));
    dictation->stop(KeyboardStopReason::tap);
    EXPECT_EQ(events(3 * (i + 1)).back(), cases[i].told);
    if (std::string(cases[i].name) == "a cursor move") {
      ASSERT_TRUE(received(ClientMessageKind::ActionResult, 1, i));
      const auto result = ct::json_of(session(i).of_kind(ClientMessageKind::ActionResult).at(0));
      EXPECT_EQ(ct::text_at(result, {"payload", "result", "error"}), "unsupportedAction");
      linger_out(i);
    }
    ASSERT_TRUE(ended(i));
  }
}

// The platform hello answered with what the keyboard offers, for a session
// over a channel in memory.
constexpr std::string_view kKeyboardHelloAnswer =
    R"({"type":"platformServerHello","contract":"api-policy-2","protocolVersion":1,"serverVersion":"2.4.0",)"
    R"("acceptedCapabilities":{"audioStreaming":true,"focusedElement":false,"readSelection":false,)"
    R"("readSurroundingText":false,"insertText":true,"syntheticKeys":false,"clipboard":false}})";

// Only the client itself ends a channel with Cancelled, so the channel is
// one in memory, which the test can make fail that way.
TEST_F(KeyboardDictationTest, ACancelledSessionSaysNothingButACancelledOpeningIsAServerFailure) {
  using client::error::ClientError;
  {
    SCOPED_TRACE("while it runs");
    auto channel = std::make_shared<ct::MemoryWebSocketChannel>();
    channel->push_text(std::string(kKeyboardHelloAnswer));
    memory = std::make_shared<ct::MemoryWebSocketConnector>();
    memory->queue(channel);
    TearDown();
    SetUp();
    start();
    ASSERT_EQ(events(1), Strings({"started"}));
    channel->fail_receives(ClientError::cancelled());
    drain(20);
    // The session has ended and its reader handed the failure on.
    ASSERT_GE(channel->abort_calls(), 1U);
    drain();
    // The attempt goes on.
    dictation->push(audio(9600));
    dictation->stop(KeyboardStopReason::tap);
    EXPECT_EQ(events(2), Strings({"started", "writing"}));
    drain();
    EXPECT_EQ(testing::shown(observer->events()), Strings({"started", "writing"}));
  }
  {
    SCOPED_TRACE("at the opening");
    auto channel = std::make_shared<ct::MemoryWebSocketChannel>();
    channel->fail_receives(ClientError::cancelled());
    memory = std::make_shared<ct::MemoryWebSocketConnector>();
    memory->queue(channel);
    observer = std::make_shared<testing::RecordingKeyboardObserver>();
    TearDown();
    SetUp();
    start();
    EXPECT_EQ(events(1), Strings({"failed:server"}));
    // It failed waiting for the answer to its hello.
    EXPECT_EQ(channel->sent_count(), 1U);
  }
}

TEST_F(KeyboardDictationTest, EachDeadlineEndsTheAttemptAsTimedOut) {
  struct Case {
    const char* name;
    std::function<void(DictationScript&)> script;
    // Brings the attempt to where its deadline runs; true when it did.
    std::function<bool(KeyboardDictationTest&)> reach;
    std::uint64_t seconds;
  };
  const std::vector<Case> cases = {
      {"not opened",
       [](auto& s) { s.then(WebSocketStep::await(ClientMessageKind::Hello)).then(WebSocketStep::stall()); },
       [](auto& t) {
         t.start();
         return t.server.wait_until_stalled();
       },
       10},
      {"not accepted", [](auto& s) { s.answer_platform_hello().await_start(); },
       [](auto& t) {
         t.start();
         return t.events(1) == Strings({"started"});
       },
       5},
      {"no text after acceptance, then stop", [](auto& s) { s.answer_platform_hello().accept_start(); },
       [](auto& t) {
         t.start();
         t.dictation->push(audio(9600));
         if (!t.received(ClientMessageKind::AudioFrame, 3, 2)) return false;
         t.dictation->stop(KeyboardStopReason::tap);
         return t.events(2) == Strings({"started", "writing"});
       },
       4},
      {"no text after stop, then acceptance",
       [](auto& s) { s.then(WebSocketStep::stall()).answer_platform_hello().accept_start(); },
       [](auto& t) {
         t.start();
         if (!t.server.wait_until_stalled()) return false;
         t.dictation->push(audio(9600));
         t.dictation->stop(KeyboardStopReason::tap);
         if (t.events(1) != Strings({"writing"})) return false;
         t.server.release();
         return t.received(ClientMessageKind::AudioEnd, 1, 3);
       },
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DictationScript script;
    c.script(script);
    server.push(script.script());
    observer = std::make_shared<testing::RecordingKeyboardObserver>();
    TearDown();
    SetUp();
    ASSERT_TRUE(c.reach(*this));
    const auto before = observer->events().size();
    drain();
    clock->advance(Duration::from_seconds(c.seconds));
    EXPECT_EQ(events(before + 1).back(), "failed:timedOut");
  }
}

TEST_F(KeyboardDictationTest, ATimerOfAnEarlierAttemptChangesNothing) {
  // Neither attempt's hello is answered.
  for (int i = 0; i < 2; ++i) {
    DictationScript script;
    script.then(WebSocketStep::await(ClientMessageKind::Hello)).then(WebSocketStep::stall());
    server.push(script.script());
  }
  start();
  ASSERT_TRUE(server.wait_until_stalled());
  drain();
  {
    // The first attempt's 10 s deadline falls due while the worker is held:
    // its timer reports only after the stop has ended that attempt and the
    // start behind it has begun the next one.
    auto held = hold_worker();
    clock->advance(Duration::from_seconds(10));
    dictation->push(audio(3200));
    dictation->stop(KeyboardStopReason::release);
    start();
    held.set_value();
  }
  ASSERT_TRUE(server.wait_until_stalled(2));
  drain();
  // The second attempt still runs, and on its own deadline.
  start();
  EXPECT_EQ(events(2), Strings({"failed:notHeard", "failed:busy"}));
  drain();
  clock->advance(Duration::from_seconds(10));
  EXPECT_EQ(events(3), Strings({"failed:notHeard", "failed:busy", "failed:timedOut"}));
}

TEST_F(KeyboardDictationTest, TheOpeningReplacesTheDeadlineBeforeIt) {
  // The hello is answered 6 s into the attempt; the start is never accepted.
  DictationScript script;
  script.then(WebSocketStep::stall()).answer_platform_hello().await_start();
  server.push(script.script());
  start();
  ASSERT_TRUE(server.wait_until_stalled());
  drain();
  clock->advance(Duration::from_seconds(6));
  server.release();
  ASSERT_EQ(events(1), Strings({"started"}));
  drain();
  // 10 s: the opening's deadline has gone; the acceptance's falls due at 11 s.
  clock->advance(Duration::from_seconds(4));
  drain();
  start();
  EXPECT_EQ(events(2), Strings({"started", "failed:busy"}));
  clock->advance(Duration::from_seconds(1));
  EXPECT_EQ(events(3), Strings({"started", "failed:busy", "failed:timedOut"}));
}

TEST_F(KeyboardDictationTest, InputsOutOfTurnChangeNothing) {
  auto script = accepting();
  script.await_end_of_audio().plan_insert("done").await_result();
  server.push(script.script());
  start();
  ASSERT_EQ(events(1), Strings({"started"}));
  dictation->settle(KeyboardInsertOutcome::inserted);
  dictation->push(audio(9600));
  dictation->stop(KeyboardStopReason::tap);
  // Pushed after the stop: dropped.
  dictation->push(audio(3200, 9600));
  ASSERT_EQ(events(3), Strings({"started", "writing", "text:done"}));
  dictation->stop(KeyboardStopReason::tap);
  dictation->settle(KeyboardInsertOutcome::inserted);
  dictation->settle(KeyboardInsertOutcome::refused);
  ASSERT_TRUE(received(ClientMessageKind::ActionResult));
  linger_out(0);
  const auto seen = session();
  EXPECT_EQ(ct::audio_of(seen), audio(9600));
  EXPECT_EQ(seen.of_kind(ClientMessageKind::ActionResult).size(), 1U);
  EXPECT_EQ(testing::shown(observer->events()), Strings({"started", "writing", "text:done"}));
}

TEST_F(KeyboardDictationTest, AStartWhoseRecordFailsValidationLeavesNoAttempt) {
  server.push(accepting().script());
  // A preference revision travels as a JSON number, exact only up to 2^53 - 1;
  // the largest one is clamped to 2^63 - 1 first, which fails the same way.
  constexpr std::uint64_t kExact = (std::uint64_t{1} << 53) - 1;
  for (const std::uint64_t revision : {kExact + 1, std::numeric_limits<std::uint64_t>::max()}) {
    start(revision);
    // No attempt: both do nothing.
    dictation->push(audio(9600));
    dictation->stop(KeyboardStopReason::tap);
  }
  start(kExact);
  EXPECT_EQ(events(3), Strings({"failed:server", "failed:server", "started"}));
  // The refused starts never connected: the first session the peer saw is
  // the one that started.
  ASSERT_TRUE(received(ClientMessageKind::SessionStart));
  const auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1U);
  const auto opening = ct::json_of(sessions[0].of_kind(ClientMessageKind::SessionStart).at(0));
  EXPECT_EQ(ct::integer_at(opening, {"payload", "preferenceRevision"}), static_cast<std::int64_t>(kExact));
}

TEST_F(KeyboardDictationTest, CloseWhileListeningTellsNothing) {
  auto script = accepting();
  server.push(script.script());
  start();
  ASSERT_EQ(events(1), Strings({"started"}));
  dictation->push(audio(3200));
  dictation->close();
  wait_closed();
  wait_closed();
  EXPECT_TRUE(ended());
  // The actor has gone: what comes now is dropped.
  start();
  dictation->stop(KeyboardStopReason::tap);
  EXPECT_EQ(testing::shown(observer->events()), Strings({"started"}));
}

TEST_F(KeyboardDictationTest, CloseAfterASettleWaitsForTheResultOnly) {
  auto script = accepting();
  script.await_end_of_audio().plan_insert("bye").await_result();
  server.push(script.script());
  start();
  ASSERT_EQ(events(1), Strings({"started"}));
  dictation->push(audio(9600));
  dictation->stop(KeyboardStopReason::tap);
  ASSERT_EQ(events(3).back(), "text:bye");
  dictation->settle(KeyboardInsertOutcome::inserted);
  dictation->close();
  // No clock advance: the 2 s of lingering are cut short.
  wait_closed();
  // The server records a session's messages in order, then its end: once it
  // saw the end, it holds everything that was sent before it.
  ASSERT_TRUE(ended());
  EXPECT_EQ(session().of_kind(ClientMessageKind::ActionResult).size(), 1U);
}

TEST_F(KeyboardDictationTest, TheFootprintIsReadEverySecondUntilTheStop) {
  auto script = accepting();
  server.push(script.script());
  start();
  ASSERT_EQ(events(1), Strings({"started"}));
  for (std::size_t second = 1; second <= 3; ++second) {
    drain();
    clock->advance(Duration::from_seconds(1));
    drain();
    drain();
    EXPECT_EQ(footprint->reads(), second);
  }
  dictation->push(audio(9600));
  dictation->stop(KeyboardStopReason::tap);
  ASSERT_EQ(events(2).back(), "writing");
  drain();
  clock->advance(Duration::from_seconds(1));
  drain();
  EXPECT_EQ(footprint->reads(), 3U);
}

TEST_F(KeyboardDictationTest, HandleCallsFromManyThreadsKeepEachThreadsOrder) {
  auto script = accepting();
  script.await_end_of_audio();
  server.push(script.script());
  start();
  ASSERT_EQ(events(1), Strings({"started"}));
  // Each thread pushes its own runs; the chunks of one thread are sent in
  // the order it pushed them, whatever the others do.
  std::vector<std::thread> threads;
  for (std::uint8_t t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (std::uint8_t run = 0; run < 10; ++run) {
        dictation->push(std::vector<std::uint8_t>(3200, static_cast<std::uint8_t>(t * 16 + run)));
        dictation->note(KeyboardNote{KeyboardNote::Fallback{KeyboardFallback::lowMemory}});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  dictation->stop(KeyboardStopReason::tap);
  ASSERT_TRUE(received(ClientMessageKind::AudioEnd));
  std::vector<int> next(4, 0);
  const auto sent = ct::audio_of(session());
  ASSERT_EQ(sent.size(), 4U * 10 * 3200);
  for (std::size_t at = 0; at < sent.size(); at += 3200) {
    const int thread = sent[at] / 16;
    EXPECT_EQ(sent[at] % 16, next.at(static_cast<std::size_t>(thread))++);
  }
}

}  // namespace
}  // namespace velunor::session::keyboard
