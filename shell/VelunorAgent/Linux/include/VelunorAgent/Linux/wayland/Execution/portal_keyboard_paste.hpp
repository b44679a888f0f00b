#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Execution/Paste/keyboard_paste.hpp"
#include "VelunorAgent/Linux/common/Execution/application_of.hpp"

namespace VelunorAgent::Linux {

// The paste keystroke of a Wayland session through the desktop portal's
// remote desktop (org.freedesktop.portal.RemoteDesktop): a session of the
// portal's with a keyboard, whose keys go to the focused window. KDE's
// portal starts it without asking the person; GNOME's asks on a dialog
// each time, so it is not used there.
//
// The session is started at construction, on the main loop and without
// waiting for it: the keystroke is unavailable until the portal has
// answered every step (CreateSession, SelectDevices, Start). A session the
// portal refused (said once in the journal, with what to do), closed (the
// person revoked remote control) or lost with the portal itself (it ended
// or restarted) is asked for again by the next paste that needs the
// keystroke, once, waiting at most the ask's limit for the portal's answers; a
// paste asks no more than that, and nothing asks between pastes. Keys sent right after a new keyboard
// appeared were seen lost in the focused program, so the start ends with a
// throw-away tap of Shift, and the keystroke is available 100 ms after the
// portal has answered for it (once per session: no paste waits for it).
// The portal takes calls at once, in no set order, so each key (the tap's
// release too) is sent once it has answered for the one before: a release
// that overtook its press would leave the key held on the desktop. Then each keystroke is the one the target
// pastes with (Control-V, or a terminal's own: Control-Shift-V, Shift-Insert;
// the agent's one table of terminals decides), sent as key symbols so that
// the layout's own "v" key types it. A keystroke the portal does not take
// within its limit is a failed paste, and leaves no key held: each key it
// may have pressed is released, once the portal has answered (or has not,
// within a call's limit) the key before.
//
// The portal's keyboard shares the seat's modifiers with the user's: a
// modifier the user holds joins the keystroke, and cannot be read here.
// How long the portal's paste waits for the portal.
struct PortalPasteLimits {
  // The longest wait for the portal's answer to a call of the start.
  // Each call goes through the portal to its desktop's backend and on to
  // the compositor: on a machine busy with other work a quarter second is
  // often not enough, and a paste that gives up loses the dictation.
  std::chrono::milliseconds call{1000};
  // The longest wait for its answers to the keys of one keystroke together
  // (each key is sent once the portal has taken the one before), during
  // which nothing else of the application runs.
  std::chrono::milliseconds keystroke{1000};
  // The longest wait for the portal to answer a step of the start.
  std::chrono::milliseconds start{5000};
  // The longest a paste waits for a session asked for again.
  std::chrono::milliseconds ask{2000};

  // As long as the portal takes (an hour at most): for a test of what the
  // portal is asked and answers, on a machine however loaded, rather than
  // of how long the paste waits.
  static constexpr PortalPasteLimits asLongAsItTakes() {
    return {std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1)};
  }
};

class PortalKeyboardPaste final : public KeyboardPaste {
 public:
  using Limits = PortalPasteLimits;
  explicit PortalKeyboardPaste(ApplicationOf applicationOf, Limits limits = {});
  ~PortalKeyboardPaste() override;
  PortalKeyboardPaste(const PortalKeyboardPaste&) = delete;
  PortalKeyboardPaste& operator=(const PortalKeyboardPaste&) = delete;

  KeyboardPasteAvailability availability() override;
  // The portal's last answer to a start was a refusal.
  bool refused() override;
  // The last start ended with no portal to answer it: none on the bus (it
  // ended, and nothing started it again), or none that answered in time.
  bool unreachable() override;
  std::expected<void, ElementWriteFailure> send(std::int32_t to, const VerifiedAnchor& at,
                                                MutationPermit permit) override;

  // Where the start is: starting, started (the keystroke available) or
  // ended (refused, unanswered, closed or gone with the portal).
  enum class Stage { starting, started, ended };
  Stage stage() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux
