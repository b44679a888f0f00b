#pragma once

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPresentation {

// The look of a menu on an application's row: while the row is off, a
// borderless menu in quiet small type inside a thin capsule outline, a
// plain button menu otherwise.
struct OffChip {
  bool on = false;
  VelunorPlatform::Views::Node apply(VelunorPlatform::Views::Node menu) const;
};

}  // namespace VelunorPresentation
