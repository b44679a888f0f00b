#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Linux/testing/child_process.hpp"

namespace VelunorPlatform::Linux::tests {

// A program of the distribution started as a person starts it, with a
// folder of the test's own for its profile and files (removed when it
// goes), its window shown and activated as a person's click would: on kwin,
// which activates a window that shows by itself and lets no client ask, it
// is left to kwin.
struct ProgramInFolder {
  std::filesystem::path folder;
  std::optional<testing::ChildProcess> process;
  // Why it did not start or show its window; empty once it has.
  std::string failure;

  // The folder, made: velunor-`name`-<this process> under the temporary
  // folder.
  explicit ProgramInFolder(const std::string& name);
  ~ProgramInFolder();
  ProgramInFolder(const ProgramInFolder&) = delete;
  ProgramInFolder& operator=(const ProgramInFolder&) = delete;

  // Starts it, and waits for its window titled `title` (any of its windows
  // where empty) to be the active one.
  void start(const std::string& name, std::vector<std::string> arguments,
             std::map<std::string, std::string> environment, std::string_view title = "");
};

}  // namespace VelunorPlatform::Linux::tests
