#pragma once

#include <atspi/atspi.h>

#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"

namespace VelunorAgent::Linux {

// An object's role as a walk asks for it: an object that is gone (or does
// not answer) has none, the invalid role, which no rule takes.
inline AtspiRole answeredRole(AtspiAccessible* accessible) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(accessible, &error);
  if (error == nullptr) return role;
  reportBusError("Reading an accessible object's role", error);
  g_error_free(error);
  return ATSPI_ROLE_INVALID;
}

}  // namespace VelunorAgent::Linux
