#pragma once

#include <functional>
#include <string>

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPresentation {

// A text input over a value the core owns, which it changes by an intent on
// every keystroke. The core answers later, so the input shows what the user
// last typed (the echo) until the core's value catches up with it, and only
// then the core's value again. Each distinct edit reaches `changed` at once,
// with no delay, merging or trimming; an empty text is sent like any other.
//
// The echo is dropped when the core's value comes to equal it while the
// input has no focus, when the input loses focus with the two equal, when
// `enabled` turns false, and when the input leaves the screen. A value the
// core keeps different from what was typed leaves the typed text showing.
// The echo belongs to the view's identity: one built under a new identity
// starts without it. Main thread only.
struct TemplatesEcho {
  using Write = std::function<void(const std::string&)>;

  std::string text;
  bool enabled = true;
  std::function<void(const std::string&)> changed;
  // Builds the input showing `shown` whose edits go to `write`; the echo
  // adds the input's disabling and its focus tracking.
  std::function<VelunorPlatform::Views::Node(const std::string& shown, Write write)> field;
  VelunorPlatform::Views::Node body() const;
};

// The one-line field of the echo: `placeholder` while empty, read by
// assistive technology as `label` under the identifier `id`. Return does
// nothing of its own.
struct TemplatesEchoField {
  std::string text;
  std::string placeholder;
  std::string label;
  bool enabled = true;
  std::string id;
  std::function<void(const std::string&)> changed;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation
