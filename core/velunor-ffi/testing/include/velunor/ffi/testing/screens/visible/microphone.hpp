#pragma once

#include <string>

#include "velunor/features/generated/screen_catalogue.hpp"
#include "velunor/features/generated/settings_ports.hpp"

namespace velunor::ffi::testing::screens::visible {

using features::generated::ScreenVisibleEntry;

// The microphone screen's visible text: the chosen input's row, the level
// row and the notice with its control. The level meter's value is the
// shell's own.
ScreenVisibleEntry microphone(std::string id, const features::generated::MicrophoneInputsState& state);

}  // namespace velunor::ffi::testing::screens::visible
