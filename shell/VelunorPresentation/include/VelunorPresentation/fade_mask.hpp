#pragma once

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPresentation {

// The height over which a masked scroll area's content fades out.
inline constexpr double fadeHeight = 16;

// The mask of a scroll area whose content fades out at its bottom edge:
// opaque white over all the height but the last `fadeHeight` points, and
// there a white-to-clear gradient, so that text running on below the fold
// shows it goes on instead of ending at a hard cut.
VelunorPlatform::Views::Node bottomFadeMask();

// `area` under the bottom fade mask.
VelunorPlatform::Views::Node fadingOutAtBottom(VelunorPlatform::Views::Node area);

}  // namespace VelunorPresentation
