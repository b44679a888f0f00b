#include "office_program.hpp"

#include <sys/wait.h>

#include <filesystem>

#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

// What it ends with when it wants to be started again.
constexpr int kStartAgain = 81;

}  // namespace

bool officeProgramInstalled(const std::string& module) {
  return std::filesystem::exists(kOfficeProgram) &&
         std::filesystem::exists("/usr/share/applications/libreoffice-" + module + ".desktop");
}

void startOfficeProgram(ProgramInFolder& program, const std::string& module, const std::vector<std::string>& files) {
  auto environment = desktop().childEnvironment();
  environment["SAL_USE_VCLPLUGIN"] = "gtk3";
  std::vector<std::string> arguments{kOfficeProgram, "--" + module, "--norestore", "--nologo",
                                     "-env:UserInstallation=file://" + (program.folder / "profile").string()};
  // A file opened alone: no start centre, no new document beside it.
  if (!files.empty()) arguments.emplace_back("--nodefault");
  arguments.insert(arguments.end(), files.begin(), files.end());
  program.start(module, arguments, environment);
  if (!program.failure.empty() || !program.process->hasExited()) return;
  const auto status = program.process->waitForExit(testing::deadlineIn(testing::TestEditor::answerLimit));
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != kStartAgain) {
    program.failure = program.process->failure("ended");
    return;
  }
  program.process.reset();
  program.start(module, arguments, environment);
  if (program.failure.empty() && program.process->hasExited()) program.failure = program.process->failure("ended");
}

}  // namespace VelunorPlatform::Linux::tests
