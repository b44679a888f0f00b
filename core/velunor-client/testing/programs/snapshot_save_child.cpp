// Saves one cache file and kills itself with SIGKILL just before the n-th
// file-system call of the store, so that a test can look at what a crash at
// that point leaves on disk. Arguments: root, bundle identifier, n, bytes.
// Exits 0 when the save finished before the n-th call, 2 when it failed.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/probed_file_system.hpp"
#include "velunor/client/cache/file_store.hpp"

int main(int argc, char** argv) {
  if (argc != 5) return 3;
  const std::size_t kill_at = std::strtoull(argv[3], nullptr, 10);
  auto file_system = std::make_shared<velunor::client::testing::ProbedFileSystem>();
  file_system->before = [kill_at](std::size_t call) {
    if (call == kill_at) ::kill(::getpid(), SIGKILL);
  };
  auto store = velunor::client::cache::FileSnapshotStore::make(
      argv[1], argv[2], std::make_shared<velunor::client::cache::BackupExclusion>(), file_system);
  if (!store) return 3;
  return (*store)->save(argv[4]) ? 0 : 2;
}
