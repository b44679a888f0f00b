#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Application/application_information.hpp"
#include "VelunorPlatform/Host/host.hpp"

namespace VelunorPlatform {

// The application's information file, in the user defaults file's format:
// the first that exists of the user's own (`velunor.info` in the
// application's configuration folder), the installation's
// (`share/velunor/velunor.info` beside the executable's folder) and, for a
// build tree, the file beside the executable named after it with ".info"
// added. When none exists, the last (which reads as no information).
std::filesystem::path informationFileFor(const std::filesystem::path& executable,
                                         const ProcessEnvironment& environment);

// The file beside the executable at that path, named after it with ".info"
// added; none without an executable.
std::string informationFileBeside(const std::string& executable);

struct InformationReading {
  ApplicationInformation information;
  // One line for each thing wrong with the file, naming the file.
  std::vector<std::string> complaints;
};

// The information in the file: none when it is missing; for
// a malformed one the entries before the line that is wrong, with a
// complaint naming that line and its key. The texts under `pathKeys` name
// files of the user's, resolved by `userFilePath`; one that cannot be
// resolved is left out, with a complaint naming its key.
InformationReading readInformation(const std::filesystem::path& file, const ProcessEnvironment& environment,
                                   std::span<const std::string_view> pathKeys);

}  // namespace VelunorPlatform
