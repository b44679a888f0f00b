#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"
#include "VelunorAgent/Execution/Paste/keyboard_paste.hpp"
#include "VelunorAgent/Shortcuts/system_shortcuts.hpp"
#include "VelunorAgent/Tap/global_key_tap.hpp"

namespace VelunorAgent::Linux {

// The keys of a Wayland session whose compositor offers this process no
// way to hear keys held in other applications' windows or to send them
// keys: a Wayland client sees only the keys of its own focused surfaces and
// cannot post events into another's. These say so rather than pretend:
// the hold key's registration fails as the tap being unavailable, which the
// app shows, and the paste keystroke is unavailable, so a dictation writes
// only through the accessibility bus.

// Never installs; the modifiers held are not known. Accessibility turned
// off is told all the same, as the taps that hear keys tell it, so the
// key's status says that it is untrusted, not only that none is heard.
class UnofferedKeyTap final : public GlobalKeyTap {
 public:
  KeyModifiers currentModifiers() override { return {}; }
  bool install(KeySnapshotHandler, TapDisruptionHandler disrupted) override;
  bool reenable() override { return false; }
  void uninstall() override {}

 private:
  std::unique_ptr<AccessibilityTurnedOff> accessibilityOff_;
};

// Never sends.
class UnofferedKeyboardPaste final : public KeyboardPaste {
 public:
  KeyboardPasteAvailability availability() override { return KeyboardPasteAvailability::unavailable; }
  std::expected<void, ElementWriteFailure> send(std::int32_t, const VerifiedAnchor&, MutationPermit) override {
    return std::unexpected(ElementWriteFailure::notImplemented);
  }
};

// No shortcut of the compositor's can be read by a client.
class UnofferedSystemShortcuts final : public SystemShortcuts {
 public:
  SystemShortcutReadings readings() override { return {}; }
};

}  // namespace VelunorAgent::Linux
