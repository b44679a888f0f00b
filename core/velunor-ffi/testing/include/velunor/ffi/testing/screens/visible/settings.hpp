#pragma once

#include <optional>
#include <string>

#include "velunor/features/generated/screen_catalogue.hpp"
#include "velunor/features/generated/settings_screen.hpp"

namespace velunor::ffi::testing::screens::visible {

using features::generated::ScreenVisibleEntry;

// One settings example as visible text: the selected pane's lines and
// strings, or, when the example shows them, the key-recording sheet, the
// software-update window or the move window. Which one the entry shows
// follows from the sheet and from the example's id.
ScreenVisibleEntry settings(std::string id, const features::generated::SettingsState& state,
                            const std::optional<features::generated::KeyRecordingState>& sheet);

}  // namespace velunor::ffi::testing::screens::visible
