#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace VelunorApp::LinuxRun {

// The words of a text as a person counts them: letters, digits and
// apostrophes, in lower case.
std::vector<std::string> words(std::string_view text);

}  // namespace VelunorApp::LinuxRun
