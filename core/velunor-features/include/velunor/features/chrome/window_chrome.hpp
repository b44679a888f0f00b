#pragma once

#include <string>

#include "velunor/features/generated/home_and_account.hpp"
#include "velunor/features/generated/screen_shared.hpp"
#include "velunor/features/generated/window_chrome.hpp"

// The main window's chrome: the pane list with titles and badges, the
// heading of the pane shown, the settings rows, and the fixed titles of the
// application's windows and the lines of its about window. Pure functions.
namespace velunor::features::chrome {

// "Home", "Dictionary", "Snippets", "Templates", "Account"; "Settings" for
// the settings pane.
std::string pane_title(generated::MainPane pane);
// "General", "Profession", ... "Writing style", "Apps", "Privacy".
std::string settings_pane_title(generated::SettingsPane pane);

generated::ChromeState state(const generated::ChromeInputs& inputs);
generated::WindowTitles titles();
generated::AboutLines about(const std::string& short_version, const std::string& build);

}  // namespace velunor::features::chrome
