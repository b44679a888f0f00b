#pragma once

#include "VelunorShellSupport/client_name_refusal.hpp"

namespace VelunorCore {

// The shell's refusal of an unknown case name, which a read of the binding
// throws in place of the value.
using VelunorShellSupport::ClientNameRefusal;

}  // namespace VelunorCore
