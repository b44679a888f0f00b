// The protocol's, the keyboard's, the capture's and the execution's values
// and the handle's read-outs as the shell writes and reads them: the same
// bytes as the core's tables.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/audio_values_converters.hpp"
#include "VelunorCore/generated/dictation_phase_converters.hpp"
#include "VelunorCore/generated/execution_converters.hpp"
#include "VelunorCore/generated/keyboard_values_converters.hpp"
#include "VelunorCore/generated/protocol_values_converters.hpp"
#include "VelunorCore/generated/session_readouts_converters.hpp"
#include "VelunorCore/testing/generated/session_readouts_cases.hpp"
#include "velunor/ffi/testing/value_cases/port_cases.hpp"
#include "velunor/ffi/testing/value_cases/session_readouts_cases.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::written;

const std::string uuid = "3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f";
const std::string badCase = "Raw enum value doesn't match any cases";

Bytes withLength(const std::string& text) {
  Bytes out{0, 0, 0, static_cast<std::uint8_t>(text.size())};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

TEST(ProtocolValues, TextsAndEnumerations) {
  // A text type nested in a value is its length and its bytes; the shell
  // does not judge it, the core's constructor does.
  EXPECT_EQ(written(DictationAttemptProgress{DictationAttemptId{1}, ReliabilityStage::admission, uuid, true}),
            bytes({{0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1}, {1}, withLength(uuid), {1}}));
  expectGolden(AppStyle::off, {0, 0, 0, 7});
  expectGolden(Locale::americanEnglish, {0, 0, 0, 2});
  expectGolden(ReliabilityReadback::unavailableNotDelivered, {0, 0, 0, 5});
  expectGolden(ReliabilityFailedCheck::mutationGate, {0, 0, 0, 23});
  EXPECT_EQ(readFailure<SelectableWritingTone>({0, 0, 0, 7}), badCase);
  EXPECT_EQ(readFailure<Locale>({0, 0, 0, 3}), badCase);
  EXPECT_EQ(written(CopyPlatform::ios), Bytes({0, 0, 0, 3}));
  EXPECT_EQ(written(DictionarySearch{DictionarySearch::matching{"ab"}}), Bytes({0, 0, 0, 2, 0, 0, 0, 2, 'a', 'b'}));
  EXPECT_EQ(written(DictionarySearch{DictionarySearch::all{}}), Bytes({0, 0, 0, 1}));
}

TEST(KeyboardValues, EventsAsTheirBytes) {
  // refused with remoteOff after 30 seconds: the numbers 5, 1 and 30.
  expectGolden(KeyboardDictationEvent{KeyboardDictationEvent::refused{KeyboardRefusal{KeyboardRefusal::remoteOff{30}}}},
               {0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 30});
  expectGolden(KeyboardDictationEvent{KeyboardDictationEvent::failed{KeyboardFailure::timedOut}},
               {0, 0, 0, 4, 0, 0, 0, 6});
  expectGolden(KeyboardDictationEvent{KeyboardDictationEvent::text{"ok"}}, {0, 0, 0, 3, 0, 0, 0, 2, 'o', 'k'});
  EXPECT_EQ(readFailure<KeyboardFailure>({0, 0, 0, 5}), badCase);
  EXPECT_EQ(readFailure<KeyboardDictationEvent>({0, 0, 0, 6}), badCase);

  // signedIn with the marker "abc" is 11 bytes.
  EXPECT_EQ(written(KeyboardSignIn{KeyboardSignIn::signedIn{"abc"}}), Bytes({0, 0, 0, 3, 0, 0, 0, 3, 'a', 'b', 'c'}));
  EXPECT_EQ(written(KeyboardSignIn{KeyboardSignIn::signedOut{}}), Bytes({0, 0, 0, 2}));
  // No revision ends in the single byte 0; revision 7 in 1 and its 8 bytes.
  EXPECT_EQ(written(KeyboardOpening{"a", "", std::nullopt}), Bytes({0, 0, 0, 1, 'a', 0, 0, 0, 0, 0}));
  EXPECT_EQ(written(KeyboardOpening{"", "", 7}), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7}));
  EXPECT_EQ(written(KeyboardStopReason::limit), Bytes({0, 0, 0, 8}));
  EXPECT_EQ(written(KeyboardInsertOutcome::kept), Bytes({0, 0, 0, 2}));
  EXPECT_EQ(written(KeyboardKeyFailure::Locked), Bytes({0, 0, 0, 2}));
}

TEST(AudioValues, MicrophoneAndCapture) {
  expectGolden(MicrophoneInputFailure{MicrophoneInputFailure::captureFailed{-1}},
               {0, 0, 0, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  expectGolden(AudioCaptureFailure{AudioCaptureFailure::overflow{}}, {0, 0, 0, 3});
  EXPECT_EQ(readFailure<AudioCaptureFailure>({0, 0, 0, 4}), badCase);

  const auto start = readBack<CaptureStartReport>(velunor::ffi::value_cases::ports::capture_start);
  EXPECT_DOUBLE_EQ(start.latency, 1.000000005);
  EXPECT_EQ(start.firstSampleOffset, std::nullopt);
  EXPECT_EQ(start.nativeRateHz, 48000u);
  const auto summary = readBack<CaptureSummary>(velunor::ffi::value_cases::ports::capture_summary);
  EXPECT_EQ(summary.finishLatency, std::optional<double>(0.5));
  EXPECT_EQ(summary.endedBy, CaptureEndedBy::durationLimit);
}

TEST(ExecutionValues, LeaseAimAndAnswers) {
  EXPECT_EQ(readBack<LeaseState>({0, 0, 0, 1}), (LeaseState{LeaseState::live{}}));
  EXPECT_EQ(readBack<LeaseState>({0, 0, 0, 4, 0}), (LeaseState{LeaseState::ended{std::nullopt}}));
  EXPECT_EQ(readBack<LeaseState>(bytes({{0, 0, 0, 2}, withLength(uuid)})), (LeaseState{LeaseState::claimed{uuid}}));
  EXPECT_EQ(readBack<Aim>({0, 0, 0, 2, 0, 0, 0, 2, 'h', 'i'}), (Aim{Aim::plain{"hi"}}));
  EXPECT_EQ(readBack<LedgerDecision>({0, 0, 0, 2}), LedgerDecision::pending);
  EXPECT_EQ(written(HoldIntent::replaceSelection), Bytes({0, 0, 0, 2}));
  EXPECT_EQ(written(SwitchReply::unavailable), Bytes({0, 0, 0, 3}));
  EXPECT_EQ(written(TriggerStatus::signedOut), Bytes({0, 0, 0, 2}));
  EXPECT_EQ(written(SystemDisruption::sessionResigned), Bytes({0, 0, 0, 2}));
}

TEST(SessionReadouts, EveryCaseAsItsBytes) {
  testing::expectCases(velunor::ffi::value_cases::session_readouts::each_case);
}

TEST(SessionReadouts, CensusTimingsAndMarks) {
  EXPECT_EQ(readFailure<SessionCensus>(Bytes(24, 0)),
            "Reading the requested value would read past the end of the buffer");
  EXPECT_EQ(readBack<ManifestTimings>({0, 0, 0, 0}), (ManifestTimings{}));
  EXPECT_EQ(readBack<ManifestTimings>(bytes({{1, 0, 0, 0, 0, 0, 0, 0, 5}, {0}, {1, 0, 0, 0, 0, 0, 0, 0, 7}, {0}})),
            (ManifestTimings{5, std::nullopt, 7, std::nullopt}));
}

}  // namespace
}  // namespace VelunorCore
