#pragma once

#include "VelunorPlatform/Accessibility/accessibility_status.hpp"
#include "VelunorPlatform/Accessibility/element_failures.hpp"

namespace VelunorAgent {

// Why an accessibility read failed: every backend answers the same.
using VelunorPlatform::ElementRead;
using VelunorPlatform::ElementReadFailure;

// The failure of a non-zero platform status; the one translation of
// statuses in the agent.
ElementReadFailure elementReadFailure(VelunorPlatform::AccessibilityStatus status) noexcept;

// Whether the failure only says the element lacks the attribute, as opposed
// to a read that went wrong.
bool isAbsent(ElementReadFailure failure) noexcept;

}  // namespace VelunorAgent
