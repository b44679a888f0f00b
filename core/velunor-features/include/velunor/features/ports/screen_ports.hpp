#pragma once

#include <memory>

#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/ports/link_opener.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/features/ports/permission_status.hpp"

namespace velunor::features::ports {

// The shell's services every content screen may use; only the permission
// status may be absent.
struct ScreenPorts {
  std::shared_ptr<Formatter> formatter;
  std::shared_ptr<Navigator> navigator;
  std::shared_ptr<LinkOpener> link_opener;
  std::shared_ptr<PermissionStatus> permissions;
};

}  // namespace velunor::features::ports
