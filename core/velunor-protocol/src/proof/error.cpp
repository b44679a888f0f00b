#include "velunor/protocol/proof/error.hpp"

#include <array>

namespace velunor::protocol::proof {

std::string_view name(ProofError error) noexcept {
  static constexpr std::array<std::string_view, 8> names{"InvalidMethod",  "EmptySegment",      "DotSegment",
                                                         "EmptyQueryName", "RepeatedQueryName", "InvalidBearerToken",
                                                         "InvalidField",   "InvalidSignature"};
  return names[static_cast<std::size_t>(error)];
}

std::ostream& operator<<(std::ostream& out, ProofError error) { return out << name(error); }

}  // namespace velunor::protocol::proof
