#include "lists/list_debug.hpp"

namespace velunor::features::lists {

using debug::secret;

std::ostream& operator<<(std::ostream& out, const ListCall& call) {
  return out << "List { query: " << secret(call.query) << ", generation: " << call.generation
             << ", limit: " << call.limit << " }";
}

std::ostream& operator<<(std::ostream& out, const CountCall& call) {
  return out << "Count { generation: " << call.generation << " }";
}

std::ostream& operator<<(std::ostream& out, const DelaySearch& effect) {
  return out << "DelaySearch(" << effect.generation << ")";
}

std::ostream& operator<<(std::ostream& out, CancelRead) { return out << "CancelRead"; }
std::ostream& operator<<(std::ostream& out, CancelSearchDelay) { return out << "CancelSearchDelay"; }
std::ostream& operator<<(std::ostream& out, CancelCount) { return out << "CancelCount"; }

std::ostream& operator<<(std::ostream& out, const Navigate& effect) {
  return out << "Navigate(" << static_cast<int>(effect.destination) << ")";
}

std::ostream& operator<<(std::ostream& out, OpenAccountPage) { return out << "OpenAccountPage"; }
std::ostream& operator<<(std::ostream& out, SignOut) { return out << "SignOut"; }

std::ostream& operator<<(std::ostream& out, const SearchSettled& input) {
  return out << "SearchSettled(" << input.generation << ")";
}

std::ostream& operator<<(std::ostream& out, const CountRead& input) {
  out << "CountRead { result: ";
  debug::answer(out, input.result, [&](std::int64_t n) { out << n; });
  return out << ", generation: " << input.generation << " }";
}

}  // namespace velunor::features::lists
