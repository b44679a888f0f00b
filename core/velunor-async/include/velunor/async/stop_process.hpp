#pragma once

#include <string_view>

namespace velunor::async {

// Stops the process at a broken invariant (of the boundary, of a screen):
// writes the message and a line break to standard error, then aborts, so that
// a core dump or a sanitizer shows where. Never unwinds.
[[noreturn]] void stop_process(std::string_view message) noexcept;

}  // namespace velunor::async
