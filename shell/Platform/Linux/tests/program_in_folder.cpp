#include "program_in_folder.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <utility>

#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {

ProgramInFolder::ProgramInFolder(const std::string& name)
    : folder(std::filesystem::temp_directory_path() / ("velunor-" + name + "-" + std::to_string(::getpid()))) {
  std::filesystem::create_directories(folder);
}

namespace {

// A program ended at a test's end by a signal leaves the shared memory it
// keyed by a file of its folder (the toolkit's key of a program that keeps
// one instance of itself, as TEA does). Removed with the folder, so that no
// later program whose key file comes to the same key takes it for an
// instance of itself that runs.
void removeSharedMemoryKeyedIn(const std::filesystem::path& folder) {
  std::error_code error;
  for (auto at = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, error);
       !error && at != std::filesystem::recursive_directory_iterator(); at.increment(error)) {
    if (!at->is_regular_file(error)) continue;
    const key_t key = ::ftok(at->path().c_str(), 'Q');
    if (key == -1) continue;
    const int segment = ::shmget(key, 0, 0);
    shmid_ds facts{};
    if (segment != -1 && ::shmctl(segment, IPC_STAT, &facts) == 0 && facts.shm_nattch == 0)
      ::shmctl(segment, IPC_RMID, nullptr);
  }
}

}  // namespace

ProgramInFolder::~ProgramInFolder() {
  process.reset();
  removeSharedMemoryKeyedIn(folder);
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
