#pragma once

#include <functional>

#include "VelunorPlatform/Linux/testing/desktop_session.hpp"

namespace VelunorAgent::Linux::bench {

// The desktop every benchmark of this program runs in, started before the
// first and ended after the last.
VelunorPlatform::Linux::testing::DesktopSession& desktop();

// Runs the default GLib main context (where the X connection's and the
// accessibility bus's events arrive) until the condition holds; false when
// it still does not after the editor's failure limit.
bool runGlibUntil(const std::function<bool()>& condition);

}  // namespace VelunorAgent::Linux::bench
