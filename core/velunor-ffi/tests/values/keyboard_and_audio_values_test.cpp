// The keyboard extension's values and the microphone's and capture's values
// as the core writes and reads them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/generated/audio_values.hpp"
#include "velunor/ffi/generated/audio_values_converters.hpp"
#include "velunor/ffi/generated/keyboard_values_converters.hpp"
#include "velunor/ffi/testing/value_cases/port_cases.hpp"

namespace velunor::ffi {
namespace {

using audio::capture::AudioCaptureFailure;
using audio::microphone::MicrophoneAuthorization;
using audio::microphone::MicrophoneInputFailure;
using namespace generated;
using namespace session::generated;
using testing::bytes;
using testing::Bytes;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;

TEST(KeyboardValues, EventsAsTheirBytes) {
  // refused with remoteOff after 30 seconds: the numbers 5, 1 and 30.
  expect_golden(
      KeyboardDictationEvent{KeyboardDictationEvent::refused{KeyboardRefusal{KeyboardRefusal::remoteOff{30}}}},
      {0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 30});
  expect_golden(KeyboardDictationEvent{KeyboardDictationEvent::failed{KeyboardFailure::timedOut}},
                {0, 0, 0, 4, 0, 0, 0, 6});
  expect_golden(KeyboardDictationEvent{KeyboardDictationEvent::text{"ok"}}, {0, 0, 0, 3, 0, 0, 0, 2, 'o', 'k'});
  expect_golden(KeyboardDictationEvent{KeyboardDictationEvent::started{}}, {0, 0, 0, 1});
  expect_golden(KeyboardFailure::notHeard, {0, 0, 0, 3});

  EXPECT_EQ(lift<KeyboardSignIn>({0, 0, 0, 3, 0, 0, 0, 3, 'a', 'b', 'c'}),
            (KeyboardSignIn{KeyboardSignIn::signedIn{"abc"}}));
  EXPECT_EQ(lift<KeyboardSignIn>({0, 0, 0, 1}), (KeyboardSignIn{KeyboardSignIn::unread{}}));
  EXPECT_EQ(lift<KeyboardOpening>({0, 0, 0, 1, 'a', 0, 0, 0, 0, 0}), (KeyboardOpening{"a", "", std::nullopt}));
  EXPECT_EQ(lift<KeyboardOpening>({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7}), (KeyboardOpening{"", "", 7}));
  EXPECT_EQ(lift<KeyboardStopReason>({0, 0, 0, 8}), KeyboardStopReason::limit);
  EXPECT_EQ(lift<KeyboardInsertOutcome>({0, 0, 0, 2}), KeyboardInsertOutcome::kept);
  EXPECT_EQ(lift<KeyboardKeyFailure>({0, 0, 0, 2}), KeyboardKeyFailure::Locked);
}

TEST(KeyboardValues, RefusedNumbers) {
  // 5 is no KeyboardFailure.
  EXPECT_EQ(lift_failure<KeyboardFailure>({0, 0, 0, 5}), "Invalid KeyboardFailure enum value: 5");
  EXPECT_EQ(lift_failure<KeyboardFailure>({0, 0, 0, 7}), "Invalid KeyboardFailure enum value: 7");
  EXPECT_EQ(lift_failure<KeyboardDictationEvent>({0, 0, 0, 6}), "Invalid KeyboardDictationEvent enum value: 6");
  EXPECT_EQ(lift_failure<KeyboardDictationEvent>({0, 0, 0, 5, 0, 0, 0, 3}), "Invalid KeyboardRefusal enum value: 3");
  EXPECT_EQ(lift_failure<KeyboardDictationEvent>({0, 0, 0, 5, 0, 0, 0, 1, 0, 0}),
            "not enough bytes remaining in buffer (2 < 4)");
  EXPECT_EQ(lift_failure<KeyboardSignIn>({0, 0, 0, 4}), "Invalid KeyboardSignIn enum value: 4");
  EXPECT_EQ(lift_failure<KeyboardStopReason>({0, 0, 0, 9}), "Invalid KeyboardStopReason enum value: 9");
  EXPECT_EQ(lift_failure<KeyboardInsertOutcome>({0, 0, 0, 1, 0}), "junk data left in buffer after lifting (count: 1)");
  EXPECT_EQ(lift_failure<KeyboardOpening>({0, 0, 0, 0, 0, 0, 0, 0, 2}), "unexpected tag byte for Option");
}

TEST(AudioValues, MicrophoneAndCaptureFailures) {
  // captureFailed with code -1: 6, then eight FF bytes.
  expect_golden(MicrophoneInputFailure{MicrophoneInputFailure::CaptureFailed{-1}},
                {0, 0, 0, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  expect_golden(MicrophoneInputFailure{MicrophoneInputFailure::NotAuthorized{MicrophoneAuthorization::Restricted}},
                {0, 0, 0, 1, 0, 0, 0, 4});
  expect_golden(MicrophoneInputFailure{MicrophoneInputFailure::InputUnavailable{}}, {0, 0, 0, 5});
  expect_golden(AudioCaptureFailure{AudioCaptureFailure::Overflow{}}, {0, 0, 0, 3});
  expect_golden(AudioCaptureFailure{AudioCaptureFailure::Input{
                    MicrophoneInputFailure{MicrophoneInputFailure::ChosenInputMissing{}}}},
                {0, 0, 0, 1, 0, 0, 0, 3});
  EXPECT_EQ(lift_failure<AudioCaptureFailure>({0, 0, 0, 4}), "Invalid AudioCaptureFailure enum value: 4");
  EXPECT_EQ(lift_failure<MicrophoneInputFailure>({0, 0, 0, 7}), "Invalid MicrophoneInputFailure enum value: 7");
  EXPECT_EQ(lift_failure<MicrophoneInputFailure>({0, 0, 0, 1, 0, 0, 0, 5}),
            "Invalid MicrophoneAuthorization enum value: 5");
}

TEST(AudioValues, CaptureReports) {
  audio::capture::CaptureStartReport start;
  start.latency = {1, 5};
  start.within_budget = true;
  start.prepared = true;
  start.buffer_frames = 512;
  start.native_rate_hz = 48000;
  start.native_channels = 2;
  EXPECT_EQ(lowered(start), value_cases::ports::capture_start);

  audio::capture::CaptureSummary summary;
  summary.input_frames = 1;
  summary.chunks = 2;
  summary.finish_latency = audio::Duration{0, 500000000};
  summary.ended_by = audio::capture::CaptureEndedBy::DurationLimit;
  EXPECT_EQ(lowered(summary), value_cases::ports::capture_summary);
}

}  // namespace
}  // namespace velunor::ffi
