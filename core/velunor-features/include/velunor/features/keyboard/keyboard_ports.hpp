#pragma once

#include <future>
#include <memory>
#include <string>

#include "velunor/features/keyboard/records.hpp"

// What the phone keyboard reaches outside itself besides the bar's ports.
// Each is called from a job of the keyboard's port queue or pump on the
// blocking pool, except the release of a held finish time when the screen
// goes, which runs where the screen is dropped.
namespace velunor::features::keyboard::host {

class KeyboardFinishExpiry;

// The keyboard's stored choices.
class KeyboardLocal {
 public:
  virtual ~KeyboardLocal() = default;
  virtual std::string debug_form() const = 0;
  virtual KeyboardLocalValues read() = 0;
  // One more dictation made with the keyboard.
  virtual void count_dictation() = 0;
};

class KeyboardPresses {
 public:
  virtual ~KeyboardPresses() = default;
  virtual std::string debug_form() const = 0;
  virtual void began(KeyboardPress press) = 0;
};

// The session's hook for an extension whose background time runs out.
class KeyboardOutOfTime {
 public:
  virtual ~KeyboardOutOfTime() = default;
  virtual std::string debug_form() const = 0;
  // `done` is set, or let go of, once the dictation has wound up.
  virtual void out_of_time(std::shared_ptr<std::promise<void>> done) = 0;
};

// The extension's background time while a dictation is being finished.
class KeyboardFinishTime {
 public:
  virtual ~KeyboardFinishTime() = default;
  virtual std::string debug_form() const = 0;
  // Keep the time; `expiry` is told when it runs out.
  virtual void hold(std::shared_ptr<KeyboardFinishExpiry> expiry) = 0;
  virtual void release() = 0;
};

}  // namespace velunor::features::keyboard::host
