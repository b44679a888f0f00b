#include "program_in_folder.hpp"

#include <unistd.h>

#include <utility>

#include "VelunorPlatform/Linux/testing/left_keys.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {

ProgramInFolder::ProgramInFolder(const std::string& name)
    : folder(std::filesystem::temp_directory_path() / ("velunor-" + name + "-" + std::to_string(::getpid()))) {
  std::filesystem::create_directories(folder);
}

ProgramInFolder::~ProgramInFolder() {
  process.reset();
  testing::removeKeysMadeIn(folder);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void ProgramInFolder::start(const std::string& name, std::vector<std::string> arguments,
                            std::map<std::string, std::string> environment, std::string_view title) {
  auto started =
      testing::ChildProcess::start({name, std::move(arguments), std::move(environment), desktop().logFor(name), {}});
  if (!started) {
    failure = started.error();
    return;
  }
  process.emplace(std::move(*started));
  auto user = testing::SessionUser::connect(desktop());
  if (!user) {
    failure = user.error();
    return;
  }
  if (!runUntilStarted([&] { return (*user)->activate(process->pid(), title) || process->hasExited(); }))
    failure = process->failure("showed no window");
}

}  // namespace VelunorPlatform::Linux::tests
