#pragma once

#include <optional>
#include <ostream>

namespace velunor::session::target {

// "Some(value)" or "None", as the other debug forms of the core write an
// optional member.
template <class T>
std::ostream& write_optional(std::ostream& out, const std::optional<T>& value) {
  if (value) return out << "Some(" << *value << ")";
  return out << "None";
}

}  // namespace velunor::session::target
