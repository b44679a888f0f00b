#include "VelunorPlatform/Linux/testing/left_keys.hpp"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <cerrno>
#include <csignal>

namespace VelunorPlatform::Linux::testing {

void removeKeysMadeIn(const std::filesystem::path& folder) {
  std::error_code error;
  for (auto at = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, error);
       !error && at != std::filesystem::recursive_directory_iterator(); at.increment(error)) {
    if (!at->is_regular_file(error)) continue;
    // The toolkit's project letter for its keys.
    const key_t key = ::ftok(at->path().c_str(), 'Q');
    if (key == -1) continue;
    const int segment = ::shmget(key, 0, 0);
    shmid_ds facts{};
    // Left alone while a process has it attached.
    if (segment != -1 && ::shmctl(segment, IPC_STAT, &facts) == 0 && facts.shm_nattch == 0)
      ::shmctl(segment, IPC_RMID, nullptr);
    // Left alone while the last process that used it runs: a live file
    // elsewhere can come to the same key.
    if (const int semaphores = ::semget(key, 0, 0); semaphores != -1) {
      const int last = ::semctl(semaphores, 0, GETPID);
      if (last <= 0 || (::kill(last, 0) == -1 && errno == ESRCH)) ::semctl(semaphores, 0, IPC_RMID);
    }
  }
}

}  // namespace VelunorPlatform::Linux::testing
