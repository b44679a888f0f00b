#pragma once

#include <string>

namespace velunor::features::preferences {

// Port (implemented by the shell): a second store that keeps some switches
// outside the key-value store.
class SwitchNote {
 public:
  virtual ~SwitchNote() = default;
  virtual std::string debug_form() const = 0;

  // Whether the note holds a value at all.
  virtual bool kept() = 0;
  // The value it holds.
  virtual bool on() = 0;
  // Stores a value; answers whether it was kept.
  virtual bool keep(bool on) = 0;
};

}  // namespace velunor::features::preferences
