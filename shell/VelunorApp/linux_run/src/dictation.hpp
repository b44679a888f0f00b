#pragma once

#include <expected>
#include <string>

#include "VelunorApp/LinuxRun/dictation_run.hpp"

namespace VelunorApp::LinuxRun {

struct RunSession;

// One dictation into the field: the program that holds it opened and the
// field focused, the person's clipboard set, the talk key held while the
// session's microphone plays the sentence, then what was written read
// back, and the clipboard checked to be the person's again.
std::expected<DictationReport, std::string> dictate(RunSession& run, RunField field, bool refusedFirst);

}  // namespace VelunorApp::LinuxRun
