#pragma once

#include "VelunorPlatform/Base/platform_error.hpp"
#include "VelunorShellSupport/update_state.hpp"

namespace VelunorIntegrations::FeedErrorTable {

// What a framework or network error means to the person: read from the
// error and the errors beneath it, at most 16 deep.
VelunorShellSupport::UpdateFailure failure(const VelunorPlatform::PlatformError& error);

}  // namespace VelunorIntegrations::FeedErrorTable
