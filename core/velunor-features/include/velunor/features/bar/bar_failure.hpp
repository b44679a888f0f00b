#pragma once

#include <cstdint>

#include "velunor/features/bar/bar_sentence.hpp"
#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/session/attempt/phase.hpp"

namespace velunor::features::bar {

// Why an attempt failed, as the bar tells it. The numbers are stable: they
// reach diagnostics with the attempt's end, so none is ever reused (21 is no
// code).
enum class BarFailure : std::uint8_t {
  ConnectionLost = 0,
  ConnectionLostWhileWriting = 1,
  MicrophoneBlocked = 2,
  NoMicrophone = 3,
  ChosenMicrophoneMissing = 4,
  MicrophoneStopped = 5,
  OutsidePractice = 6,
  NothingHeard = 7,
  NothingInserted = 8,
  CursorMoved = 9,
  WriteUnconfirmed = 10,
  CannotTypeHere = 11,
  AccessibilityOff = 12,
  NotPermitted = 13,
  SelectionNotReplaceable = 14,
  SignedOut = 15,
  UpdateRequired = 16,
  TooLong = 17,
  ServiceSilent = 18,
  OutcomeUnknown = 19,
  Stopped = 20,
  FairUseLimit = 22,
};

// What the notice of the failure says.
BarSentence sentence(BarFailure failure);

// The same notice when the attempt was replacing a selection: nothing was
// replaced rather than inserted, and an unconfirmed write is an unconfirmed
// replacement.
BarSentence replacement_sentence(BarFailure failure);

// The reason diagnostics record for the failure's notice.
protocol::generated::ReliabilityWarningDetail warning_detail(BarFailure failure);

// The failure a failed dictation shows; a lost connection or a service
// failure reads differently once the write had begun.
BarFailure failure_of(const session::DictationFailure& failure, bool executing);

}  // namespace velunor::features::bar
