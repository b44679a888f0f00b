#pragma once

#include "VelunorPlatform/Linux/testing/desktop_session.hpp"

namespace VelunorPlatform::Linux::tests {

// The session every test of this program shares, started once per program
// run (a shard) before the first test and ended after the last; a test that
// needs a session of its own starts one.
testing::DesktopSession& desktop();

}  // namespace VelunorPlatform::Linux::tests
