// The shell's reading of the core's events, byte for byte, with the core
// objects a latency and an attempt-end event hand over: the shell owns the
// handle it reads, and dropping the wrapper releases the core object.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/core_events_converters.hpp"
#include "VelunorCore/generated/core_events_objects.hpp"
#include "VelunorCore/generated/dictation_phase_converters.hpp"
#include "VelunorCore/generated/session_readouts_converters.hpp"
#include "values/dictation_object_entries.h"
#include "values/value_buffers.hpp"

namespace VelunorCore::testing::core_event_reading {
namespace {

Bytes be64(std::uint64_t value) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  return out;
}

TEST(CoreEventReading, EachCaseReadsFromItsGoldenBytes) {
  const struct {
    const char* name;
    Bytes golden;
    CoreEvent event;
  } cases[] = {
      {"re-authentication required", {0, 0, 0, 7}, {CoreEvent::reauthenticationRequired{}}},
      {"enrolment required", {0, 0, 0, 8}, {CoreEvent::enrollmentRequired{}}},
      {"account deletion pending", {0, 0, 0, 9}, {CoreEvent::accountDeletionPending{}}},
      {"recovery with byte 2", {0, 0, 0, 2, 2}, {CoreEvent::recovery{true}}},
      {"last heard", {0, 0, 0, 3, 0}, {CoreEvent::lastHeard{false}}},
      {"busy", {0, 0, 0, 6, 1}, {CoreEvent::busy{true}}},
      {"hold confirmed", bytes({{0, 0, 0, 11}, be64(7)}), {CoreEvent::holdConfirmed{DictationAttemptId{7}}}},
      {"session started", {0, 0, 0, 14, 0, 0, 0, 2, 'i', 'd'}, {CoreEvent::sessionStarted{"id"}}},
      {"progress without a session id",
       bytes({{0, 0, 0, 16}, be64(3), {0, 0, 0, 8}, {0}, {1}}),
       {CoreEvent::attemptProgress{{DictationAttemptId{3}, ReliabilityStage::execution, std::nullopt, true}}}},
      {"progress with a session id",
       bytes({{0, 0, 0, 16}, be64(3), {0, 0, 0, 1}, {1, 0, 0, 0, 1, 's'}, {0}}),
       {CoreEvent::attemptProgress{{DictationAttemptId{3}, ReliabilityStage::admission, "s", false}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readBack<CoreEvent>(c.golden), c.event);
  }
}

TEST(CoreEventReading, UnreadableBytesFailNamingWhy) {
  const struct {
    const char* name;
    Bytes bytes;
    BoundaryInternalError::Kind kind;
  } cases[] = {
      {"tag 0", {0, 0, 0, 0}, BoundaryInternalError::Kind::unexpectedEnumCase},
      {"tag 17", {0, 0, 0, 17}, BoundaryInternalError::Kind::unexpectedEnumCase},
      {"optional tag 2", bytes({{0, 0, 0, 16}, be64(3), {0, 0, 0, 1}, {2}, {0}}),
       BoundaryInternalError::Kind::unexpectedOptionalTag},
      {"stage 14", bytes({{0, 0, 0, 16}, be64(3), {0, 0, 0, 14}, {0}, {0}}),
       BoundaryInternalError::Kind::unexpectedEnumCase},
      {"short buffer", {0, 0, 0, 11, 0, 0, 0}, BoundaryInternalError::Kind::bufferOverflow},
      {"surplus byte", {0, 0, 0, 8, 0}, BoundaryInternalError::Kind::incompleteData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)liftBuffer<CoreEvent>(coreBytes(c.bytes));
      ADD_FAILURE() << "read";
    } catch (const BoundaryInternalError& failure) {
      EXPECT_EQ(failure.kind(), c.kind) << failure.what();
    }
  }
}

TEST(CoreEventReading, TheObjectsOfAnEventAreTheShellsToOwnAndRelease) {
  {
    const auto latency = readBack<CoreEvent>(bytes({{0, 0, 0, 13}, be64(4), be64(velunor_test_dictation_latency())}));
    const auto* marks = std::get_if<CoreEvent::latency>(&latency.value);
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->attempt, DictationAttemptId{4});
    EXPECT_EQ(marks->marks->at(LatencyMark::keyDown), 0.1);
    EXPECT_EQ(marks->marks->at(LatencyMark::previewEnded), std::nullopt);
    EXPECT_EQ(marks->marks->between(LatencyMark::firstBuffer, LatencyMark::keyDown), std::nullopt);
    const auto timings = marks->marks->manifestTimings();
    ASSERT_TRUE(timings.has_value());
    EXPECT_EQ(timings->hotkeyToFirstAudioMs, 80);
    EXPECT_EQ(timings->sessionDurationMs, std::nullopt);

    const auto ended = readBack<CoreEvent>(bytes({{0, 0, 0, 15}, be64(velunor_test_attempt_end(9, 1))}));
    const auto* end = std::get_if<CoreEvent::attemptEnded>(&ended.value);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->end->attempt(), DictationAttemptId{9});
    EXPECT_TRUE(end->end->practice());
    EXPECT_EQ(end->end->sessionId(), std::nullopt);

    // Writing the event back hands the core a clone; the wrapper keeps its own.
    const auto out = written(ended);
    EXPECT_EQ(out.size(), 12u);
    EXPECT_EQ(velunor_test_dictation_objects_alive(), 2u);
    const auto again = readBack<CoreEvent>(out);
    EXPECT_EQ(std::get<CoreEvent::attemptEnded>(again.value).end->attempt(), DictationAttemptId{9});
  }
  EXPECT_EQ(velunor_test_dictation_objects_alive(), 0u) << "every wrapper released its core object";
}

TEST(CoreEventReading, AnUnreadableEventReleasesTheObjectItAlreadyTook) {
  const auto handle = velunor_test_attempt_end(2, 0);
  try {
    (void)liftBuffer<CoreEvent>(coreBytes(bytes({{0, 0, 0, 15}, be64(handle), {0}})));
    ADD_FAILURE() << "read";
  } catch (const BoundaryInternalError& failure) {
    EXPECT_EQ(failure.kind(), BoundaryInternalError::Kind::incompleteData);
  }
  EXPECT_EQ(velunor_test_dictation_objects_alive(), 0u);
}

}  // namespace
}  // namespace VelunorCore::testing::core_event_reading
