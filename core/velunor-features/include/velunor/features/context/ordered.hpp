#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velunor/features/ports/formatter.hpp"

namespace velunor::features::context {

// The display order of `texts` as the shell's formatter gives it under the
// user's locale, accepted only as a permutation of 0..n-1; any other answer
// gives the order the texts came in.
std::vector<std::uint32_t> ordered(ports::Formatter& formatter, const std::vector<std::string>& texts,
                                   ports::Collation collation);

}  // namespace velunor::features::context
