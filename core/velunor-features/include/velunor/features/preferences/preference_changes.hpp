#pragma once

#include <string>

namespace velunor::features::preferences {

// Port (implemented by the shell): told after the hold keys or the bar's
// settings changed, so that the shell re-reads them.
class PreferenceChanges {
 public:
  virtual ~PreferenceChanges() = default;
  virtual std::string debug_form() const = 0;

  virtual void hold_keys_changed() = 0;
  virtual void bar_changed() = 0;
};

}  // namespace velunor::features::preferences
