#pragma once

#include "VelunorPlatform/Linux/testing/desktop_session.hpp"

namespace VelunorAgent::Linux::bench {

// The desktop every benchmark of this program runs in, started before the
// first and ended after the last.
VelunorPlatform::Linux::testing::DesktopSession& desktop();

}  // namespace VelunorAgent::Linux::bench
