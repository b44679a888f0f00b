#pragma once

#include <optional>
#include <vector>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Microphone/microphone_input_id.hpp"
#include "VelunorAgent/Preferences/bar_position.hpp"

namespace VelunorAgent {

// This device's preferences as the shell's modules read and write them.
// Main thread.
class LocalPreferences {
 public:
  virtual ~LocalPreferences() = default;

  // The configured hold keys in preference order; the single key is the
  // first of them.
  virtual std::vector<HoldToTalkKey> holdToTalkKeys() const = 0;
  virtual void setHoldToTalkKeys(std::vector<HoldToTalkKey> keys) = 0;
  virtual std::optional<HoldToTalkKey> holdToTalkKey() const = 0;
  virtual void setHoldToTalkKey(std::optional<HoldToTalkKey> key) = 0;

  // The user's consent to writing through the pasteboard and a paste.
  virtual bool clipboardFallbackConsent() const = 0;
  virtual void setClipboardFallbackConsent(bool on) = 0;
  virtual bool preferClipboardInsertion() const = 0;
  virtual void setPreferClipboardInsertion(bool on) = 0;

  virtual bool privacySeen() const = 0;
  virtual void setPrivacySeen(bool on) = 0;
  virtual bool setupCompleted() const = 0;
  virtual void setSetupCompleted(bool on) = 0;

  virtual std::optional<MicrophoneInputID> microphoneInput() const = 0;
  virtual void setMicrophoneInput(std::optional<MicrophoneInputID> input) = 0;
  virtual bool microphoneFallback() const = 0;
  virtual void setMicrophoneFallback(bool on) = 0;

  virtual BarPosition barPosition() const = 0;
  virtual void setBarPosition(BarPosition position) = 0;
  virtual bool barShowsWords() const = 0;
  virtual void setBarShowsWords(bool on) = 0;
  virtual bool barHidesWhenIdle() const = 0;
  virtual void setBarHidesWhenIdle(bool on) = 0;
  virtual bool dictationSounds() const = 0;
  virtual void setDictationSounds(bool on) = 0;

  virtual bool reliabilityDiagnostics() const = 0;
  virtual void setReliabilityDiagnostics(bool on) = 0;
};

}  // namespace VelunorAgent
