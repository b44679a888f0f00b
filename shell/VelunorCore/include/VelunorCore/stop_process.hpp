#pragma once

#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorCore {

// The shell's one stop at a broken invariant, which the boundary's runtime
// and its generated half call by this name.
using VelunorShellSupport::stopProcess;

}  // namespace VelunorCore
