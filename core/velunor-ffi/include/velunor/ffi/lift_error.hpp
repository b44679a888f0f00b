#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace velunor::ffi {

// Why a value could not be read from a buffer: a message and the chain of
// its causes, the nearest first.
struct LiftError {
  std::string message;
  std::vector<std::string> causes;

  // The message, then per cause a line break, "Caused by: " and the cause.
  std::string display() const;
  // This failure as the cause of a new one with the given message.
  LiftError within(std::string context) &&;

  friend bool operator==(const LiftError&, const LiftError&) = default;
};

std::ostream& operator<<(std::ostream& out, const LiftError& error);

}  // namespace velunor::ffi
