#pragma once

#include "VelunorAgent/Accessibility/element_read_failure.hpp"
#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"

namespace VelunorAgent::Simulated {

// The failure of a write or a press whose message never reached the
// element: it fails the way the message did.
ElementWriteFailure unreachedWrite(ElementReadFailure failure) noexcept;

}  // namespace VelunorAgent::Simulated
