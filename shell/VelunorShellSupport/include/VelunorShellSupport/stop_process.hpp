#pragma once

#include <string_view>

namespace VelunorShellSupport {

// Stops the process at a broken invariant of the shell: the description and
// a line break to standard error, then abort (never exit, so that a
// sanitizer or a core dump shows where).
[[noreturn]] void stopProcess(std::string_view description) noexcept;

}  // namespace VelunorShellSupport
