#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Linux/testing/accessible_windows.hpp"

// How the run reads a window's controls, as a person (and a screen reader)
// reads them: by role and name, showing or not.
namespace VelunorApp::LinuxRun {

using VelunorPlatform::Linux::testing::AccessibleControl;

// Whether a person can act on the control: a button, a switch or a field,
// as a screen reader announces it.
bool actionable(const AccessibleControl& control);

// The showing controls a person can use, by role and name, in order: what
// tells one page of the setup window from the next.
std::vector<std::string> page(const std::vector<AccessibleControl>& controls);

// What a person sees of the page: each showing control's role and name,
// and its state.
std::vector<std::string> look(const std::vector<AccessibleControl>& controls);

std::string shownAsText(const std::vector<AccessibleControl>& controls);

// The showing control a person can use with that visible name.
const AccessibleControl* named(const std::vector<AccessibleControl>& controls, std::string_view name);

// The showing text field with that name.
const AccessibleControl* field(const std::vector<AccessibleControl>& controls, std::string_view name);

}  // namespace VelunorApp::LinuxRun
