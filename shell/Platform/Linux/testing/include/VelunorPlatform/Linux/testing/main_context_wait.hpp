#pragma once

#include <chrono>
#include <functional>

namespace VelunorPlatform::Linux::testing {

// How long a program of the distribution (a browser, an office suite) may
// take to start and show its first field on a slow machine before a test
// says it never did: a failure limit, never a pause.
inline constexpr std::chrono::seconds programStartLimit{120};

// Runs the default GLib main context (where the X connection's and the
// accessibility bus's events arrive) until the condition holds; false when
// it still does not at the failure limit (the editor's answer limit unless
// another is given).
bool runMainContextUntil(const std::function<bool()>& condition);
bool runMainContextUntil(const std::function<bool()>& condition, std::chrono::seconds limit);

}  // namespace VelunorPlatform::Linux::testing
