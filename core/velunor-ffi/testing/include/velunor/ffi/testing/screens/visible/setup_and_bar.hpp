#pragma once

#include <string>

#include "velunor/features/generated/bar_and_menu.hpp"
#include "velunor/features/generated/screen_catalogue.hpp"
#include "velunor/features/generated/setup_screen.hpp"

// The setup window and the dictation bar write no line forms: each lists
// the texts its state shows, without the empty ones, and the same list,
// one text per line, is its lines.
namespace velunor::ffi::testing::screens::visible {

using features::generated::ScreenVisibleEntry;

ScreenVisibleEntry setup(std::string id, const features::generated::SetupScreenState& state);
// The level meter's reading beside a bar example is not shown as text.
ScreenVisibleEntry bar(std::string id, const features::generated::BarState& state);

}  // namespace velunor::ffi::testing::screens::visible
