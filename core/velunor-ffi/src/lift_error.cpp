#include "velunor/ffi/lift_error.hpp"

#include <utility>

namespace velunor::ffi {

std::string LiftError::display() const {
  std::string text = message;
  for (const auto& cause : causes) {
    text += "\nCaused by: ";
    text += cause;
  }
  return text;
}

LiftError LiftError::within(std::string context) && {
  LiftError outer{std::move(context), {}};
  outer.causes.reserve(causes.size() + 1);
  outer.causes.push_back(std::move(message));
  for (auto& cause : causes) outer.causes.push_back(std::move(cause));
  return outer;
}

std::ostream& operator<<(std::ostream& out, const LiftError& error) { return out << error.display(); }

}  // namespace velunor::ffi
