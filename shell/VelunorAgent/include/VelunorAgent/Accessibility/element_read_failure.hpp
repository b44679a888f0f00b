#pragma once

#include "VelunorPlatform/Accessibility/element_failures.hpp"

namespace VelunorAgent {

// Why an accessibility read failed: every backend answers the same.
using VelunorPlatform::ElementRead;
using VelunorPlatform::ElementReadFailure;

// Whether the failure only says the element lacks the attribute, as opposed
// to a read that went wrong.
bool isAbsent(ElementReadFailure failure) noexcept;

}  // namespace VelunorAgent
