#pragma once

#include <cstdint>
#include <string>

namespace velunor::features::screen {

// Told the revision of each newly published state, and once the current one
// when registered; it reads the state itself when it wants it. Revisions from
// the registration call and from publishes may interleave, so an observer
// ignores a revision not above the last one it handled. Called from any
// thread, never under the board's lock.
class StateObserver {
 public:
  virtual ~StateObserver() = default;
  virtual void changed(std::uint64_t revision) = 0;
  // One line for diagnostic output.
  virtual std::string debug_form() const = 0;
};

}  // namespace velunor::features::screen
