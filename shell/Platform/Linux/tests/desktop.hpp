#pragma once

#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"

namespace VelunorPlatform::Linux::tests {

// The session every test of this program shares, started once per program
// run (a shard) before the first test and ended after the last; a test that
// needs a session of its own starts one.
testing::DesktopSession& desktop();

// The programs the tests drive answer as late as a busy machine lets them:
// a call into one waits up to 10 s here, not the application's quarter of
// a second, and what is checked does not hang on the load. The tests of
// what a program that stops answering does give the bus's own time-outs.
inline constexpr VelunorAgent::Linux::BusPatience programsPatience{40.0f};

}  // namespace VelunorPlatform::Linux::tests
