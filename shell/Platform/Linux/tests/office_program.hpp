#pragma once

#include <string>
#include <vector>

#include "program_in_folder.hpp"

namespace VelunorPlatform::Linux::tests {

// The distribution's office program, the process that shows its windows
// (not the launcher that starts it as a child: the process on the
// accessibility bus is the one the test started).
inline constexpr const char* kOfficeProgram = "/usr/lib/libreoffice/program/soffice.bin";

// Whether the suite's `module` ("writer", "calc") is installed: its desktop
// file is.
bool officeProgramInstalled(const std::string& module);

// One program of the office suite (`module`: "writer", "calc") started in
// the folder's profile on its GTK 3 face, which puts its documents on the
// accessibility bus, opening `files` (a new document where none), its
// window shown and activated. On its first start in a new profile it makes
// the profile and ends asking to be started again, its launcher's part,
// done here.
void startOfficeProgram(ProgramInFolder& program, const std::string& module, const std::vector<std::string>& files);

}  // namespace VelunorPlatform::Linux::tests
