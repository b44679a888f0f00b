#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace velunor::protocol::proof {

// Why a request target, proof text or signature could not be made.
enum class ProofError : std::uint8_t {
  InvalidMethod,
  EmptySegment,
  DotSegment,
  EmptyQueryName,
  RepeatedQueryName,
  InvalidBearerToken,
  InvalidField,
  InvalidSignature,
};

std::string_view name(ProofError error) noexcept;
std::ostream& operator<<(std::ostream& out, ProofError error);

}  // namespace velunor::protocol::proof
