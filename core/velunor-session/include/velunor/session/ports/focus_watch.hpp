#pragma once

namespace velunor::session::ports {

// The shell's watch on one element for the length of an attempt; it reports
// into the attempt's FocusChanges until stopped.
class FocusWatch {
 public:
  virtual ~FocusWatch() = default;

  // Whether the watch observes the element itself, not only its application.
  virtual bool observes_element() = 0;
  // Ends the watch; it reports nothing afterwards.
  virtual void stop() = 0;
};

}  // namespace velunor::session::ports
