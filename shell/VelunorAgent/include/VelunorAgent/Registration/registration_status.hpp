#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/replace_selection_shortcut.hpp"
#include "VelunorAgent/Shortcuts/shortcut_conflict.hpp"

namespace VelunorAgent {

// The windows that pause the hold keys while they are open.
enum class PauseOwner : std::uint8_t { setupWindow, keyRecording };
enum class SuspensionReason : std::uint8_t { person };
// The tap was not created, or the system disabled it and recovery is
// blocked until a retry.
enum class RegistrationFailure : std::uint8_t { tapUnavailable, disabledBySystem };

// Whether the hold keys work, and if not why. The first four cases name a
// key.
struct RegistrationStatus {
  // The tap is installed for this primary key.
  struct registered {
    HoldToTalkKey key;
    friend bool operator==(const registered&, const registered&) = default;
  };
  // Every configured key collides with a system shortcut; the first of them.
  struct rejected {
    HoldToTalkKey key;
    ShortcutConflict conflict;
    friend bool operator==(const rejected&, const rejected&) = default;
  };
  struct untrusted {
    HoldToTalkKey key;
    friend bool operator==(const untrusted&, const untrusted&) = default;
  };
  struct failed {
    HoldToTalkKey key;
    RegistrationFailure reason;
    friend bool operator==(const failed&, const failed&) = default;
  };
  struct signedOut {
    friend bool operator==(const signedOut&, const signedOut&) = default;
  };
  struct paused {
    friend bool operator==(const paused&, const paused&) = default;
  };
  struct suspended {
    friend bool operator==(const suspended&, const suspended&) = default;
  };
  struct noKey {
    friend bool operator==(const noKey&, const noKey&) = default;
  };

  std::variant<signedOut, registered, rejected, untrusted, failed, paused, suspended, noKey> value;

  // The key of the first four cases.
  std::optional<HoldToTalkKey> key() const noexcept;

  friend bool operator==(const RegistrationStatus&, const RegistrationStatus&) = default;
};

// The status of one configured key.
struct HotkeyRegistration {
  HoldToTalkKey key;
  RegistrationStatus status;
  friend bool operator==(const HotkeyRegistration&, const HotkeyRegistration&) = default;
};

// Whether the replace-selection shortcut is offered.
struct ReplacementShortcutStatus {
  struct rejected {
    ReplaceSelectionShortcut shortcut;
    ShortcutConflict conflict;
    friend bool operator==(const rejected&, const rejected&) = default;
  };
  struct registered {
    ReplaceSelectionShortcut shortcut;
    friend bool operator==(const registered&, const registered&) = default;
  };
  struct unavailable {
    friend bool operator==(const unavailable&, const unavailable&) = default;
  };

  std::variant<unavailable, rejected, registered> value;

  friend bool operator==(const ReplacementShortcutStatus&, const ReplacementShortcutStatus&) = default;
};

}  // namespace VelunorAgent
