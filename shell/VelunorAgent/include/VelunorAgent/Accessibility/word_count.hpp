#pragma once

#include <cstdint>
#include <string>

namespace VelunorAgent {

// Words as the core counts them, so that the shell and the core agree.
namespace WordCount {

std::int64_t count(const std::string& text);

}  // namespace WordCount

}  // namespace VelunorAgent
