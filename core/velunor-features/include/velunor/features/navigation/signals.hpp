#pragma once

#include <vector>

#include "velunor/features/generated/navigation.hpp"

// What the main window's events mean for the pane screens: each event
// becomes the ordered intents the shell sends to them. Pure; nothing is kept.
namespace velunor::features::navigation {

// The intents for one window event, in the order the shell delivers them.
std::vector<generated::PaneSignal> signals(const generated::PaneEvent& event, const generated::PaneLayout& layout,
                                           bool snippets_offered);

// Appends the intents for a pane coming into view in the tab layout, whose
// settings tab shows `settings_pane`.
void tab_shown(generated::MainPane pane, generated::SettingsPane settings_pane, bool snippets_offered,
               std::vector<generated::PaneSignal>& out);

}  // namespace velunor::features::navigation
