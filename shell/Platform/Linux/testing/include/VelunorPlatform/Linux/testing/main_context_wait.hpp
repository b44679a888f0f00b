#pragma once

#include <functional>

namespace VelunorPlatform::Linux::testing {

// Runs the default GLib main context (where the X connection's and the
// accessibility bus's events arrive) until the condition holds; false when
// it still does not at the editor's failure limit.
bool runMainContextUntil(const std::function<bool()>& condition);

}  // namespace VelunorPlatform::Linux::testing
