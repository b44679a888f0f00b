#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Execution/Paste/keyboard_paste.hpp"
#include "VelunorAgent/Linux/common/Execution/application_of.hpp"
#include "VelunorAgent/Linux/common/Keys/synthetic_keys.hpp"

namespace VelunorAgent::Linux {

// The paste keystroke of an X11 session, synthesised through XTest into
// the focused window: the keystroke the target pastes with (Control-V, or
// for a terminal its own: Control-Shift-V, Shift-Insert for xterm; the
// agent's one table of terminals decides). Never sent while
// the user holds a modifier, which would make it another shortcut; the key
// is the one that types "v" on the current layout. The keys sent are told
// to `own`, which the key tap shares, before they are sent.
class XTestKeyboardPaste final : public KeyboardPaste {
 public:
  // The display to connect to; empty for $DISPLAY.
  XTestKeyboardPaste(std::string display, ApplicationOf applicationOf, std::shared_ptr<SyntheticKeys> own = {});
  ~XTestKeyboardPaste() override;
  XTestKeyboardPaste(const XTestKeyboardPaste&) = delete;
  XTestKeyboardPaste& operator=(const XTestKeyboardPaste&) = delete;

  KeyboardPasteAvailability availability() override;
  std::expected<void, ElementWriteFailure> send(std::int32_t to, const VerifiedAnchor& at,
                                                MutationPermit permit) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux
