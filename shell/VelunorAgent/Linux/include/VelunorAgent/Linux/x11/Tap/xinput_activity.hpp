#pragma once

#include <memory>
#include <string>

#include "VelunorAgent/Accessibility/input_activity_revision.hpp"

namespace VelunorAgent::Linux {

// The session's counters of key and mouse-button presses, from the X
// server's raw input events on the root window: every press anywhere on the
// desktop, whichever client has the focus, a synthetic one included (the
// wheel's buttons are no press), but for a key code that the keyboard map
// binds to nothing (it types and moves nothing; the key tap sends one with
// a held modifier) or to a modifier: a modifier pressed alone types
// nothing either, and a talk key that is one is pressed for every
// dictation. The connection is read on the main loop
// as events come, and once more, after a round trip, when asked, so a
// reading holds every press the server saw before it. Main thread.
class XInputActivity {
 public:
  // None when the server or its XInput 2 does not answer.
  static std::shared_ptr<XInputActivity> connect(const std::string& display);
  ~XInputActivity();
  XInputActivity(const XInputActivity&) = delete;
  XInputActivity& operator=(const XInputActivity&) = delete;

  InputActivityRevision current();

 private:
  struct State;
  explicit XInputActivity(std::unique_ptr<State> state);
  void drain();

  std::unique_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux
